// The event window: lines, time stamps, the countdown, placement and the event sounds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <memory>
#include <set>

#include "core/IniFile.h"
#include "platform/ErrorReport.h"
#include "platform/QtText.h"
#include "platform/Sound.h"
#include "shell/EventUnit.h"
#include "tests/gui/WaitFor.h"
#include "tests/support/BoxRecorder.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {
namespace {

// Drives the event window through AddEventMessage and checks its text, view, placement, countdown
// and sounds. The tests share the global EventForm: the first line opens a window and sets it, a
// close clears it at once, and the closed window itself lives on until its deferred delete is
// delivered. Text and countdown can be read as soon as AddEventMessage returns, while position,
// scrolling and visibility need NextTurn first. Geometry goes through the INI file in a temporary
// directory, so a test that reads it after a close calls FlushDeletes before.
const char* kSection = "EventWindow";

// The window's widget work (view, placement, showing) runs at the next event-loop turn,
// and no sooner than a frame after its last run: this waits until it has run.
void NextTurn() {
    QCoreApplication::processEvents();
    // The lambda reads the global anew at each poll, because the window may close while this
    // waits. No window counts as done, so the helper also serves tests that expect none.
    EXPECT_TRUE(test::WaitFor([] { return !EventForm || !EventForm->ViewPending(); }));
}

void FlushDeletes() {
    // processEvents() does not deliver deferred deletes, so they are sent by name here. Without
    // this a closed window would still exist, and its geometry might not yet be in the file.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QSize Screen() {
    // The full screen geometry, not the part left free by panels: placement is checked against the
    // whole screen.
    return QGuiApplication::primaryScreen()->geometry().size();
}

QPoint Centred(const QSize& client) {
    // Integer division drops an odd pixel. On a screen 800 wide, a window 342 wide gets x = (800 -
    // 342) / 2 = 229.
    return QPoint((Screen().width() - client.width()) / 2, (Screen().height() - client.height()) / 2);
}

QString StatusText() {
    // Without a window this is empty too, so an isEmpty() check says something only where the
    // window is known to exist.
    return EventForm ? EventForm->sbInformationText->text() : QString();
}

QString Countdown(int n) {
    return QStringLiteral("自動的にウィンドウを閉じるまで 後%1秒").arg(n);
}

QStringList Lines() {
    // Needs an open window. The text is converted before it is split, and n lines hold n - 1
    // carriage returns. An empty text still gives a list of one empty string, so tests that expect
    // one line also look at its content.
    return ToQString(EventForm->MessageText()).split(QLatin1Char('\r'));
}

class EventWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The slash belongs to the path, as file names are appended to it directly. Each test gets
        // its own directory, so no stored geometry passes from one test to the next.
        ProgramPath = dir_.path().toStdString() + "/";
        ForgetReportedSettingsErrors();
        Options = TOptions();
        // The recorder captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        SetSoundRecorder([this](int kind, const std::string& path) { sounds_.emplace_back(kind, path); });
    }
    void TearDown() override {
        // Comes first because a test may have hooked in a lambda that refers to one of its local
        // variables, and a failed ASSERT leaves the test before its own reset.
        NetworkInputWaiting = nullptr;
        // Covers the window a test left open; deleting null does nothing. Windows already closed
        // but not yet deleted go with the flush that follows.
        delete EventForm;
        FlushDeletes();
        EXPECT_EQ(EventForm, nullptr);
        SetSoundRecorder(nullptr);
    }
    IniFile Ini() const { return IniFile(IniFileName()); }

    QTemporaryDir dir_;
    // Kind and path of each sound asked for, in the order of the calls.
    std::vector<std::pair<int, std::string>> sounds_;
};

TEST(EventTimeStamp, TwoDigitsOn24HourClock) {
    const struct {
        QTime time;
        const char* expected;
    } cases[] = {
        {QTime(0, 0, 0), "≪00時00分00秒≫ "},
        {QTime(9, 5, 3), "≪09時05分03秒≫ "},
        {QTime(13, 30, 7), "≪13時30分07秒≫ "},
        {QTime(23, 59, 59), "≪23時59分59秒≫ "},
    };
    // The cases cover midnight, padding of single digits (9:05:03 gives 09, 05, 03) and hours past
    // noon. The space after the closing bracket is part of the stamp, so a line's text can be
    // appended directly.
    for (const auto& c : cases) EXPECT_EQ(ToQString(EventTimeStamp(c.time)), QString::fromUtf8(c.expected));
}

TEST_F(EventWindowTest, FirstLineOpensWindowWithExactlyThatLine) {
    ASSERT_EQ(EventForm, nullptr);
    // The clock is read on both sides of the call, as the second may change in between. The stamp
    // must then equal one of the two readings.
    const QTime before = QTime::currentTime();
    AddEventMessage(Sjis("【ログイン】 ") + Sjis("山田"));
    const QTime after = QTime::currentTime();
    NextTurn();

    ASSERT_NE(EventForm, nullptr);
    EXPECT_TRUE(EventForm->isVisible());
    EXPECT_EQ(EventForm->windowTitle(), QStringLiteral("Tellwater 2 -イベント-"));
    EXPECT_EQ(EventForm->btClose->text(), QStringLiteral("閉じる(&C)"));
    EXPECT_EQ(EventForm->pnHeader->text(), QStringLiteral("\u3000イベント"));
    const std::string text = EventForm->MessageText();
    const std::string tail = Sjis("【ログイン】 山田");
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap round
    // and substr would throw.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const std::string stamp = text.substr(0, text.size() - tail.size());
    EXPECT_TRUE(stamp == EventTimeStamp(before) || stamp == EventTimeStamp(after)) << ToQString(stamp).toStdString();
    // The carriage return stands between lines, not after each, so a single line has none.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_TRUE(StatusText().isEmpty());
}

TEST_F(EventWindowTest, LinesAreJoinedByCrAndViewScrollsToLast) {
    for (int i = 0; i < 40; ++i) AddEventMessage(Sjis("【メッセージ受信】 ") + "user" + std::to_string(i));
    NextTurn();

    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 40);
    const QRegularExpression shape(QStringLiteral("^≪\\d\\d時\\d\\d分\\d\\d秒≫ 【メッセージ受信】 user(\\d+)$"));
    for (int i = 0; i < lines.size(); ++i) {
        const auto m = shape.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(1).toInt(), i);
    }
    EXPECT_EQ(EventForm->MessageText().find('\n'), std::string::npos);
    // 40 rows have 39 breaks between them. The view breaks rows with line feeds, while MessageText
    // keeps carriage returns.
    EXPECT_EQ(EventForm->ShownText().count(QLatin1Char('\n')), 39);  // shown one per row

    const QScrollBar* bar = EventForm->scMessage->verticalScrollBar();
    // The view must really overflow; with a maximum of 0 the next check would hold without any
    // scrolling.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The last line is in sight, the first is not.
    QTextCursor end(EventForm->scMessage->document());
    end.movePosition(QTextCursor::End);
    const QRect viewport = EventForm->scMessage->viewport()->rect();
    EXPECT_TRUE(viewport.contains(EventForm->scMessage->cursorRect(end)));
    EXPECT_FALSE(
        viewport.intersects(EventForm->scMessage->cursorRect(QTextCursor(EventForm->scMessage->document()))));
    // Lines wrap to the visible width instead of growing sideways.
    EXPECT_FALSE(EventForm->scMessage->horizontalScrollBar()->isVisible());
}

// Counts the events of one type a window receives: raises (BringToFront) or showings.
class EventCounter : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : type_(type) {}
    int count = 0;

protected:
    // Returning false lets the event go on to the window, so counting does not change how it
    // behaves.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++count;
        return false;
    }

private:
    QEvent::Type type_;
};

TEST_F(EventWindowTest, BurstUpdatesTextAtOnceAndWindowOncePerTurn) {
    Options.EventAutoClose = true;
    Options.EventAutoCloseTime = 5;
    AddEventMessage("first");
    NextTurn();
    TEventForm* form = EventForm;
    // Qt removes a destroyed filter object from the window by itself, so this local may go before
    // the window does.
    EventCounter raises(QEvent::ZOrderChange);
    form->installEventFilter(&raises);
    // Moved off its place, so that the centred position found later can only come from the update
    // after the burst.
    form->move(3, 4);
    // Two ticks take the countdown from 5 to 3. Finding 5 after the burst therefore shows that the
    // new lines restarted it.
    form->tmAutoCloseTimer();
    form->tmAutoCloseTimer();

    for (int i = 0; i < 100; ++i) AddEventMessage("user" + std::to_string(i));
    // What callers and the countdown depend on is there before the turn ends.
    EXPECT_EQ(Lines().size(), 101);
    EXPECT_TRUE(Lines().back().endsWith(QStringLiteral("user99")));
    EXPECT_EQ(StatusText(), Countdown(5));
    EXPECT_TRUE(form->tmAutoClose->isActive());

    NextTurn();
    ASSERT_EQ(EventForm, form);
    // 100 lines in one turn cause a single raise, as the window work is collected into one run.
    EXPECT_EQ(raises.count, 1);
    EXPECT_EQ(form->pos(), Centred(form->size()));
    // One first line and 100 from the burst make 101 rows, hence 100 breaks.
    EXPECT_EQ(form->ShownText().count(QLatin1Char('\n')), 100);
    EXPECT_TRUE(form->ShownText().endsWith(QStringLiteral("user99")));
    const QScrollBar* bar = form->scMessage->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    form->move(3, 4);
    AddEventMessage("later");
    NextTurn();
    EXPECT_EQ(raises.count, 2);  // once per turn, not once per window
    EXPECT_EQ(form->pos(), Centred(form->size()));
    EXPECT_TRUE(form->ShownText().endsWith(QStringLiteral("later")));
}

// The layout of a plain text view that notes every row it lays out.
class RowsLaidOut : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
    // Mutable because blockBoundingRect is const. A set, so that a row laid out again counts once.
    mutable std::set<int> rows;
    QRectF blockBoundingRect(const QTextBlock& block) const override {
        // A block without lines has no layout yet, and the base call below creates it. The check
        // has to come before that call, as afterwards the line count is no longer 0.
        if (block.isValid() && block.layout()->lineCount() == 0) rows.insert(block.blockNumber());
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }
};

// A burst far longer than the view: the rows it scrolls past are never laid out (their
// layout is the costly part of a row), only those the view shows at its end.
TEST_F(EventWindowTest, ABurstLaysOutOnlyTheRowsInSight) {
    AddEventMessage(Sjis("【ログイン】 ") + "first");
    // The window and its view exist as soon as the first line is added; only filling and showing
    // them wait for the turn.
    QPlainTextEdit* memo = EventForm->scMessage;
    auto* document = new QTextDocument(memo);
    // Margin and font are copied so that rows are as high as in the window's own document and as
    // many fit in sight.
    document->setDocumentMargin(memo->document()->documentMargin());
    document->setDefaultFont(memo->document()->defaultFont());
    auto* layout = new RowsLaidOut(document);
    // The layout must be in place before the view takes the document, since QPlainTextEdit works
    // only with a QPlainTextDocumentLayout.
    document->setDocumentLayout(layout);
    // Swapped while the first line's update is still pending, so that this update fills the new
    // document.
    memo->setDocument(document);
    NextTurn();
    // Painting is what lays out the rows in sight, and repaint() does it at once. Row 0 is thus
    // noted before the burst.
    memo->viewport()->repaint();
    // The first line plus 300 from the loop, which starts at 1; the row numbers run from 0 to 300.
    constexpr int kRows = 301;
    for (int i = 1; i < kRows; ++i) AddEventMessage(Sjis("【メッセージ受信】 ") + "user" + std::to_string(i));
    NextTurn();
    memo->viewport()->repaint();
    ASSERT_EQ(document->blockCount(), kRows);
    const QScrollBar* bar = memo->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(memo->viewport()->rect().contains(memo->cursorRect(QTextCursor(document->lastBlock()))));

    // The extra row stands for one that is only partly in sight.
    const int rowsInSight = memo->viewport()->height() / memo->fontMetrics().lineSpacing() + 1;
    // Keeps the check below meaningful. With 15 rows in sight, 30 is less than 150, and only row 0
    // and rows from 271 on may have been laid out.
    ASSERT_LT(2 * rowsInSight, kRows / 2) << "the view must be far shorter than the burst";
    // The first row was in sight before the burst.
    for (int row : layout->rows)
        EXPECT_TRUE(row == 0 || row >= kRows - 2 * rowsInSight) << "row " << row << " laid out though never in sight";
    EXPECT_TRUE(layout->rows.count(kRows - 1)) << "the newest row is laid out";
}

// Datagrams still waiting are answered before the view takes the lines in: the update
// waits while they do, for a frame at most, so that a flood cannot keep the window
// from showing what came.
TEST_F(EventWindowTest, TheViewWaitsForWaitingDatagramsForAFrameAtMost) {
    bool waiting = true;
    NetworkInputWaiting = [&waiting] { return waiting; };
    const auto oneTurn = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    };
    // In the first pass the input runs dry and frees the update. In the second it never does, so
    // only the time limit can end the wait.
    for (const bool drained : {true, false}) {
        SCOPED_TRACE(drained ? "the datagrams are read" : "datagrams keep coming");
        waiting = true;
        QElapsedTimer clock;
        clock.start();
        AddEventMessage(drained ? "after the datagrams" : "within a frame");
        oneTurn();
        oneTurn();
        // Two turns take far less than a frame here; on a machine so slow that they do
        // not, the hold is over and there is nothing to see.
        if (clock.elapsed() < 8) {
            EXPECT_FALSE(EventForm->isVisible());
            EXPECT_TRUE(EventForm->ViewPending());
        }
        if (drained) waiting = false;
        ASSERT_TRUE(test::WaitFor([] { return EventForm->isVisible() && !EventForm->ViewPending(); }));
        if (!drained) {
            // Shows that the update was really held for the frame and not simply let through.
            EXPECT_GE(clock.elapsed(), 16) << "shown while datagrams were waiting, within the frame";
        }
        EXPECT_TRUE(Lines().back().endsWith(drained ? QStringLiteral("after the datagrams")
                                                    : QStringLiteral("within a frame")));
        // Each pass needs a new window, because the check that nothing is visible yet would fail
        // on one already shown.
        EventForm->close();
        FlushDeletes();
    }

    // A window the network opens while the update waits (a received message) comes after
    // the lines: the update is done first, so that the new window lies above.
    waiting = true;
    AddEventMessage("before the message");
    QCoreApplication::processEvents();
    QWidget received;
    received.resize(200, 100);
    // Input is still reported as waiting, so the event window's update is pending when this call
    // is made. The call must finish that update before it shows its own widget.
    ShowWithoutFocus(&received);
    EXPECT_TRUE(EventForm->isVisible());
    EXPECT_FALSE(EventForm->ViewPending());
    EXPECT_TRUE(received.isVisible());
    // The hook refers to the local variable above and must not outlive it.
    NetworkInputWaiting = nullptr;
}

TEST_F(EventWindowTest, WindowClosedBeforeTheTurnIsNotShownAgain) {
    for (const bool lineAfterClose : {false, true}) {
        SCOPED_TRACE(lineAfterClose ? "a line after the close" : "no line after the close");
        AddEventMessage("a");
        NextTurn();
        AddEventMessage("b");
        // A QPointer turns null when the window is deleted, so it can be tested safely after the
        // flush.
        QPointer<TEventForm> old = EventForm;
        EventCounter shows(QEvent::Show);
        // Installed after the window was first shown, so any showing counted here is an unwanted
        // second one.
        old->installEventFilter(&shows);
        // Closed while the update for the second line is still pending; that update must not bring
        // the window back.
        old->close();
        if (lineAfterClose) AddEventMessage("c");
        NextTurn();
        EXPECT_EQ(shows.count, 0);
        EXPECT_FALSE(old && old->isVisible());
        FlushDeletes();
        EXPECT_TRUE(old.isNull());
        if (lineAfterClose) {
            ASSERT_NE(EventForm, nullptr);
            EXPECT_TRUE(EventForm->isVisible());
            EXPECT_EQ(Lines().size(), 1);
            // No break means one row: the new window shows only its own line and nothing from the
            // closed one.
            EXPECT_EQ(EventForm->ShownText().count(QLatin1Char('\n')), 0);
            delete EventForm;
        } else {
            EXPECT_EQ(EventForm, nullptr);
        }
    }
}

TEST_F(EventWindowTest, ClosingLosesLinesAndWritesGeometry) {
    AddEventMessage("first");
    AddEventMessage("second");
    NextTurn();
    TEventForm* first = EventForm;
    first->resize(360, 290);
    QTest::mouseClick(first->btClose, Qt::LeftButton);
    EXPECT_EQ(EventForm, nullptr);  // a line from now on opens a new window
    // The window writes its geometry at the latest when it is deleted, so the file is read only
    // after this.
    FlushDeletes();

    const IniFile ini = Ini();
    EXPECT_EQ(ini.ReadInteger(kSection, "Width", -1), 360);
    EXPECT_EQ(ini.ReadInteger(kSection, "Height", -1), 290);
    // The default is a value no real position has, so this only checks that the key was written.
    // The exact place is checked in the tests that move the window.
    EXPECT_NE(ini.ReadInteger(kSection, "Left", -99999), -99999);
    EXPECT_NE(ini.ReadInteger(kSection, "Top", -99999), -99999);
    EXPECT_EQ(ini.ReadString(kSection, "WindowNormal", ""), "1");

    AddEventMessage("third");
    ASSERT_NE(EventForm, nullptr);
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("third")));
    // The stored size is already applied when the window is created, before the next turn.
    EXPECT_EQ(EventForm->size(), QSize(360, 290));
}

TEST_F(EventWindowTest, CountdownShowsEachSecondThenCloses) {
    Options.EventAutoClose = true;
    Options.EventAutoCloseTime = 3;
    AddEventMessage("a");
    ASSERT_NE(EventForm, nullptr);
    EXPECT_TRUE(EventForm->tmAutoClose->isActive());
    EXPECT_EQ(EventForm->tmAutoClose->interval(), 1000);
    EXPECT_EQ(StatusText(), Countdown(3));

    TEventForm* form = EventForm;
    // The tick is called directly, so the test steps through the seconds without waiting for them.
    form->tmAutoCloseTimer();
    EXPECT_EQ(StatusText(), Countdown(2));
    form->tmAutoCloseTimer();
    EXPECT_EQ(StatusText(), Countdown(1));
    form->tmAutoCloseTimer();
    // Read through the saved pointer: the global is already null here, so StatusText() would give
    // an empty string. The closed window stays valid until FlushDeletes.
    EXPECT_EQ(form->sbInformationText->text(), Countdown(0));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->tmAutoClose->isActive());
    EXPECT_EQ(EventForm, nullptr);
    FlushDeletes();
}

TEST_F(EventWindowTest, NewLineRestartsCountdownAndSwitchingOffClearsIt) {
    Options.EventAutoClose = true;
    Options.EventAutoCloseTime = 3;
    AddEventMessage("a");
    // Two ticks bring 3 down to 1, so the 3 seen after the next line proves a restart.
    EventForm->tmAutoCloseTimer();
    EventForm->tmAutoCloseTimer();
    ASSERT_EQ(StatusText(), Countdown(1));

    TEventForm* form = EventForm;
    AddEventMessage("b");
    EXPECT_EQ(EventForm, form);
    EXPECT_EQ(StatusText(), Countdown(3));
    EXPECT_EQ(Lines().size(), 2);
    EXPECT_TRUE(EventForm->tmAutoClose->isActive());

    // The option is read again with each line, so switching it off stops a countdown already
    // running.
    Options.EventAutoClose = false;
    AddEventMessage("c");
    EXPECT_TRUE(StatusText().isEmpty());
    EXPECT_FALSE(EventForm->tmAutoClose->isActive());
}

TEST_F(EventWindowTest, RealTimerClosesAfterTheCountdown) {
    Options.EventAutoClose = true;
    Options.EventAutoCloseTime = 1;
    AddEventMessage("a");
    EXPECT_EQ(StatusText(), Countdown(1));
    QPointer<TEventForm> form = EventForm;
    // Waits for the deletion, not just the close, with the real one-second timer and no direct
    // tick.
    EXPECT_TRUE(test::WaitFor([&] { return form.isNull(); }));
}

TEST_F(EventWindowTest, CentredWindowIgnoresStoredPlaceAndComesBackOnEachLine) {
    {
        IniFile ini = Ini();
        ini.WriteInteger(kSection, "Left", 7);
        ini.WriteInteger(kSection, "Top", 9);
        ini.WriteInteger(kSection, "Width", 400);
        ini.WriteInteger(kSection, "Height", 300);
        // Stored as minimised. A centred window must ignore this along with Left and Top, yet
        // still take the stored width and height.
        ini.WriteBool(kSection, "WindowNormal", false);
    }
    AddEventMessage("a");
    NextTurn();
    EXPECT_EQ(EventForm->size(), QSize(400, 300));
    EXPECT_EQ(EventForm->pos(), Centred(QSize(400, 300)));
    EXPECT_FALSE(EventForm->isMinimized());

    // Moved and minimised by hand, so that the next line has both to undo.
    EventForm->move(3, 4);
    EventForm->showMinimized();
    ASSERT_TRUE(EventForm->isMinimized());
    AddEventMessage("b");
    NextTurn();
    EXPECT_EQ(EventForm->pos(), Centred(QSize(400, 300)));
    EXPECT_FALSE(EventForm->isMinimized());
    EXPECT_TRUE(EventForm->isVisible());
}

TEST_F(EventWindowTest, UncentredWindowReopensWhereAndAsItWasClosed) {
    Options.EventShowCenter = false;
    AddEventMessage("a");  // no file yet: designed size, centred
    NextTurn();
    EXPECT_EQ(EventForm->size(), QSize(342, 273));
    EXPECT_EQ(EventForm->pos(), Centred(QSize(342, 273)));

    EventForm->move(31, 47);
    EventForm->resize(380, 260);
    // Minimised before the close: the file must record that state together with the normal
    // position and size, not those of the minimised window.
    EventForm->showMinimized();
    EventForm->close();
    FlushDeletes();
    EXPECT_EQ(Ini().ReadString(kSection, "WindowNormal", ""), "0");

    AddEventMessage("b");
    NextTurn();
    EXPECT_EQ(EventForm->pos(), QPoint(31, 47));
    EXPECT_EQ(EventForm->size(), QSize(380, 260));
    EXPECT_TRUE(EventForm->isMinimized());
    EXPECT_TRUE(EventForm->isVisible());

    AddEventMessage("c");  // not centred: stays minimised and in place
    NextTurn();
    EXPECT_TRUE(EventForm->isMinimized());
    EXPECT_EQ(EventForm->pos(), QPoint(31, 47));
}

// The window built ahead while the program is idle: the first line takes it, placed by the
// settings of that moment (which may have changed since it was built), a close has the
// next one built, and one never taken leaves the settings as they were.
TEST_F(EventWindowTest, AWindowBuiltAheadIsTakenAndPlacedByTheSettingsOfThatMoment) {
    Options.EventShowCenter = false;
    // Owns the window built ahead; destroying it at the end removes one that was never taken.
    auto owner = std::make_unique<QObject>();
    for (const bool minimisedWhenBuilt : {false, true}) {
        SCOPED_TRACE(minimisedWhenBuilt ? "built minimised, taken normal" : "built normal, taken minimised");
        const auto store = [this](int left, bool normal) {
            IniFile ini = Ini();
            ini.WriteInteger(kSection, "Left", left);
            ini.WriteInteger(kSection, "Top", 47);
            ini.WriteInteger(kSection, "Width", 380);
            ini.WriteInteger(kSection, "Height", 260);
            ini.WriteBool(kSection, "WindowNormal", normal);
        };
        store(5, !minimisedWhenBuilt);
        // Called only once. In the second pass the window built ahead comes from the close in the
        // first, and the settings stored just above are in place before the event loop runs and
        // builds it.
        if (!minimisedWhenBuilt) PrepareEventWindowAhead(owner.get());
        ASSERT_TRUE(test::WaitFor([] { return EventWindowAhead() != nullptr; }));
        const QPointer<TEventForm> ahead = EventWindowAhead();
        EXPECT_FALSE(ahead->isVisible());
        EXPECT_EQ(EventForm, nullptr);
        EXPECT_EQ(ahead->isMinimized(), minimisedWhenBuilt);

        // Changes the place from 5 to 31 and flips the state after the window was built. What it
        // shows when taken must come from these values.
        store(31, minimisedWhenBuilt);
        AddEventMessage("a");
        // The same object is taken over, not a second window created beside it.
        ASSERT_EQ(EventForm, ahead.data());
        EXPECT_EQ(EventWindowAhead(), nullptr);
        NextTurn();
        EXPECT_TRUE(EventForm->isVisible());
        EXPECT_EQ(EventForm->pos(), QPoint(31, 47));
        EXPECT_EQ(EventForm->size(), QSize(380, 260));
        EXPECT_EQ(EventForm->isMinimized(), !minimisedWhenBuilt);
        ASSERT_EQ(Lines().size(), 1);
        EXPECT_TRUE(Lines()[0].endsWith(QStringLiteral("a")));

        // Closed, it keeps its place as any event window does (a minimised one the place
        // it had before); the next one is built ahead.
        if (minimisedWhenBuilt) EventForm->move(33, 49);
        EventForm->close();
        FlushDeletes();
        EXPECT_TRUE(ahead.isNull());
        EXPECT_EQ(Ini().ReadInteger(kSection, "Left", -1), minimisedWhenBuilt ? 33 : 31);
    }
    ASSERT_TRUE(test::WaitFor([] { return EventWindowAhead() != nullptr; }));
    const QPointer<TEventForm> untaken = EventWindowAhead();
    // With the file gone, any write by the untaken window would create it again and be noticed.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(IniFileName())));
    owner.reset();
    EXPECT_TRUE(untaken.isNull());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(IniFileName()))) << "a window never taken wrote its place";
}

TEST_F(EventWindowTest, TopMostOnlyWhenAsked) {
    AddEventMessage("a");
    NextTurn();
    EXPECT_FALSE(EventForm->windowFlags() & Qt::WindowStaysOnTopHint);
    Options.EventShowTopMost = true;
    AddEventMessage("b");
    NextTurn();
    EXPECT_TRUE(EventForm->windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a window when its flags change, so it has to be shown again afterwards.
    EXPECT_TRUE(EventForm->isVisible());
}

TEST_F(EventWindowTest, RefusedGeometryWriteIsReportedNamingTheFile) {
    AddEventMessage("a");
    // Has to exist before the delete below, which is what brings up the error box.
    test::BoxRecorder boxes;
    // This directory does not exist, so the geometry cannot be written.
    ProgramPath = dir_.path().toStdString() + "/missing/";
    delete EventForm;
    // One box for the whole failed save, although several values are stored.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Error);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("Tellwater2.INI"))) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QLatin1Char('.')));
}

TEST_F(EventWindowTest, EventSoundsFollowSoundKind) {
    SoundFiles = {"login.wav", "", "recv.wav"};
    using Sounds = std::vector<std::pair<int, std::string>>;
    const struct {
        int kind;
        Sounds expected;  // for indexes 0, 1, 2 in turn
    } cases[] = {
        {0, {}},
        {1, {{kSoundBeep, ""}, {kSoundBeep, ""}, {kSoundBeep, ""}}},
        {2, {{kSoundFile, "login.wav"}, {kSoundFile, "recv.wav"}}},  // index 1 has no file: silent
        {3, {}},
    };
    for (const auto& c : cases) {
        sounds_.clear();
        Options.CustomizeSoundKind = c.kind;
        // The indexes run in order, so the recorded list can be compared as a whole. A silent
        // index leaves no entry, which is why kind 2 gives two sounds for three calls.
        for (int index = 0; index < 3; ++index) PlayEventSound(index);
        EXPECT_EQ(sounds_, c.expected) << "kind " << c.kind;
    }
    // SoundFiles is global and SetUp does not reset it, so the test empties it for those that
    // follow.
    SoundFiles = {};
}

}  // namespace
}  // namespace tw
