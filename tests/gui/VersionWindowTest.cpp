// The about window: one at a time, always on top, its texts and its two links.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "shell/VersionUnit.h"
#include "ui/SubUnit.h"

namespace tw {
namespace {

// Opens the about window with ShowVersionForm and examines it through the global VersionForm,
// which must be null again once the window is destroyed. The fixture gives each test default
// Options and an empty program folder, and removes any window left over. Closing only queues the
// deletion, so FlushDeletes sends the pending DeferredDelete events of all objects at once;
// without it VersionForm would still be set when a test looks. UrlRecorder catches the links for
// as long as it lives.
void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts visible windows only, so one that is closed but not yet deleted does not count. Deletion
// is checked separately through VersionForm.
int VersionWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TVersionForm*>(w) && w->isVisible()) ++n;
    return n;
}

// Takes the place of the desktop's browser and mail program.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt finds the slot by its name at run time, so renaming Open without changing these strings
    // still compiles but no longer records links.
    UrlRecorder() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "Open");
    }
    // The handlers are registered for the whole process and would otherwise outlast the object
    // they point to.
    ~UrlRecorder() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    }
    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened << url; }
};

class VersionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // QTemporaryDir::path() has no trailing slash, so one is added for code that appends file
        // names to ProgramPath.
        ProgramPath = dir_.path().toStdString() + "/";
        Options = TOptions();
    }
    void TearDown() override {
        // Deleting a null pointer does nothing, so this also suits tests that have already closed
        // the window.
        delete VersionForm;
        FlushDeletes();
        EXPECT_EQ(VersionForm, nullptr);
    }
    QTemporaryDir dir_;
};

TEST_F(VersionWindowTest, OpensOnceTopmostAndIsRaisedTheSecondTime) {
    // With the option off, the topmost flag checked below must come from the about window itself.
    ASSERT_FALSE(Options.CustomizeShowTopMost);
    ShowVersionForm();
    TVersionForm* first = VersionForm;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(first->minimumSize(), first->maximumSize());  // fixed size
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Centred on the full screen, not the area left free by panels: on a 1920 wide screen a 400
    // wide window starts at 760.
    EXPECT_EQ(first->pos(), QPoint((screen.width() - first->width()) / 2, (screen.height() - first->height()) / 2));

    ShowVersionForm();
    EXPECT_EQ(VersionForm, first);
    // The same pointer alone would not show a second window left open beside the first.
    EXPECT_EQ(VersionWindows(), 1);
}

TEST_F(VersionWindowTest, ShowsNameVersionAndCredits) {
    ShowVersionForm();
    ASSERT_NE(VersionForm, nullptr);
    TVersionForm* f = VersionForm;
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Tellwater 2 -バージョン情報-"));
    EXPECT_EQ(f->laTitle->text(), QStringLiteral("Tellwater 2"));
    EXPECT_EQ(f->Label1->text(), QStringLiteral("with TellwaterNetwork "));
    EXPECT_EQ(f->Label6->text(), QStringLiteral("Ver 1.50"));
    EXPECT_FALSE(f->Label5->text().isEmpty());
    EXPECT_EQ(f->laURL->text(), QString::fromLatin1(kHomePageUrl));
    EXPECT_EQ(f->laMailAddress->text(), QString::fromLatin1(kMailAddress));
    EXPECT_EQ(f->btClose->text(), QStringLiteral("OK"));
    EXPECT_TRUE(f->font().italic());
    EXPECT_EQ(f->laTitle->palette().color(QPalette::WindowText), QColor(160, 255, 32));

    const QFont title = f->laTitle->font();
    // The expected title font depends on what is installed. QFont::family() returns the requested
    // name, so the Arial branch also holds on a machine that lacks Arial.
    if (QFontDatabase::families().contains(QStringLiteral("Lucida Handwriting"))) {
        EXPECT_EQ(title.family(), QStringLiteral("Lucida Handwriting"));
        EXPECT_FALSE(title.bold());
        EXPECT_TRUE(f->laTitle->alignment() & Qt::AlignLeft);
    } else {
        EXPECT_EQ(title.family(), QStringLiteral("Arial"));
        EXPECT_EQ(title.pixelSize(), 19);
        EXPECT_TRUE(title.bold());
        EXPECT_TRUE(title.italic());
        EXPECT_TRUE(f->laTitle->alignment() & Qt::AlignHCenter);
    }
}

TEST_F(VersionWindowTest, LinksOpenHomePageAndMail) {
    UrlRecorder urls;
    ShowVersionForm();
    ASSERT_NE(VersionForm, nullptr);
    QTest::mouseClick(VersionForm->laURL, Qt::LeftButton);
    QTest::mouseClick(VersionForm->laMailAddress, Qt::LeftButton);
    // Stops the test here if a click opened nothing, since the indexing below needs both entries.
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened[0], QUrl(QString::fromLatin1(kHomePageUrl)));
    EXPECT_EQ(urls.opened[1], QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kMailAddress)));
    EXPECT_EQ(VersionForm->laURL->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(VersionWindowTest, OkClosesAndTheNextShowBuildsANewWindow) {
    ShowVersionForm();
    ASSERT_NE(VersionForm, nullptr);
    QTest::mouseClick(VersionForm->btClose, Qt::LeftButton);
    FlushDeletes();
    EXPECT_EQ(VersionForm, nullptr);
    EXPECT_EQ(VersionWindows(), 0);

    ShowVersionForm();
    EXPECT_NE(VersionForm, nullptr);
    EXPECT_EQ(VersionWindows(), 1);
}

}  // namespace
}  // namespace tw

#include "VersionWindowTest.moc"
