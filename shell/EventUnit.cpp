#include "shell/EventUnit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "core/IniFile.h"
#include "core/Settings.h"
#include "platform/AppEvents.h"
#include "platform/KeyGuard.h"
#include "platform/QtText.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"
#include "ui/WindowSettings.h"

namespace tw {

TEventForm* EventForm = nullptr;
std::function<bool()> NetworkInputWaiting;
namespace {

constexpr int kLabelOffset = 4;
constexpr int kAutoCloseInterval = 1000;
// The view is updated, and so painted, at most once in this many milliseconds (a frame
// of a 60 Hz screen): lines that come faster join the next update.
constexpr int kFrameInterval = 16;

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(0, 0);
}

// Breaking a line inside a long run with no break opportunity costs the layout time
// that grows with the square of the run; a zero-width space every so often gives it
// places to break, so a row costs its own length. The record keeps the text as it came.
constexpr int kLongestRun = 32;

bool BreaksByItself(QChar c) {
    // Spaces break, and so do the ideographs and kana between which lines may break.
    return c.isSpace() || c.unicode() >= 0x2E80;
}

// The view's text of a line; a CR LF or a lone CR inside it is one row break.
QString ShownLine(QString text) {
    if (text.contains(QLatin1Char('\r')))
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.size() <= kLongestRun) return text;
    QString shown;
    shown.reserve(text.size() + text.size() / kLongestRun);
    int run = 0;
    for (const QChar c : text) {
        run = BreaksByItself(c) ? 0 : run + 1;
        if (run > kLongestRun && !c.isLowSurrogate()) {
            shown += QChar(0x200B);
            run = 1;
        }
        shown += c;
    }
    return shown;
}

QString TextOf(const std::string& cp932) {
    const bool ascii = std::all_of(cp932.begin(), cp932.end(), [](char c) { return (c & 0x80) == 0; });
    return ascii ? QString::fromLatin1(cp932.data(), static_cast<qsizetype>(cp932.size())) : ToQString(cp932);
}

// The stamp of the current second, made once per second rather than once per line.
struct TStampCache {
    long long second = -1;
    std::string cp932;
    QString shown;
};

// The local time is looked up (which reads the time zone) only when the second changes.
const TStampCache& CurrentStamp() {
    static TStampCache cache;
    // The clock QTime reads: time() may still give the last second for a moment after
    // QTime has passed into the next one, and the stamp would then be a second behind.
    const auto second = static_cast<long long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    if (second != cache.second) {
        cache.second = second;
        cache.cp932 = EventTimeStamp(QTime::currentTime());
        cache.shown = ToQString(cache.cp932);
    }
    return cache;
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
    setAttribute(Qt::WA_ShowWithoutActivating);
    MarkDeskWindow(this);
    setWindowTitle(WindowCaption(QStringLiteral("イベント")));

    pnHeader = new THeaderStrip(QStringLiteral("　イベント"), this);

    scMessage = new TReadOnlyMemo(this);
    scMessage->setObjectName(QStringLiteral("scMessage"));
    scMessage->setReadOnly(true);
    scMessage->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    scMessage->setFrameShape(QFrame::NoFrame);
    scMessage->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    scMessage->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    scMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scMessage->verticalScrollBar()->setTracking(true);
    scMessage->document()->setDocumentMargin(kLabelOffset);
    scMessage->document()->setUndoRedoEnabled(false);
    // The label look: the window's colour behind the text, not an edit field's.
    QPalette look = scMessage->palette();
    look.setColor(QPalette::Base, look.color(QPalette::Window));
    scMessage->setPalette(look);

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
    FRefreshTimer = new QTimer(this);
    FRefreshTimer->setSingleShot(true);
    FRefreshTimer->setTimerType(Qt::PreciseTimer);
    connect(FRefreshTimer, &QTimer::timeout, this, &TEventForm::Refresh);
    // Windows stack in the order they come: an update that waits for datagrams is done
    // before a window opened since is shown above it.
    connect(&AppEvents(), &TAppEvents::OtherWindowShowing, this, &TEventForm::UpdateNowIfWaiting);

    PlaceFromSettings();
}

void TEventForm::PlaceFromSettings() {
    const QSize screen = ScreenSize();
    TEventWindowGeometry g;
    ReadSettings([&](const IniFile& ini) {
        g = ReadEventGeometry(ini, Options.EventShowCenter, screen.width(), screen.height());
    });
    // Stored values are kept when they fit the screen; a hand-edited file cannot make the
    // window huge or put it out of reach.
    const QRect fitted =
        FitIntoScreen(g.Bounds.Left, g.Bounds.Top, g.Bounds.Width, g.Bounds.Height, AvailableScreenArea());
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    resize(fitted.size());
    move(fitted.topLeft());
    RememberNormalGeometry();
    if (!g.WindowNormal) setWindowState(windowState() | Qt::WindowMinimized);
}

TEventForm::~TEventForm() {
    if (EventForm == this) EventForm = nullptr;
    // A window built ahead and never taken has no place of its own to keep.
    if (!FInUse) return;
    const bool minimised = isMinimized();
    const QPoint at = minimised ? FNormalPos : pos();
    const QSize size = minimised ? FNormalSize : this->size();
    TEventWindowGeometry g{{at.x(), at.y(), size.width(), size.height()}, !minimised};
    WriteSettings(
        [&g](IniFile& ini) {
            KeepStoredPlaceWhereUnknown(ini, kEventWindow, g.Bounds);
            WriteEventGeometry(ini, g);
        },
        SettingsAccess::Unasked);
}

void TEventForm::RememberNormalGeometry() {
    if (isMinimized()) return;
    FNormalPos = pos();
    FNormalSize = size();
}

void TEventForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    RememberNormalGeometry();
}

void TEventForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RememberNormalGeometry();
}

void TEventForm::CenterOnScreen() {
    const QSize screen = ScreenSize();
    const QPoint centre(CentredOrigin(screen.width(), width()), CentredOrigin(screen.height(), height()));
    // A window there already is not moved again: the move would still ask the X server
    // and the window manager to configure it, once a frame.
    if (pos() != centre) move(centre);
}

std::string TEventForm::MessageText() const {
    std::string text;
    text.reserve(FTextBytes + FLines.size());
    for (const std::string& line : FLines) {
        if (!text.empty()) text += '\r';
        text += line;
    }
    return text;
}

QString TEventForm::ShownText() const {
    return scMessage->toPlainText().remove(QChar(0x200B));
}

void TEventForm::AddLine(const std::string& textCp932) {
    AddLine(textCp932, TextOf(textCp932));
}

void TEventForm::AddLine(const std::string& textCp932, const QString& shown) {
    FInUse = true;
    // A window that exists already holds at least one line.
    if (!FLines.empty() && Options.EventShowCenter) FCentrePending = true;
    const TStampCache& stamp = CurrentStamp();
    FLines.push_back(stamp.cp932 + textCp932);
    FTextBytes += FLines.back().size();
    FPending.push_back(stamp.shown + ShownLine(shown));
    DropOldestLines();

    tmAutoClose->stop();
    if (Options.EventAutoClose) {
        CloseCountdown = Options.EventAutoCloseTime + 1;
        tmAutoClose->start();
        tmAutoCloseTimer();
        if (CloseCountdown <= 0) return;  // a time of 0 or less has closed the window already
    } else if (!sbInformationText->text().isEmpty()) {
        // Clearing an empty label still asks the whole window to lay out and repaint.
        sbInformationText->clear();
    }
    if (Options.EventShowTopMost) FTopMostPending = true;
    ScheduleRefresh();
}

void TEventForm::DropOldestLines() {
    while (FLines.size() > 1 && (FLines.size() > kMaxLines || FTextBytes > kMaxTextBytes)) {
        FTextBytes -= FLines.front().size();
        FLines.pop_front();
        // The oldest lines are in the view unless none of the view's lines is left.
        if (!FViewRows.empty()) {
            FRowsToDrop += FViewRows.front();
            FViewRows.pop_front();
        } else {
            FPending.erase(FPending.begin());
        }
    }
}

void TEventForm::ScheduleRefresh() {
    if (FRefreshPending) return;
    FRefreshPending = true;
    const qint64 since = FSinceRefresh.isValid() ? FSinceRefresh.elapsed() : kFrameInterval;
    if (since >= kFrameInterval)
        QMetaObject::invokeMethod(this, &TEventForm::Refresh, Qt::QueuedConnection);
    else
        FRefreshTimer->start(static_cast<int>(kFrameInterval - since));
}

// The widget work of all lines added since the last update: the new rows go at the end
// of the view, whose layout covers only the rows in sight; moving, re-flagging and
// raising the window happen once.
void TEventForm::Refresh() {
    Update(true);
}

void TEventForm::Update(bool mayWait) {
    // Done already (a window shown meanwhile had it done at once).
    if (!FRefreshPending) return;
    FRefreshPending = false;
    if (FClosed) return;
    if (mayWait && NetworkInputWaiting && NetworkInputWaiting()) {
        if (!FHeldSince.isValid()) FHeldSince.start();
        if (FHeldSince.elapsed() < kFrameInterval) {
            // Once the waiting datagrams are handled (they are read in the same turn).
            FRefreshPending = true;
            QMetaObject::invokeMethod(this, &TEventForm::Refresh, Qt::QueuedConnection);
            return;
        }
    }
    FHeldSince.invalidate();
    FSinceRefresh.start();
    if (FCentrePending) {
        FCentrePending = false;
        // Restored first: restoring may put back the place the window had before.
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        CenterOnScreen();
    }
    // The cursors below work within an edit block: there a cursor that is placed neither
    // lays out nor shapes the row it stands in, which outside one it does at every move,
    // for rows that are out of sight or about to go.
    if (FRowsToDrop > 0) {
        QTextDocument* document = scMessage->document();
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        const QTextBlock kept = document->findBlockByNumber(FRowsToDrop);
        cursor.setPosition(kept.isValid() ? kept.position() : document->characterCount() - 1,
                           QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
        FRowsToDrop = 0;
    }
    if (!FPending.empty()) {
        // One insertion for all of them: the document and its layout take the change once
        // rather than twice a line. Every line break opens a row, so the first line goes
        // into the empty first row and every later one opens a row.
        QTextDocument* document = scMessage->document();
        qsizetype size = 0;
        for (const QString& line : FPending) size += line.size() + 1;
        QString rows;
        rows.reserve(size);
        bool first = document->isEmpty();
        for (const QString& line : FPending) {
            if (!first) rows += QLatin1Char('\n');
            first = false;
            rows += line;
            FViewRows.push_back(static_cast<int>(line.count(QLatin1Char('\n'))) + 1);
        }
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        cursor.setPosition(document->characterCount() - 1);
        cursor.insertText(rows);
        cursor.endEditBlock();
        FPending.clear();
    }

    if (FTopMostPending) {
        FTopMostPending = false;
        if (!(windowFlags() & Qt::WindowStaysOnTopHint)) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }

    if (!isVisible()) ScrollToNewest();
    // Lines come from the network: shown and raised, never taking the keyboard.
    ShowWithoutFocus(this);
    ScrollToNewest();
}

void TEventForm::UpdateNowIfWaiting() {
    if (FRefreshPending && !FClosed && FHeldSince.isValid()) Update(false);
}

void TEventForm::ScrollToNewest() {
    QScrollBar* bar = scMessage->verticalScrollBar();
    if (bar->value() == bar->maximum()) return;
    // A view that scrolls while it updates works out how far the old rows moved, laying
    // out every row it passes; with its updates held it just starts at the newest rows,
    // and the one update that follows lays out only the rows in sight.
    QWidget* view = scMessage->viewport();
    const bool updates = view->updatesEnabled();
    view->setUpdatesEnabled(false);
    bar->setValue(bar->maximum());
    view->setUpdatesEnabled(updates);
    if (updates) view->update();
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

void TEventForm::closeEvent(QCloseEvent* event) {
    tmAutoClose->stop();
    FRefreshTimer->stop();
    FClosed = true;
    // The window is deleted only once the current event is handled; a line added
    // before then must open a new window rather than vanish with this one.
    if (EventForm == this) EventForm = nullptr;
    event->accept();
    PrepareAgain();
}

namespace {

// A moment after the start, or the close, once the program's own work of it is done.
constexpr int kAheadDelay = 250;
QPointer<TEventForm> ahead;
QPointer<QObject> aheadOwner;
QTimer* aheadTimer = nullptr;

void BuildAhead() {
    if (!aheadOwner || ahead || EventForm) return;
    ahead = new TEventForm;
    // Polished and laid out: showing it does the rest. Its native window waits for the
    // show, so that the window system learns its place and state as they are then.
    ahead->ensurePolished();
    if (ahead->layout()) ahead->layout()->activate();
    // Its first raise, once it is shown, then waits for nothing.
    LearnWhatTheWindowManagerOffers();
}

}  // namespace

void TEventForm::PrepareAgain() {
    if (aheadTimer && aheadOwner) aheadTimer->start();
}

void PrepareEventWindowAhead(QObject* owner) {
    if (!owner) return;
    aheadOwner = owner;
    delete aheadTimer;
    aheadTimer = new QTimer(owner);
    aheadTimer->setSingleShot(true);
    aheadTimer->setInterval(kAheadDelay);
    QObject::connect(aheadTimer, &QTimer::timeout, owner, &BuildAhead);
    // The window built ahead is not the owner's child (it is a window of its own), so it
    // goes when the owner does.
    QObject::connect(owner, &QObject::destroyed, [timer = aheadTimer] {
        if (aheadTimer != timer) return;
        delete ahead;
        aheadTimer = nullptr;
    });
    aheadTimer->start();
}

TEventForm* EventWindowAhead() {
    return ahead;
}

namespace {

TEventForm* OpenEventForm() {
    if (!EventForm) {
        if (ahead) {
            EventForm = ahead;
            ahead = nullptr;
            EventForm->PlaceFromSettings();
        } else {
            EventForm = new TEventForm;
        }
    }
    return EventForm;
}

}  // namespace

void AddEventMessage(const std::string& textCp932) {
    OpenEventForm()->AddLine(textCp932);
}

void AddEventMessage(const std::string& textCp932, const QString& shown) {
    OpenEventForm()->AddLine(textCp932, shown);
}

}  // namespace tw
