// The log viewer on the offscreen platform: loading, the live arrival, both deletions
// with every box, the search, and the layout kept in "LogWindow".

#include <QAbstractAnimation>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/AtomicFile.h"
#include "core/IniFile.h"
#include "core/LogFile.h"
#include "logview/LogModel.h"
#include "logview/LogSearch.h"
#include "logview/LogUnit.h"
#include "logview/LogView.h"
#include "tests/gui/ConversationFixture.h"
#include "tests/support/Bounded.h"
#include "ui/MessageLog.h"
#include "ui/Widgets.h"

namespace tw::test {
namespace {

// Runs the event loop until the condition holds or five seconds have passed.
bool WaitForCondition(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(2);
    }
    return true;
}

// Runs the log viewer against a real log file: a test writes the file's bytes, opens the viewer,
// works it with keys and clicks, and then compares the rows, the status bar and the bytes left on
// disk. The answer to a question box is queued in boxes.answers before the click, because the box
// is answered while the click is still being handled. The boxes shown pile up in boxes.boxes, so a
// question and its outcome add two. Live entries are written only when the posted events run, so
// each WriteLog is followed by sendPostedEvents.
const QString kNoLog = U8("ログはありません（");

// The log file keeps the newest entry first, and the three ready-made entries are joined in that
// order. Since they are fixed byte strings, a deletion can be checked by comparing the file with
// the entries that should remain.
class LogWindowTest : public ConversationTest {
protected:
    void TearDown() override {
        // A test that stops early at an ASSERT would otherwise leave its failing hook in place for
        // the tests after it. LogForm is checked after the base class's TearDown because many
        // tests end with the viewer still open.
        SetFileReplaceHook(nullptr);
        ConversationTest::TearDown();
        EXPECT_EQ(LogForm, nullptr) << "closing the viewer empties LogForm";
    }

    std::string LogPath() const { return ProgramPath + kLogFileName; }
    // Binary mode and truncation make the file exactly these bytes. The stream is closed on
    // return, so the viewer never meets a half-written file.
    void WriteFile(const std::string& bytes) const {
        std::ofstream out(LogPath(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Receiver and date are the same in each entry, so entries differ only in kind, sender and
    // body. Kind 0 is a sent message, 1 a received one.
    static std::string Entry(uint8_t kind, const char* sender, const char* body) {
        return BuildLogEntry(kind, Sjis(sender), Sjis("自分<ME>"), Sjis("2026年01月05日 午前 9時03分07秒"),
                             Sjis(body));
    }

    // ShowLogForm leaves its window in LogForm, and the cast gives access to the widgets. The wait
    // for exposure matters because focus, splitter and column sizes are examined right after
    // opening.
    TLogForm* Open() {
        ShowLogForm();
        auto* form = static_cast<TLogForm*>(LogForm);
        EXPECT_NE(form, nullptr);
        if (form) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        }
        return form;
    }
    // Rows are those the model shows at the moment: under a search, row 0 is the first match and
    // not the first entry of the file.
    static QString Cell(TLogForm* f, int row, int column) { return f->Model->index(row, column).data().toString(); }
    static QString Status(TLogForm* f) { return f->StatusBar->currentMessage(); }
    // The status ends with the current time, which a test cannot foresee. Only the head with the
    // count, the closing words and the presence of the seconds are compared.
    static bool IsCountStatus(const QString& status, const QString& head) {
        return status.startsWith(head) && status.endsWith(U8("現在）")) && status.contains(U8("秒"));
    }
    // Selects the row and clicks "一件削除" with the answer given to its question.
    void DeleteRow(TLogForm* f, int row, BoxResult answer = BoxResult::Yes) {
        f->lvLog->selectRow(row);
        // An ASSERT in a helper leaves only the helper: the test goes on, without a click and
        // without an answer queued.
        ASSERT_TRUE(f->btDelete->isEnabled());
        boxes.answers.push_back(answer);
        QTest::mouseClick(f->btDelete, Qt::LeftButton);
    }

    const std::string top = Entry(0, "自分<ME>", "一番新しい\r\n二行目");
    const std::string middle = Entry(1, "相手A<PEERA>", "真ん中");
    const std::string bottom = Entry(1, "相手B<PEERB>", "一番古い");
};

// Without a file there is nothing to remove, so deleting all is disabled too. An existing but
// empty file is treated differently, as the test of the last entry shows.
TEST_F(LogWindowTest, WithoutALogFileTheViewerIsEmpty) {
    TLogForm* f = Open();
    EXPECT_EQ(f->windowTitle(), U8("Tellwater 2 -ログビューア-"));
    EXPECT_EQ(f->pnHeader->text(), U8("\u3000ログビューア"));
    EXPECT_EQ(f->parentWidget(), nullptr) << "ownerless, with its own taskbar entry";
    EXPECT_EQ(f->Model->rowCount(), 0);
    EXPECT_TRUE(IsCountStatus(Status(f), kNoLog)) << Status(f).toStdString();
    EXPECT_FALSE(f->btAllDelete->isEnabled());
    EXPECT_FALSE(f->btDelete->isEnabled());
    EXPECT_TRUE(f->mmLog->isReadOnly());
    EXPECT_EQ(f->mmLog->lineWrapMode(), QPlainTextEdit::NoWrap);
    const char* captions[] = {"アクション", "送信者", "受信者", "日時"};
    const int widths[] = {62, 50, 50, 155};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(f->Model->headerData(c, Qt::Horizontal).toString(), U8(captions[c]));
        EXPECT_EQ(f->lvLog->columnWidth(c), widths[c]);
    }
    EXPECT_TRUE(boxes.boxes.empty());
    // A second ShowLogForm raises the same window.
    ShowLogForm();
    EXPECT_EQ(LogForm, f);
    EXPECT_EQ(OpenWindows<TLogForm>().size(), 1u);
}

TEST_F(LogWindowTest, ThreeEntriesOpenWithTheNewestSelected) {
    WriteFile(top + middle + bottom);
    TLogForm* f = Open();
    ASSERT_EQ(f->Model->rowCount(), 3);
    EXPECT_EQ(f->SelectedRow(), 0);
    EXPECT_TRUE(f->lvLog->hasFocus());
    EXPECT_EQ(f->mmLog->toPlainText(), U8("一番新しい\n二行目"));
    EXPECT_TRUE(f->btDelete->isEnabled());
    EXPECT_TRUE(f->btAllDelete->isEnabled());
    EXPECT_TRUE(IsCountStatus(Status(f), U8("3件のログ（"))) << Status(f).toStdString();
    const char* rows[3][4] = {{"送信", "自分<ME>", "自分<ME>", "2026年01月05日 午前 9時03分07秒"},
                              {"受信", "相手A<PEERA>", "自分<ME>", "2026年01月05日 午前 9時03分07秒"},
                              {"受信", "相手B<PEERB>", "自分<ME>", "2026年01月05日 午前 9時03分07秒"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(Cell(f, r, c), U8(rows[r][c])) << r << "," << c;
    // Sent rows show the send picture (image 0), received rows the received one (image 2).
    const auto icon = [f](int row) {
        // Icons cannot be compared with each other, so both sides are drawn at 20 by 20 and
        // compared as images.
        return qvariant_cast<QIcon>(f->Model->index(row, 0).data(Qt::DecorationRole)).pixmap(20, 20).toImage();
    };
    ASSERT_EQ(f->ilLog.size(), 4u);
    EXPECT_EQ(icon(0), QIcon(f->ilLog[0]).pixmap(20, 20).toImage());
    EXPECT_EQ(icon(1), QIcon(f->ilLog[2]).pixmap(20, 20).toImage());
    EXPECT_NE(icon(0), icon(1));

    // Home and End go to the first and last row.
    QTest::keyClick(f->lvLog, Qt::Key_End);
    EXPECT_EQ(f->SelectedRow(), 2);
    QTest::keyClick(f->lvLog, Qt::Key_Home);
    EXPECT_EQ(f->SelectedRow(), 0);
    // Tab runs search field, list, memo; Shift+Tab back out of the memo.
    QTest::keyClick(f->lvLog, Qt::Key_Tab);
    EXPECT_TRUE(f->mmLog->hasFocus());
    QTest::keyClick(f->mmLog, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(f->lvLog->hasFocus());

    f->lvLog->selectRow(2);
    EXPECT_EQ(f->mmLog->toPlainText(), U8("一番古い"));
    f->mmLog->setFocus();
    // The memo is read-only, yet selecting all with the keyboard must still work so that text can
    // be copied.
    QTest::keyClick(f->mmLog, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f->mmLog->textCursor().selectedText(), U8("一番古い"));
}

// The kind of an entry is read from its header by position. In "【メッセージ送信】" the seventh character
// is 送, so the entry is sent; "送信メッセージです" has 送 first and ジ seventh and counts as received, as
// does a header too short to have a seventh character.
TEST_F(LogWindowTest, OnlyTheSeventhCharacterMakesASentEntry) {
    struct {
        const char* header;
        const char* caption;
    } const cases[] = {
        {"【メッセージ送信】", "送信"}, {"【メッセージ受信】", "受信"}, {"ＡＢＣＤＥＦ送ＸＹ", "送信"},
        {"送信メッセージです", "受信"}, {"【メッセージ", "受信"},       {"", "受信"},
    };
    std::string file;
    // Entry offers no choice of header, so the entries are put together by hand: header, blank
    // line, date, sender, receiver, blank line, body, and a closing line of 80 hyphens.
    for (const auto& c : cases)
        file += Sjis(c.header) + "\r\n\r\nD\r\nS\r\nR\r\n\r\nbody\r\n" + std::string(80, '-') + "\r\n";
    WriteFile(file);
    TLogForm* f = Open();
    ASSERT_EQ(f->Model->rowCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_EQ(Cell(f, i, 0), U8(cases[i].caption)) << cases[i].header;
}

TEST_F(LogWindowTest, ALiveArrivalGoesOnTopAndLeavesTheSelectionAndMemo) {
    WriteFile(top + middle + bottom);
    TLogForm* f = Open();
    f->lvLog->selectRow(1);
    ASSERT_EQ(f->mmLog->toPlainText(), U8("真ん中"));
    WriteLog(1, Sjis("相手C<PEERC>"), Sjis("自分<ME>"), Sjis("届いたばかり"));
    EndTurn();  // the turn ends: the entry is written
    ASSERT_EQ(f->Model->rowCount(), 4);
    EXPECT_EQ(Cell(f, 0, 0), U8("受信"));
    EXPECT_EQ(Cell(f, 0, 1), U8("相手C<PEERC>"));
    EXPECT_EQ(f->SelectedRow(), 2) << "the selected row moves down by one";
    EXPECT_EQ(f->mmLog->toPlainText(), U8("真ん中"));
    EXPECT_TRUE(IsCountStatus(Status(f), U8("4件のログ（")));
    // The new row is the file's top entry, so deleting it takes the new entry.
    DeleteRow(f, 0);
    EXPECT_EQ(LogFileBytes(), top + middle + bottom);
    // A kind other than 0 or 1 leaves caption and icon empty.
    f->AppendEntry(7, "s", "r", "d", "m");
    EXPECT_EQ(Cell(f, 0, 0), QString());
    EXPECT_FALSE(f->Model->index(0, 0).data(Qt::DecorationRole).isValid());
}

// The same row is tried twice, first answered No and then Yes. After the deletion no row is
// selected, so the memo is empty and the delete button disabled; a second click cannot take the
// neighbour by accident.
TEST_F(LogWindowTest, DeletingTheMiddleEntryKeepsTheOthersByteForByte) {
    WriteFile(top + middle + bottom);
    TLogForm* f = Open();
    DeleteRow(f, 1, BoxResult::No);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(
        boxes.boxes[0].text,
        U8("選択されているログを削除します。\r一度削除したログを元に戻すことはできませんのでご注意ください。\r\rロ"
           "グを削除してもよろしいですか？"));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Question);
    EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(f->Model->rowCount(), 3) << "No deletes nothing";
    EXPECT_EQ(LogFileBytes(), top + middle + bottom);

    DeleteRow(f, 1);
    EXPECT_EQ(boxes.boxes.size(), 2u) << "a successful deletion shows only its question";
    EXPECT_EQ(LogFileBytes(), top + bottom);
    ASSERT_EQ(f->Model->rowCount(), 2);
    EXPECT_EQ(Cell(f, 1, 1), U8("相手B<PEERB>"));
    EXPECT_EQ(f->SelectedRow(), -1);
    EXPECT_EQ(f->mmLog->toPlainText(), QString());
    EXPECT_FALSE(f->btDelete->isEnabled());
    EXPECT_TRUE(IsCountStatus(Status(f), U8("2件のログ（")));
}

// Deleting the only entry empties the file but does not remove it. The open viewer then reports no
// log, while one opened afresh finds the existing file and reports 0 entries.
TEST_F(LogWindowTest, DeletingTheLastEntryLeavesAnEmptyFile) {
    WriteFile(bottom);
    TLogForm* f = Open();
    DeleteRow(f, 0);
    EXPECT_TRUE(std::filesystem::exists(LogPath()));
    EXPECT_EQ(LogFileBytes(), "");
    EXPECT_EQ(f->Model->rowCount(), 0);
    EXPECT_TRUE(IsCountStatus(Status(f), kNoLog));
    EXPECT_FALSE(f->btAllDelete->isEnabled());
    f->close();
    // The old viewer must be destroyed before ShowLogForm is called again; while it lives, that
    // call only raises it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Reopened on the existing empty file: 0 entries, and "全消去" can remove the file.
    f = Open();
    EXPECT_EQ(f->Model->rowCount(), 0);
    EXPECT_TRUE(IsCountStatus(Status(f), U8("0件のログ（"))) << Status(f).toStdString();
    EXPECT_TRUE(f->btAllDelete->isEnabled());
}

// The file is looked for only after the question is answered, so two boxes appear. Row and
// selection stay as they were, and the missing file is not created anew.
TEST_F(LogWindowTest, AFileDeletedByHandIsReportedAndNothingChanges) {
    WriteFile(top + middle);
    TLogForm* f = Open();
    std::filesystem::remove(LogPath());
    DeleteRow(f, 0);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text,
              U8("ログファイルが存在しません。\r\rログファイルが手動で削除された可能性があります。\rロ"
                 "グビューアを開きなおしてください。"));
    EXPECT_EQ(boxes.boxes[1].icon, BoxIcon::Warning);
    EXPECT_EQ(boxes.boxes[1].buttons, BoxButtons::Ok);
    EXPECT_EQ(f->Model->rowCount(), 2);
    EXPECT_EQ(f->SelectedRow(), 0);
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

// The file now holds only the top entry, so the one behind row 2 is not found. Just that row goes;
// the middle row stays although its entry is gone as well, because only the entry being deleted is
// compared with the file.
TEST_F(LogWindowTest, AnEntryRemovedByHandLosesOnlyItsRow) {
    WriteFile(top + middle + bottom);
    TLogForm* f = Open();
    WriteFile(top);
    DeleteRow(f, 2);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text,
              U8("削除対象となるログが存在しません。\r\rログファイルが手動で削除された可能性があります"
                 "。\rログビューアを開きなおしてください。"));
    EXPECT_EQ(boxes.boxes[1].icon, BoxIcon::Warning);
    EXPECT_EQ(f->Model->rowCount(), 2);
    EXPECT_EQ(Cell(f, 1, 1), U8("相手A<PEERA>"));
    EXPECT_EQ(LogFileBytes(), top);
    EXPECT_TRUE(IsCountStatus(Status(f), U8("2件のログ（")));
}

// Another writer put an entry on top after the viewer read the file: the row's place in
// the file now holds another entry, which must not be the one deleted.
TEST_F(LogWindowTest, AFileChangedMeanwhileRefusesTheDeleteAndIsReadAgain) {
    WriteFile(middle + bottom);
    TLogForm* f = Open();
    ASSERT_EQ(f->Model->rowCount(), 2);
    const std::string aaa = Entry(1, "相手C<PEERC>", "割り込み");
    WriteFile(aaa + middle + bottom);
    DeleteRow(f, 0);
    EXPECT_EQ(LogFileBytes(), aaa + middle + bottom) << "no entry was deleted";
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, U8("ログファイルが変更されているため、選択されているログを削除できませんでした。"
                                      "\r\rログファイルを読み込みなおします。"));
    EXPECT_EQ(boxes.boxes[1].icon, BoxIcon::Warning);
    EXPECT_EQ(boxes.boxes[1].buttons, BoxButtons::Ok);
    // The rows are the file's again, so the chosen entry can now be deleted.
    ASSERT_EQ(f->Model->rowCount(), 3);
    EXPECT_EQ(Cell(f, 0, 1), U8("相手C<PEERC>"));
    EXPECT_TRUE(IsCountStatus(Status(f), U8("3件のログ（")));
    DeleteRow(f, 1);
    EXPECT_EQ(LogFileBytes(), aaa + bottom);
    EXPECT_EQ(boxes.boxes.size(), 3u);

    // An entry the viewer was told of while open is found in the file too.
    WriteLog(1, Sjis("相手D<PEERD>"), Sjis("自分<ME>"), Sjis("新着\r\n") + std::string(80, '-') + Sjis("\r\n続き"));
    EndTurn();
    ASSERT_EQ(f->Model->rowCount(), 3);
    EXPECT_EQ(f->Model->Message(0), Sjis("新着\r\n") + std::string(80, '-') + Sjis("\r\n続き"));
    DeleteRow(f, 0);
    EXPECT_EQ(boxes.boxes.size(), 4u) << "only the question";
    EXPECT_EQ(LogFileBytes(), aaa + bottom);
}

// A sender or a body of megabytes (a hostile peer, a damaged file) shows as a bounded
// prefix, the body with a note that it was cut, instead of holding the window.
TEST_F(LogWindowTest, HugeFieldsShowABoundedPrefix) {
    const ResidentGuard guard(size_t{1} << 30);
    const std::string sender = std::string(4u << 20, 'S') + "<PC>";
    std::string body;
    for (int i = 0; body.size() < (8u << 20); ++i) body += Sjis("長い本文の行 ") + std::to_string(i) + "\r\n";
    WriteFile(BuildLogEntry(1, sender, Sjis("自分<ME>"), Sjis("2026年01月05日 午前 9時03分07秒"), body) + top);
    body.clear();
    TLogForm* f = Open();
    ASSERT_EQ(f->Model->rowCount(), 2);
    for (int column = 1; column < 4; ++column) EXPECT_LE(Cell(f, 0, column).size(), 257) << column;
    EXPECT_TRUE(Cell(f, 0, 1).startsWith(QStringLiteral("SSSS")));
    EXPECT_TRUE(Cell(f, 0, 1).endsWith(QChar(0x2026)));
    const QString memo = f->mmLog->toPlainText();
    EXPECT_LE(memo.size(), 256 * 1024 + 200);
    EXPECT_TRUE(memo.startsWith(U8("長い本文の行 0\n長い本文の行 1\n")));
    EXPECT_TRUE(memo.endsWith(U8("バイトだけを表示しています）"))) << memo.right(80).toStdString();
    // Short fields are shown whole.
    f->lvLog->selectRow(1);
    EXPECT_EQ(f->mmLog->toPlainText(), U8("一番新しい\n二行目"));
    EXPECT_EQ(Cell(f, 1, 1), U8("自分<ME>"));
}

// The search is linear in the text: a needle that almost matches at every position
// ("a"×N + "b" in "A"×M, or a match that starts inside a double-byte character at every
// other byte) costs no more than reading the text.
TEST(LogSearchTest, AlmostMatchingNeedlesCostOnePass) {
    const BoundedRun run = RunBounded(
        [] {
            const std::string upper(2u << 20, 'A');
            const std::string needle = std::string(20000, 'a') + "b";
            if (AsciiCaseContains(upper, needle)) return 1;
            if (!AsciiCaseContains(upper + "b", std::string(20000, 'a') + "b")) return 2;
            // "\x81\x5C" is one character; "\x5C" alone is another.
            std::string doubles;
            for (int i = 0; i < (1 << 20); ++i) doubles += "\x81\x5C";
            std::string inside = "\x5C";
            for (int i = 0; i < 5000; ++i) inside += "\x81\x5C";
            if (FoldedContains(doubles, inside)) return 3;
            if (!FoldedContains(doubles + inside, inside)) return 4;
            return 0;
        },
        std::chrono::seconds(60), size_t{256} << 20);
    EXPECT_TRUE(run.finished) << (run.overMemory ? "too much memory" : "did not end in time");
    EXPECT_EQ(run.code, 0);
    // Matches count only at a character boundary, also after one inside a character.
    struct {
        std::string hay, needle;
        bool found;
    } const cases[] = {
        {"\x81\x5C", "\x5C", false},
        {"\x81\x5C\x5C", "\x5C", true},
        {"\x81\x5C\x81\x5Cx", "\x5C\x81", false},
        {"\x81\x5C\x81\x5C\x5C\x81\x5C", "\x5C\x81\x5C", true},
        {"abc", "bc", true},
        {"", "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoldedContains(c.hay, c.needle), c.found) << c.hay << " / " << c.needle;
        std::string upper = c.hay;
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 0x20);
        EXPECT_EQ(AsciiCaseContains(upper, c.needle), c.found) << upper << " / " << c.needle;
    }
}

// The rewrite of a long log takes seconds, so it runs beside the window thread: the
// window goes on while it runs, and the viewer hears of the entry once it is on disk.
// Whoever must see the file as written (the viewer's load, the end of the program)
// waits for it.
TEST_F(LogWindowTest, TheRewriteRunsBesideTheWindowThread) {
    WriteFile(middle);
    TLogForm* f = Open();
    const std::thread::id windowThread = std::this_thread::get_id();
    std::atomic<bool> onWindowThread{false}, inRewrite{false}, release{false};
    SetFileReplaceHook([&](const std::string&) {
        if (std::this_thread::get_id() == windowThread) {
            onWindowThread = true;
            return true;
        }
        inRewrite = true;
        for (int i = 0; i < 20000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    });
    WriteLog(1, Sjis("相手C<PEERC>"), Sjis("自分<ME>"), Sjis("届いたばかり"));
    QCoreApplication::sendPostedEvents();  // the turn ends: the entry goes to the writer
    ASSERT_TRUE(WaitForCondition([&] { return inRewrite.load(); })) << "the rewrite never left the window thread";
    // Meanwhile the window thread serves its events, and nothing is on disk yet.
    bool served = false;
    QTimer::singleShot(0, f, [&served] { served = true; });
    EXPECT_TRUE(WaitForCondition([&served] { return served; }));
    EXPECT_EQ(LogFileBytes(), middle);
    EXPECT_EQ(f->Model->rowCount(), 1);
    // Waiting for the writer returns only once the entry is written and the viewer told.
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    FlushLog();
    releaser.join();
    EXPECT_FALSE(onWindowThread);
    const std::vector<TLogEntry> entries = ParseLog(LogFileBytes());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Message, Sjis("届いたばかり"));
    EXPECT_EQ(f->Model->rowCount(), 2);
    EXPECT_EQ(Cell(f, 0, 1), U8("相手C<PEERC>"));
}

TEST_F(LogWindowTest, AFailedSaveKeepsTheRowAndTheEntry) {
    WriteFile(top + middle + bottom);
    TLogForm* f = Open();
    // Makes the replacement of the log file fail, as a locked or write-protected file would.
    // Neither file nor row may change then.
    SetFileReplaceHook([](const std::string&) { return false; });
    DeleteRow(f, 1);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text,
              U8("ログを削除中にエラーが発生しました。ログファイルがロックされているか、書き込み禁止に"
                 "なっている可能性があります。\rログを削除することが出来ませんでした。"));
    EXPECT_EQ(boxes.boxes[1].icon, BoxIcon::Warning);
    EXPECT_EQ(LogFileBytes(), top + middle + bottom);
    ASSERT_EQ(f->Model->rowCount(), 3) << "the row of an entry still in the file stays";
    EXPECT_EQ(f->SelectedRow(), 1);
    EXPECT_EQ(f->mmLog->toPlainText(), U8("真ん中"));
    SetFileReplaceHook(nullptr);
    // Deleting again once the file can be saved takes the same entry.
    boxes.answers.push_back(BoxResult::Yes);
    // Row 1 is still selected after the failure, so the button is clicked without selecting again;
    // this shows that the row still leads to the right entry.
    QTest::mouseClick(f->btDelete, Qt::LeftButton);
    EXPECT_EQ(LogFileBytes(), top + bottom);
}

TEST_F(LogWindowTest, AnUnreadableLogShowsTheReadErrorBox) {
    std::filesystem::create_directory(LogPath());  // opens, but every read fails
    TLogForm* f = Open();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              U8("ログファイルの読み込みに失敗しました。ログファイルが手動で改変されたか、ファイルが壊"
                 "れている可能性があります。"));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(f->Model->rowCount(), 0);
    EXPECT_EQ(Status(f), U8("ログファイルが不正です。"));
}

// The message has to name the path and give the system's reason, here the text for ELOOP. It is an
// error box without a status text, whereas a log that opens but cannot be read gives a warning and
// a status.
TEST_F(LogWindowTest, ALogThatCannotBeOpenedIsReportedWithTheSystemText) {
    // A link to itself exists but never opens, for root too.
    std::filesystem::create_symlink(LogPath(), LogPath());
    TLogForm* f = Open();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Error);
    const QString text = boxes.boxes[0].text;
    EXPECT_TRUE(text.contains(QString::fromStdString(LogPath()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ELOOP)))) << text.toStdString();
    EXPECT_EQ(f->Model->rowCount(), 0);
    EXPECT_EQ(Status(f), QString()) << "no status text";
}

// Three rounds use one viewer: refused, failed and successful. The boxes add up: one for No, then
// question and warning make three, then question and confirmation make five.
TEST_F(LogWindowTest, DeleteAllAsksThenRemovesTheFile) {
    WriteFile(top + middle);
    TLogForm* f = Open();
    boxes.answers.push_back(BoxResult::No);
    QTest::mouseClick(f->btAllDelete, Qt::LeftButton);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              U8("保存されているログを全て消去します。\r一度消去したログを元に戻すことはできませんのでご"
                 "注意ください。\r\rログを全て消去してもよろしいですか？"));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Question);
    EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(f->Model->rowCount(), 2);

    // A file that cannot be removed: the warning, and the viewer unchanged.
    std::filesystem::remove(LogPath());
    std::filesystem::create_directory(LogPath());
    // A directory with something in it cannot be taken away by a plain remove, so this file makes
    // the deletion fail. The whole directory is cleared afterwards because WriteFile could not
    // open a file at that path.
    std::ofstream(LogPath() + "/keep") << "x";
    boxes.answers.push_back(BoxResult::Yes);
    QTest::mouseClick(f->btAllDelete, Qt::LeftButton);
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[2].text,
              U8("ログを削除することができませんでした。\rログファイルが存在する場合は、読み込み専用に"
                 "なっていないか、ロックされていないかを確認してください。"));
    EXPECT_EQ(boxes.boxes[2].icon, BoxIcon::Warning);
    EXPECT_EQ(f->Model->rowCount(), 2);
    std::filesystem::remove_all(LogPath());

    WriteFile(top + middle);
    boxes.answers.push_back(BoxResult::Yes);
    QTest::mouseClick(f->btAllDelete, Qt::LeftButton);
    ASSERT_EQ(boxes.boxes.size(), 5u);
    EXPECT_EQ(boxes.boxes[4].text, U8("ログを全て削除しました。"));
    EXPECT_EQ(boxes.boxes[4].icon, BoxIcon::Information);
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
    EXPECT_EQ(f->Model->rowCount(), 0);
    EXPECT_EQ(f->mmLog->toPlainText(), QString());
    EXPECT_FALSE(f->btAllDelete->isEnabled());
    EXPECT_TRUE(IsCountStatus(Status(f), kNoLog));
}

TEST_F(LogWindowTest, SearchFoldsWidthsAndCaseAndDeletesTheRightEntry) {
    const std::string e0 = Entry(1, "ｶﾀｶﾅさん<PC1>", "半角の名前");
    const std::string e1 = Entry(1, "相手<PC2>", "ＡＢＣの件");
    const std::string e2 = Entry(0, "自分<ME>", "議事録はabcに");
    const std::string e3 = Entry(1, "カタカナさん<PC3>", "ｶﾞｯｺｳ");
    const std::string e4 = Entry(1, "相手<PC4>", "関係なし");
    WriteFile(e0 + e1 + e2 + e3 + e4);
    TLogForm* f = Open();
    ASSERT_EQ(f->Model->rowCount(), 5);

    QTest::keyClick(f, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(f->edSearch->hasFocus()) << "Ctrl+F goes to the search field";
    struct {
        const char* typed;
        std::vector<QString> senders;
    } const cases[] = {
        {"abc", {U8("相手<PC2>"), U8("自分<ME>")}},
        {"ＡＢＣ", {U8("相手<PC2>"), U8("自分<ME>")}},
        {"ｶﾀｶﾅ", {U8("ｶﾀｶﾅさん<PC1>"), U8("カタカナさん<PC3>")}},
        {"カタカナ", {U8("ｶﾀｶﾅさん<PC1>"), U8("カタカナさん<PC3>")}},
        {"ガッコウ", {U8("カタカナさん<PC3>")}},
        {"pc4", {U8("相手<PC4>")}},
        {"自分<me>",
         {U8("ｶﾀｶﾅさん<PC1>"), U8("相手<PC2>"), U8("自分<ME>"), U8("カタカナさん<PC3>"), U8("相手<PC4>")}},
        {"どこにもない", {}},
        // The second bytes of カ and ナ are "J" and "i": no match inside a character.
        {"j", {}},
        {"i", {}},
        {"\U0001F600", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        f->edSearch->clear();
        // A character outside the BMP comes as one input, not as two half key presses.
        if (U8(c.typed).size() == 2 && U8(c.typed)[0].isHighSurrogate())
            f->edSearch->insert(U8(c.typed));
        else
            TypeText(f->edSearch, U8(c.typed));
        ASSERT_EQ(f->edSearch->text(), U8(c.typed));
        std::vector<QString> got;
        for (int r = 0; r < f->Model->rowCount(); ++r) got.push_back(Cell(f, r, 1));
        EXPECT_EQ(got, c.senders);
        EXPECT_TRUE(
            IsCountStatus(Status(f), U8("5件のログ中") + QString::number(c.senders.size()) + U8("件が一致（")))
            << Status(f).toStdString();
    }

    // Under a filter the top match is selected, and deleting it takes its entry of the file.
    f->edSearch->clear();
    TypeText(f->edSearch, U8("abc"));
    ASSERT_EQ(f->SelectedRow(), 0);
    EXPECT_EQ(f->mmLog->toPlainText(), U8("ＡＢＣの件"));
    f->lvLog->selectRow(1);
    boxes.answers.push_back(BoxResult::Yes);
    QTest::mouseClick(f->btDelete, Qt::LeftButton);
    EXPECT_EQ(LogFileBytes(), e0 + e1 + e3 + e4);
    ASSERT_EQ(f->Model->rowCount(), 1);
    EXPECT_TRUE(IsCountStatus(Status(f), U8("4件のログ中1件が一致（")));
    // A live arrival that matches shows on top; one that does not only counts.
    WriteLog(1, Sjis("誰か<PC9>"), Sjis("自分<ME>"), Sjis("ABCです"));
    EndTurn();  // the turn ends: the entry is written
    WriteLog(1, Sjis("誰か<PC9>"), Sjis("自分<ME>"), Sjis("別件"));
    EndTurn();  // the turn ends: the entry is written
    ASSERT_EQ(f->Model->rowCount(), 2);
    EXPECT_EQ(f->Model->Message(0), Sjis("ABCです"));
    EXPECT_TRUE(IsCountStatus(Status(f), U8("6件のログ中2件が一致（")));
    f->lvLog->selectRow(1);
    boxes.answers.push_back(BoxResult::Yes);
    QTest::mouseClick(f->btDelete, Qt::LeftButton);
    const std::string after = LogFileBytes();
    EXPECT_EQ(after.find(Sjis("ＡＢＣの件")), std::string::npos);
    EXPECT_NE(after.find(Sjis("別件")), std::string::npos);
    EXPECT_NE(after.find(Sjis("ABCです")), std::string::npos);
    // Clearing the search shows every row again.
    f->edSearch->clear();
    EXPECT_EQ(f->Model->rowCount(), 5);
    EXPECT_TRUE(IsCountStatus(Status(f), U8("5件のログ（")));
}

// Stands in for Qt's animation driver while it is installed: it runs exactly while some
// animation of the program runs (a fade of a clear button is one), and never ticks.
class AnimationWatch : public QAnimationDriver {
public:
    AnimationWatch() { install(); }
    ~AnimationWatch() override { uninstall(); }
};

// The search field's clear button: shown while the field holds text, with the style's icon
// and a name, and clearing runs the search again. Neither typing nor clearing animates it.
TEST_F(LogWindowTest, TheSearchClearButtonClearsWithoutWakingTheProgramAfterwards) {
    WriteFile(top + middle + bottom);
    TLogForm* f = Open();
    ASSERT_EQ(f->Model->rowCount(), 3);
    f->edSearch->setFocus();

    QToolButton* clear = nullptr;
    for (QToolButton* b : f->edSearch->findChildren<QToolButton*>())
        if (b->defaultAction() == f->acClearSearch) clear = b;
    ASSERT_NE(clear, nullptr) << "the clear button is a button of the field";
    EXPECT_FALSE(clear->isVisible()) << "nothing to clear yet";
    QLineEdit reference;
    reference.setClearButtonEnabled(true);
    const QList<QAction*> builtIn = reference.findChildren<QAction*>();
    ASSERT_EQ(builtIn.size(), 1);
    EXPECT_EQ(clear->icon().pixmap(16).toImage(), builtIn[0]->icon().pixmap(16).toImage())
        << "the icon the style gives the field's own clear button";
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(clear);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), U8("検索語を消去"));

    // Whatever the action started has started once its posted events are handled: a fade
    // would be running then, for 160 ms with a frame every 16 ms.
    AnimationWatch animations;
    const auto animatesAfter = [&](const std::function<void()>& action) {
        action();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return animations.isRunning();
    };
    EXPECT_FALSE(animatesAfter([&] { QTest::keyClick(f->edSearch, Qt::Key_Q); })) << "typing fades nothing in";
    EXPECT_TRUE(clear->isVisible());
    ASSERT_EQ(f->Model->rowCount(), 0);
    EXPECT_TRUE(IsCountStatus(Status(f), U8("3件のログ中0件が一致（")));

    EXPECT_FALSE(animatesAfter([&] { QTest::mouseClick(clear, Qt::LeftButton); })) << "clearing fades nothing out";
    EXPECT_EQ(f->edSearch->text(), QString());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(f->Model->rowCount(), 3) << "clearing runs the search again";
    EXPECT_TRUE(IsCountStatus(Status(f), U8("3件のログ（")));
    EXPECT_EQ(f->SelectedRow(), 0);
}

// Sizes are read when the viewer opens and written back when it closes. Here "Spliter" is the
// height of the upper pane, the list, while the input windows store their lower pane under that
// key.
TEST_F(LogWindowTest, LayoutIsKeptInTheLogWindowSection) {
    {
        IniFile ini(IniPath());
        ini.WriteInteger("LogWindow", "Left", 40);
        ini.WriteInteger("LogWindow", "Top", 30);
        ini.WriteInteger("LogWindow", "Width", 500);
        ini.WriteInteger("LogWindow", "Height", 420);
        ini.WriteInteger("LogWindow", "Spliter", 150);
        for (int c = 0; c < 4; ++c) ini.WriteInteger("LogWindow", "Columns" + std::to_string(c), 70 + c);
    }
    WriteFile(top);
    TLogForm* f = Open();
    EXPECT_EQ(f->geometry().size(), QSize(500, 420));
    EXPECT_EQ(f->lvLog->height(), 150);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(f->lvLog->columnWidth(c), 70 + c);
    f->lvLog->setColumnWidth(3, 123);
    // Sets the list to 120 and gives the memo the rest, so the sum stays unchanged. The window
    // then grows by 10 pixels in height, and since 120 is still expected in the file, the memo has
    // to take up the growth.
    f->Spliter->setSizes({120, f->Spliter->sizes().value(0) + f->Spliter->sizes().value(1) - 120});
    f->resize(510, 430);
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(LogForm, nullptr);
    // Read only after the viewer is destroyed, when its values have been written. Column 3 was
    // changed to 123; column 0 was not touched and must come back as 70.
    const IniFile ini(IniPath());
    EXPECT_EQ(ini.ReadInteger("LogWindow", "Width", 0), 510);
    EXPECT_EQ(ini.ReadInteger("LogWindow", "Height", 0), 430);
    EXPECT_EQ(ini.ReadInteger("LogWindow", "Spliter", 0), 120);
    EXPECT_EQ(ini.ReadInteger("LogWindow", "Columns3", 0), 123);
    EXPECT_EQ(ini.ReadInteger("LogWindow", "Columns0", 0), 70);
}

}  // namespace
}  // namespace tw::test
