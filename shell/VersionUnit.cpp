/*
 * Builds and shows the small window with the program's name, version and two clickable links,
 * keeping a single instance at a time. ShowVersionForm creates the window on demand and holds it
 * in VersionForm; a later call finds that pointer and raises the same window. Closing deletes the
 * window, and its destructor clears the pointer, so the next call builds a fresh one. Clicks on
 * the links arrive through an event filter on their labels and go to the desktop's handlers.
 */
#include "shell/VersionUnit.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {

TVersionForm* VersionForm = nullptr;
namespace {

// Draws the program's icon at its top left.
class TLogoBox : public QWidget {
public:
    explicit TLogoBox(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }

protected:
    // Icon painting does not enlarge a small pixmap, so the alignment matters: one of 16 by 16
    // sits at 0,0 instead of centred at 8,8.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QGuiApplication::windowIcon().paint(&painter, QRect(0, 0, 32, 32), Qt::AlignLeft | Qt::AlignTop);
    }
};

QLabel* MakeLabel(const QString& text, const QColor& color, bool bold, QWidget* parent) {
    QLabel* label = ColouredLabel(text, color, bold, parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QLabel* MakeLink(const QString& text, QWidget* parent) {
    QLabel* label = MakeLabel(text, QColor(0, 0, 255), false, parent);
    SetLabelColour(label, QColor(0, 0, 255));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace

TVersionForm::TVersionForm() : QWidget(nullptr) {
    setObjectName(QStringLiteral("VersionForm"));
    // close() therefore frees the object; nothing may use the form after it has been closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);  // closing it must never end the program
    setWindowTitle(WindowCaption(QStringLiteral("バージョン情報")));
    // CustomizeWindowHint drops the default decorations, leaving just the title and close button
    // that are named here.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont windowFont = font();
    windowFont.setItalic(true);
    setFont(windowFont);

    pnPanel = new QFrame(this);
    pnPanel->setObjectName(QStringLiteral("pnPanel"));
    pnPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without this a child frame does not paint its palette's Window colour, and the black set
    // below would not show.
    pnPanel->setAutoFillBackground(true);
    QPalette panelPalette = pnPanel->palette();
    panelPalette.setColor(QPalette::Window, Qt::black);
    pnPanel->setPalette(panelPalette);

    pbLogo = new TLogoBox(pnPanel);
    pbLogo->setObjectName(QStringLiteral("pbLogo"));
    // The logo is only painted and has no text, so assistive tools take its name from here.
    pbLogo->setAccessibleName(QStringLiteral("Tellwater 2"));

    laTitle = MakeLabel(QStringLiteral("Tellwater 2"), QColor(160, 255, 32), true, pnPanel);
    laTitle->setObjectName(QStringLiteral("laTitle"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(19);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    laTitle->setAlignment(Qt::AlignCenter);
    // The Arial set up above, 19 pixels and bold, stays as the fallback when this family is not
    // installed.
    if (QFontDatabase::families().contains(QStringLiteral("Lucida Handwriting"), Qt::CaseSensitive)) {
        titleFont = QFont(QStringLiteral("Lucida Handwriting"));
        titleFont.setPointSize(14);
        titleFont.setItalic(true);
        titleFont.setBold(false);
        laTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    laTitle->setFont(titleFont);

    Label1 = MakeLabel(QStringLiteral("with TellwaterNetwork "), QColor(128, 128, 128), true, pnPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label6 = MakeLabel(QStringLiteral("Ver 1.50"), Qt::white, true, pnPanel);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label5 = MakeLabel(QStringLiteral("2024  Tellwater 2 developers"), Qt::red, true, this);
    SetLabelColour(Label5, Qt::red);  // on the window, unlike the panel's labels on black
    Label5->setObjectName(QStringLiteral("Label5"));
    laURL = MakeLink(QString::fromLatin1(kHomePageUrl), this);
    laURL->setObjectName(QStringLiteral("laURL"));
    laURL->installEventFilter(this);
    laMailAddress = MakeLink(QString::fromLatin1(kMailAddress), this);
    laMailAddress->setObjectName(QStringLiteral("laMailAddress"));
    laMailAddress->installEventFilter(this);

    btClose = new QPushButton(QStringLiteral("OK"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setDefault(true);
    connect(btClose, &QPushButton::clicked, this, &TVersionForm::btCloseClick);

    auto* panelLayout = new QGridLayout(pnPanel);
    // The logo spans both rows. The title spans columns 1 and 2, and below it Label1 aligns right
    // and Label6 left, so the two meet and read as one line.
    panelLayout->addWidget(pbLogo, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignTop);
    panelLayout->addWidget(laTitle, 0, 1, 1, 2);
    panelLayout->addWidget(Label1, 1, 1, Qt::AlignRight);
    panelLayout->addWidget(Label6, 1, 2, Qt::AlignLeft);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(pnPanel);
    layout->addWidget(Label5, 0, Qt::AlignHCenter);
    layout->addWidget(laURL, 0, Qt::AlignHCenter);
    layout->addWidget(laMailAddress, 0, Qt::AlignHCenter);
    layout->addWidget(btClose, 0, Qt::AlignHCenter);
    // Must follow the filling of the layouts, which determine the hint, and precede the centring,
    // which reads width() and height().
    setFixedSize(sizeHint());

    RemoveSystemMenuItems(this);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->geometry().size();
        // For example, a 300 by 200 window on a 1920 by 1080 screen goes to 810, 440.
        move((s.width() - width()) / 2, (s.height() - height()) / 2);
    }
    if (Options.CustomizeShowTopMost) setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

TVersionForm::~TVersionForm() {
    // The comparison keeps the destruction of some other instance from clearing the pointer to the
    // current one.
    if (VersionForm == this) VersionForm = nullptr;
}

void TVersionForm::laURLClick() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHomePageUrl)));
}

void TVersionForm::laMailAddressClick() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kMailAddress)));
}

void TVersionForm::btCloseClick() {
    close();
}

// QLabel has no clicked signal, so a left-button release on either link stands for the click. The
// event is still passed on to the base class.
bool TVersionForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == laURL) laURLClick();
        if (watched == laMailAddress) laMailAddressClick();
    }
    return QWidget::eventFilter(watched, event);
}

void ShowVersionForm() {
    if (VersionForm) {
        BringToFront(VersionForm);
        return;
    }
    VersionForm = new TVersionForm;
    // Applied whatever CustomizeShowTopMost says, and before show(), because changing window flags
    // hides a window that is already visible.
    VersionForm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    VersionForm->show();
}

}  // namespace tw
