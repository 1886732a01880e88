#include "shell/EventUnit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/IniFile.h"
#include "core/Settings.h"
#include "platform/QtText.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"
#include "ui/WindowSettings.h"

namespace tw {
namespace {

constexpr int kLabelOffset = 4;
constexpr int kAutoCloseInterval = 1000;

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(0, 0);
}

}  // namespace

std::string EventTimeStamp(const QTime& time) {
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString stamp = QStringLiteral("≪") + two(time.hour()) + QStringLiteral("時") + two(time.minute()) +
                          QStringLiteral("分") + two(time.second()) + QStringLiteral("秒≫ ");
    return FromQString(stamp);
}

TEventForm::TEventForm() : QWidget(nullptr) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);  // closing it must never end the program
    setObjectName(QStringLiteral("EventForm"));
    setWindowTitle(WindowCaption(QStringLiteral("イベント")));

    pnHeader = new THeaderStrip(QStringLiteral("　イベント"), this);

    scMessage = new QScrollArea(this);
    scMessage->setObjectName(QStringLiteral("scMessage"));
    scMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scMessage->verticalScrollBar()->setTracking(true);
    scMessage->setWidgetResizable(false);
    laMessage = new QLabel;
    laMessage->setObjectName(QStringLiteral("laMessage"));
    laMessage->setTextFormat(Qt::PlainText);
    laMessage->setWordWrap(true);
    laMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    laMessage->setContentsMargins(kLabelOffset, kLabelOffset, kLabelOffset, kLabelOffset);
    scMessage->setWidget(laMessage);

    btClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    connect(btClose, &QPushButton::clicked, this, &TEventForm::btCloseClick);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(4, 4, 4, 4);
    footer->addStretch(1);
    footer->addWidget(btClose);

    sbInformation = new QStatusBar(this);
    sbInformation->setObjectName(QStringLiteral("sbInformation"));
    sbInformation->setSizeGripEnabled(true);
    sbInformationText = new QLabel(sbInformation);
    sbInformationText->setObjectName(QStringLiteral("sbInformationText"));
    sbInformationText->setTextFormat(Qt::PlainText);
    sbInformation->addWidget(sbInformationText, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnHeader);
    layout->addWidget(scMessage, 1);
    layout->addLayout(footer);
    layout->addWidget(sbInformation);

    tmAutoClose = new QTimer(this);
    tmAutoClose->setObjectName(QStringLiteral("tmAutoClose"));
    tmAutoClose->setInterval(kAutoCloseInterval);
    connect(tmAutoClose, &QTimer::timeout, this, &TEventForm::tmAutoCloseTimer);

    const QSize screen = ScreenSize();
    TEventWindowGeometry g;
    ReadSettings([&](const IniFile& ini) {
        g = ReadEventGeometry(ini, Options.EventShowCenter, screen.width(), screen.height());
    });
    resize(g.Bounds.Width, g.Bounds.Height);
    move(g.Bounds.Left, g.Bounds.Top);
    if (!g.WindowNormal) setWindowState(windowState() | Qt::WindowMinimized);
}

TEventForm::~TEventForm() {
    if (EventForm == this) EventForm = nullptr;
    const TEventWindowGeometry g{{pos().x(), pos().y(), width(), height()}, !isMinimized()};
    WriteSettings([&g](IniFile& ini) { WriteEventGeometry(ini, g); }, SettingsAccess::Unasked);
}

void TEventForm::CenterOnScreen() {
    const QSize screen = ScreenSize();
    move(CentredOrigin(screen.width(), width()), CentredOrigin(screen.height(), height()));
}

void TEventForm::AddLine(const std::string& textCp932) {
    // A window that exists already holds at least one line.
    if (!FMessageText.empty()) {
        FMessageText += '\r';
        if (Options.EventShowCenter) FCentrePending = true;
    }
    FMessageText += EventTimeStamp(QTime::currentTime()) + textCp932;

    tmAutoClose->stop();
    if (Options.EventAutoClose) {
        CloseCountdown = Options.EventAutoCloseTime + 1;
        tmAutoClose->start();
        tmAutoCloseTimer();
        if (CloseCountdown <= 0) return;  // a time of 0 or less has closed the window already
    } else {
        sbInformationText->clear();
    }
    if (Options.EventShowTopMost) FTopMostPending = true;
    ScheduleRefresh();
}

void TEventForm::ScheduleRefresh() {
    if (FRefreshPending) return;
    FRefreshPending = true;
    QMetaObject::invokeMethod(this, &TEventForm::Refresh, Qt::QueuedConnection);
}

// The widget work of all lines added since the last turn: re-wrapping the whole label,
// moving, re-flagging and raising the window cost far more than the text itself.
void TEventForm::Refresh() {
    FRefreshPending = false;
    if (FClosed) return;
    if (FCentrePending) {
        FCentrePending = false;
        // Restored first: restoring may put back the place the window had before.
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        CenterOnScreen();
    }
    // A label breaks lines at LF only; the text itself keeps its CR separators.
    QString shown = ToQString(FMessageText);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    laMessage->setText(shown);
    FLabelStale = true;

    if (FTopMostPending) {
        FTopMostPending = false;
        if (!(windowFlags() & Qt::WindowStaysOnTopHint)) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }

    FormResize();
    scMessage->verticalScrollBar()->setValue(32767);
    show();
    // Raising a minimised window must not restore it: it stays minimised unless centred.
    if (!isMinimized()) BringToFront(this);
    FormResize();
    scMessage->verticalScrollBar()->setValue(32767);
}

void TEventForm::btCloseClick() {
    close();
}

void TEventForm::tmAutoCloseTimer() {
    --CloseCountdown;
    sbInformationText->setText(QStringLiteral("自動的にウィンドウを閉じるまで 後") + QString::number(CloseCountdown) +
                               QStringLiteral("秒"));
    if (CloseCountdown <= 0) close();
}

void TEventForm::FormResize() {
    if (layout()) layout()->activate();
    const int w = scMessage->viewport()->width();
    // Wrapping hundreds of lines is the costly part; the height depends on text and width only.
    if (!FLabelStale && laMessage->width() == w) return;
    FLabelStale = false;
    laMessage->resize(w, laMessage->heightForWidth(w));
}

void TEventForm::closeEvent(QCloseEvent* event) {
    tmAutoClose->stop();
    FClosed = true;
    // The window is deleted only once the current event is handled; a line added
    // before then must open a new window rather than vanish with this one.
    if (EventForm == this) EventForm = nullptr;
    event->accept();
}

void TEventForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void AddEventMessage(const std::string& textCp932) {
    if (!EventForm) EventForm = new TEventForm;
    EventForm->AddLine(textCp932);
}

}  // namespace tw
