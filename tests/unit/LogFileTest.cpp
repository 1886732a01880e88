#include "core/LogFile.h"
#include "network/WireFormat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Cp932.h"
#include "tests/support/Bounded.h"
#include "tests/unit/TempDir.h"

namespace tw {
namespace {

using test::BoundedRun;
using test::RunBounded;

// The literals in this source are UTF-8 while the log holds CP932, so an unconverted Japanese
// literal would never match the file's bytes.
std::string J(const char* utf8) {
    return cp932::FromUtf8(utf8);
}

// An entry ends with the message's CR LF, these 80 dashes and a CR LF, 84 bytes together. Cutting
// 84 bytes off an entry, as the reader's cases do, therefore leaves a message whose last line has
// no line end.
const std::string kSep(80, '-');

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at each position and the
// loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

LocalTime At(int hour, int minute, int second = 0) {
    return LocalTime{2026, 1, 5, 1, hour, minute, second, 0};
}

class LogFileTest : public test::TempDirTest {
protected:
    // An ASSERT that fails leaves the test body at once, before its own reset of the hook.
    // Clearing it here keeps a refusing hook, or one that refers to a local variable, from
    // reaching the next test.
    void TearDown() override {
        SetFileReplaceHook(nullptr);
        TempDirTest::TearDown();
    }
    std::string log() const { return Path(kLogFileName); }

    // Kind 0 gives the header of a sent message and kind 1 that of a received one.
    TLogWriteResult Write(uint8_t kind, const std::string& message, const LocalTime& t = At(9, 3, 7)) {
        return WriteLog(log(), kind, "Taro<PC01>", "Jiro<PC02>", message, t, am, pm);
    }
    // The order of the file is kept, so element 0 is the newest entry. A bad status is reported
    // but does not stop the calling test, hence the size checks in the callers.
    std::vector<TLogEntry> ReadBack() {
        TLogReadResult r = ReadLog(log());
        EXPECT_EQ(r.Status, TLogReadStatus::Loaded);
        std::vector<TLogEntry> entries;
        for (size_t i = 0; i < r.Index.Entries.size(); ++i) entries.push_back(r.Index.Entry(i));
        return entries;
    }
    // A complete entry with a one-line message, as the writer makes it.
    std::string Entry(const std::string& message) const { return BuildLogEntry(1, "A<a>", "B<b>", "date", message); }

    std::string am = J("午前"), pm = J("午後");
};

// Hours 0 and 12 both print as 12 and differ only in the mark. The hour has no leading zero, but
// minutes and seconds have two digits and the year four: 13:05:09 becomes 1時05分09秒 and the year
// 998 becomes 0998.
TEST_F(LogFileTest, DateTextUsesTheTwelveHourClock) {
    struct {
        LocalTime t;
        const char* expected;
    } const cases[] = {
        {At(0, 30), "2026年01月05日 午前 12時30分00秒"},
        {At(12, 30), "2026年01月05日 午後 12時30分00秒"},
        {At(13, 5, 9), "2026年01月05日 午後 1時05分09秒"},
        {At(11, 59, 59), "2026年01月05日 午前 11時59分59秒"},
        {LocalTime{998, 12, 31, 0, 23, 0, 0, 0}, "0998年12月31日 午後 11時00分00秒"},
    };
    for (const auto& c : cases) EXPECT_EQ(wire::FormatRecvTime(c.t, am, pm), J(c.expected));
    EXPECT_EQ(wire::FormatRecvTime(At(1, 2), "AM", "PM"), J("2026年01月05日 AM 1時02分00秒"));
}

// The ten lines are the header, an empty line, date, sender, receiver, another empty line, the
// three message lines and the separator. The message therefore starts at line seven, which the
// reader relies on.
TEST_F(LogFileTest, ThreeLineMessageMakesATenLineEntryAndTheNextGoesOnTop) {
    const TLogWriteResult first = Write(0, "one\r\ntwo\r\nthree");
    ASSERT_TRUE(first.Ok) << first.Error;
    EXPECT_EQ(first.Date, J("2026年01月05日 午前 9時03分07秒"));
    const std::string firstEntry = J("【メッセージ送信】") + "\r\n\r\n" + J("≪日時≫ ") + first.Date + "\r\n" +
                                   J("≪送信者≫ ") + "Taro<PC01>\r\n" + J("≪受信者≫ ") + "Jiro<PC02>\r\n\r\n" +
                                   "one\r\ntwo\r\nthree\r\n" + kSep + "\r\n";
    EXPECT_EQ(Slurp(log()), firstEntry);
    // The log holds private messages, so a newly made one is open to its owner alone.
    EXPECT_EQ(Mode(log()), 0600u);

    // An empty message still takes a line of its own. That is why three line ends follow the
    // receiver in the expected text: the receiver's own, the empty line and the empty message.
    ASSERT_TRUE(Write(1, "", At(13, 5)).Ok);
    const std::string secondEntry = J("【メッセージ受信】") + "\r\n\r\n" + J("≪日時≫ ") +
                                    J("2026年01月05日 午後 1時05分00秒") + "\r\n" + J("≪送信者≫ ") +
                                    "Taro<PC01>\r\n" + J("≪受信者≫ ") + "Jiro<PC02>\r\n\r\n\r\n" + kSep + "\r\n";
    EXPECT_EQ(Slurp(log()), secondEntry + firstEntry);

    const std::vector<TLogEntry> entries = ReadBack();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Kind, 1);
    EXPECT_EQ(entries[0].Message, "");
    EXPECT_EQ(entries[0].Date, J("2026年01月05日 午後 1時05分00秒"));
    EXPECT_EQ(entries[1].Kind, 0);
    EXPECT_EQ(entries[1].Sender, "Taro<PC01>");
    EXPECT_EQ(entries[1].Receiver, "Jiro<PC02>");
    EXPECT_EQ(entries[1].Message, "one\r\ntwo\r\nthree");
}

// The reader splits the message into lines and joins them with CR LF, so lone line ends do not
// survive the round trip. A break at the end does, because the writer adds its own CR LF behind it
// and leaves one more empty line to join. A leading empty line is lost.
TEST_F(LogFileTest, MessagesReadBackByTheLineRules) {
    struct {
        const char* written;
        const char* read;
    } const cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"ends with a break\r\n", "ends with a break\r\n"},
        {"\r\nleading empty line", "leading empty line"},
        {"a\r\n\r\nb", "a\r\n\r\nb"},
        {"lone\nLF ends a line", "lone\r\nLF ends a line"},
        {"lone\rCR ends a line", "lone\r\nCR ends a line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        // Without this the entry of the case before would still lie below the new one and the
        // count would be two.
        std::filesystem::remove(log());
        ASSERT_TRUE(Write(0, c.written).Ok);
        const std::vector<TLogEntry> entries = ReadBack();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].Message, c.read);
    }
}

// A message line that reads as the separator, or a header field with a line break,
// would let a peer end the entry early and make the reader list an entry that nobody
// wrote. Each entry written is read back as one entry with its own texts.
TEST_F(LogFileTest, NoTextOfAnEntryCanForgeAnotherEntry) {
    const std::string forged = J("【メッセージ送信】") + "\r\n\r\n" + J("≪日時≫ 2026年01月05日 午前 9時00分00秒") +
                               "\r\n" + J("≪送信者≫ 自分<ME>") + "\r\n" + J("≪受信者≫ 部長<PC-C>") + "\r\n\r\n" +
                               J("本日付で退職します。");
    struct {
        const char* name;
        std::string sender, message;
        std::string readSender, readMessage;
    } const cases[] = {
        {"separator and a header block in the body", "A<a>", "hi\r\n" + kSep + "\r\n" + forged, "A<a>",
         "hi\r\n" + kSep + "\r\n" + forged},
        {"separator after a lone LF", "A<a>", "hi\n" + kSep + "\n" + forged, "A<a>",
         "hi\r\n" + kSep + "\r\n" + forged},
        {"separator after a lone CR, at the end", "A<a>", "x\r" + kSep, "A<a>", "x\r\n" + kSep},
        {"separator alone", "A<a>", kSep, "A<a>", kSep},
        {"separator after spaces stays as written", "A<a>", " " + kSep + "\r\n   " + kSep, "A<a>",
         " " + kSep + "\r\n   " + kSep},
        {"near separators are not touched", "A<a>", kSep + "-\r\n" + kSep.substr(1) + "\r\n" + kSep + " ", "A<a>",
         kSep + "-\r\n" + kSep.substr(1) + "\r\n" + kSep + " "},
        {"line breaks in the sender", "X\r\n" + kSep + "\r\n" + forged, "m",
         "X^M^J" + kSep + "^M^J" + ReplaceAll(forged, "\r\n", "^M^J"), "m"},
        {"lone LF in the sender", "X\ny", "m", "X^Jy", "m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log());
        ASSERT_TRUE(WriteLog(log(), 1, c.sender, "B<b>", c.message, At(9, 3, 7), am, pm).Ok);
        ASSERT_TRUE(WriteLog(log(), 0, "C<c>", "D<d>", "next", At(9, 3, 8), am, pm).Ok);
        const std::vector<TLogEntry> entries = ReadBack();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].Message, "next");
        EXPECT_EQ(entries[1].Sender, c.readSender);
        EXPECT_EQ(entries[1].Receiver, "B<b>");
        EXPECT_EQ(entries[1].Message, c.readMessage);
        // The deletions count the same entries: removing the older one leaves the newer.
        const std::string newer = Slurp(log()).substr(0, Slurp(log()).find(kSep + "\r\n") + kSep.size() + 2);
        ASSERT_EQ(DeleteLogEntry(log(), 1).Status, TLogDeleteStatus::Deleted);
        EXPECT_EQ(Slurp(log()), newer);
    }
}

// One control byte of a received message (0x1A ends a file for many readers, NUL a
// string) must not hide what follows it: such bytes are stored as caret forms, and the
// reader ends a file only at 0x1A bytes that end it.
TEST_F(LogFileTest, ControlBytesHideNothing) {
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Write(1, "older " + std::to_string(i)).Ok);
    const char raw[] =
        "hello\x1A"
        "world\x00!\x07\x1B[1m\tend";
    ASSERT_TRUE(Write(1, std::string(raw, sizeof raw - 1)).Ok);
    const std::string bytes = Slurp(log());
    EXPECT_EQ(bytes.find('\x1A'), std::string::npos);
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    const std::vector<TLogEntry> entries = ReadBack();
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries[0].Message, "hello^Zworld^@!^G^[[1m\tend");
    EXPECT_EQ(entries[10].Message, "older 0");
}

TEST_F(LogFileTest, ReaderFollowsFixedPositionsAndTheFileEnd) {
    const std::string sentMark = J("送");
    struct {
        const char* name;
        std::string bytes;
        std::vector<TLogEntry> expected;
    } const cases[] = {
        {"empty file", "", {}},
        {"header decides by bytes 13 and 14 only",
         J("【ほげほげほ送】") + "\r\nx\r\n" + J("＃日時＃ ") + "D\r\n0123456789AS\r\n0123456789AR\r\nx\r\nM\r\n" +
             kSep + "\r\n" + J("【メッセージ送") + "\r\n",
         {{0, "S", "R", "D", "M"}, {0, "", "", "", ""}}},
        {"short lines give empty fields",
         "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\nmsg\r\n" + kSep + "\r\n",
         {{1, "", "", "", "msg"}}},
        {"CR alone ends a line, CR LF is one line end",
         "h\rx\r" + std::string(9, 'P') + "D\r\n" + std::string(11, 'P') + "S\r" + std::string(11, 'P') +
             "R\r\r1\r2\r\n" + kSep + "\r",
         {{1, "S", "R", "D", "1\r\n2"}}},
        {"0x1A bytes at the end end the file", Entry("kept") + "\x1A\x1A", {{1, "A<a>", "B<b>", "date", "kept"}}},
        // As an older writer stored a received byte: what follows it stays readable.
        {"a 0x1A inside hides nothing",
         ReplaceAll(Entry("one#"), "#", "\x1A") + Entry("two") + "\x1A",
         {{1, "A<a>", "B<b>", "date", "one\x1A"}, {1, "A<a>", "B<b>", "date", "two"}}},
        {"an entry without separator keeps every line",
         Entry("one") + "h\r\n\r\nd\r\ns\r\nr\r\n\r\nline1\r\nline2\r\n",
         {{1, "A<a>", "B<b>", "date", "one"}, {1, "", "", "", "line1\r\nline2"}}},
        {"a last line without any line end is kept",
         Entry("one") + Entry("two").substr(0, Entry("two").size() - 84),
         {{1, "A<a>", "B<b>", "date", "one"}, {1, "A<a>", "B<b>", "date", "two"}}},
        {"LF line ends show every entry and line",
         J("【メッセージ送信】") + "\n\n" + J("≪日時≫ ") + "D1\n" + J("≪送信者≫ ") + "S1\n" + J("≪受信者≫ ") +
             "R1\n\na\nb\n" + kSep + "\n" + J("【メッセージ受信】") + "\n\n" + J("≪日時≫ ") + "D2\n" +
             J("≪送信者≫ ") + "S2\n" + J("≪受信者≫ ") + "R2\n\nc\n" + kSep + "\n",
         {{0, "S1", "R1", "D1", "a\r\nb"}, {1, "S2", "R2", "D2", "c"}}},
        {"lone CR line ends and no last separator",
         ReplaceAll(Entry("one\r\n2").substr(0, Entry("one\r\n2").size() - 84), "\r\n", "\r"),
         {{1, "A<a>", "B<b>", "date", "one\r\n2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TLogEntry> got = ParseLog(c.bytes);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Kind, c.expected[i].Kind) << i;
            EXPECT_EQ(got[i].Sender, c.expected[i].Sender) << i;
            EXPECT_EQ(got[i].Receiver, c.expected[i].Receiver) << i;
            EXPECT_EQ(got[i].Date, c.expected[i].Date) << i;
            EXPECT_EQ(got[i].Message, c.expected[i].Message) << i;
        }
        // The file reader gives the same as the memory reader.
        Spit(log(), c.bytes);
        const TLogReadResult fromFile = ReadLog(log());
        EXPECT_EQ(fromFile.Status, TLogReadStatus::Loaded);
        EXPECT_EQ(fromFile.Index.Entries.size(), c.expected.size());
    }
}

TEST_F(LogFileTest, ReadStatusForMissingAndUnreadableFiles) {
    // A log that does not exist yet has a status of its own and is not counted as a read error.
    EXPECT_EQ(ReadLog(log()).Status, TLogReadStatus::NoFile);
    std::filesystem::create_directory(log());  // opens, but every read fails
    const TLogReadResult r = ReadLog(log());
    EXPECT_EQ(r.Status, TLogReadStatus::ReadError);
    EXPECT_TRUE(r.Index.Entries.empty());
    EXPECT_FALSE(r.Error.empty());
}

TEST_F(LogFileTest, RewriteTurnsOldLoneLineEndsIntoCrLf) {
    const std::string old = "h\rx\ny\r\nlast line without end";
    Spit(log(), old);
    const TLogWriteResult r = Write(1, "new\rmessage\n");
    ASSERT_TRUE(r.Ok) << r.Error;
    const std::string newEntry = BuildLogEntry(1, "Taro<PC01>", "Jiro<PC02>", r.Date, "new\rmessage\n");
    EXPECT_EQ(Slurp(log()), newEntry + "h\r\nx\r\ny\r\nlast line without end\r\n");
    EXPECT_NE(newEntry.find("new\rmessage\n\r\n"), std::string::npos) << "the new message is written unchanged";

    // 0x1A in old content: inside it becomes "^Z" (also across a CR LF), at the end it goes.
    Spit(log(),
         "a\x1A\x1A"
         "b\r\x1A\nc\r\n\x1A\x1A");
    const TLogWriteResult again = Write(1, "m");
    ASSERT_TRUE(again.Ok) << again.Error;
    EXPECT_EQ(Slurp(log()), BuildLogEntry(1, "Taro<PC01>", "Jiro<PC02>", again.Date, "m") + "a^Z^Zb\r\n^Z\r\nc\r\n");
}

// The old content is copied in blocks of 1 MiB; a CR LF split between two blocks is one
// line end, a lone CR at a block's end is one line end too.
TEST_F(LogFileTest, RewriteOfALargeLogKeepsLineEndsAcrossBlocks) {
    // With 1048575 letters in front, the CR is the last byte of the first block. The next block
    // then starts with LF in one text and with b in the other, so the copier has to remember the
    // CR from one block to the next.
    const size_t block = 1 << 20;
    std::string crlf(block - 1, 'a');
    crlf += "\r\nb\r\n";
    std::string loneCr(block - 1, 'a');
    loneCr += "\rb\r\n";
    for (const std::string* old : {&crlf, &loneCr}) {
        Spit(log(), *old);
        const TLogWriteResult r = Write(0, "m");
        ASSERT_TRUE(r.Ok) << r.Error;
        const std::string newEntry = BuildLogEntry(0, "Taro<PC01>", "Jiro<PC02>", r.Date, "m");
        const std::string got = Slurp(log());
        // Both texts must come out alike: block - 1 letters and the five bytes CR LF b CR LF,
        // which is block + 4. The text with the lone CR was one byte shorter and gains its LF.
        EXPECT_EQ(got.size(), newEntry.size() + block + 4);
        EXPECT_EQ(got.substr(0, newEntry.size() + block - 1), newEntry + std::string(block - 1, 'a'));
        EXPECT_EQ(got.substr(newEntry.size() + block - 1), "\r\nb\r\n");
    }
}

// Entries written together in one rewrite give the bytes that writing them one at a
// time gives: the newest as it is, the earlier ones and the old content with their lone
// line ends made CR LF.
TEST_F(LogFileTest, EntriesWrittenTogetherGiveTheBytesOfOneByOne) {
    // The batch is ordered from oldest to newest, so the last element ends up on top of the file.
    // Messages with lone line ends stand both first and last, because only the last may keep them.
    const std::vector<TLogNewEntry> entries = {
        {0, "Taro<PC01>", "Jiro<PC02>", "first\rlone cr", At(9, 0, 1)},
        {1, "Jiro<PC02>", "Taro<PC01>", "", At(12, 0, 2)},
        {1, "Hana<PC03>", "Taro<PC01>", "ends with a line break\r\n", At(13, 5, 3)},
        {0, "Taro<PC01>", J("<複数ユーザ>"), J("最後\nlone lf\r"), At(23, 59, 59)},
    };
    struct {
        const char* name;
        bool exists;
        std::string old;
    } const cases[] = {
        {"no file", false, ""},
        {"empty file", true, ""},
        {"old entries", true, Entry("old") + Entry("older")},
        {"lone line ends, no last line end", true, "h\rx\ny\r\nlast line without end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A batch of one must also match a plain single write, in which nothing but the old
        // content is evened out.
        for (size_t count : {size_t{1}, entries.size()}) {
            const std::vector<TLogNewEntry> batch(entries.begin(), entries.begin() + static_cast<long>(count));
            std::remove(log().c_str());
            if (c.exists) Spit(log(), c.old);
            // Writing one at a time evens out the earlier messages as a side effect, since each is
            // old content for the next write. The batch has to produce the same in a single pass.
            for (const TLogNewEntry& e : batch)
                ASSERT_TRUE(WriteLog(log(), e.Kind, e.Sender, e.Receiver, e.Message, e.Time, am, pm).Ok);
            const std::string oneByOne = Slurp(log());

            std::remove(log().c_str());
            if (c.exists) Spit(log(), c.old);
            int rewrites = 0;
            // The hook counts replacements and lets them go ahead, as the incremented counter is
            // above zero.
            SetFileReplaceHook([&rewrites](const std::string&) { return ++rewrites > 0; });
            const TLogBatchResult r = WriteLogEntries(log(), batch, am, pm);
            // The hook refers to the local counter, so it has to go before the counter does.
            SetFileReplaceHook(nullptr);
            ASSERT_TRUE(r.Ok) << r.Error;
            EXPECT_EQ(rewrites, 1);
            EXPECT_EQ(Slurp(log()), oneByOne);
            // The dates come back one for each entry in the order of the batch, so the last
            // belongs to the newest.
            ASSERT_EQ(r.Dates.size(), count);
            EXPECT_EQ(r.Dates.back(), wire::FormatRecvTime(batch.back().Time, am, pm));
        }
    }
    // The reader finds them newest first.
    const std::vector<TLogEntry> read = ReadBack();
    // The file is the one left by the last case. Its old lines, which hold no separator, read as
    // one more entry below the four, so the count is at least four and not exactly four.
    ASSERT_GE(read.size(), 4u);
    EXPECT_EQ(read[0].Message, J("最後\r\nlone lf\r\n"));  // a lone LF ends a line too
    EXPECT_EQ(read[3].Sender, "Taro<PC01>");
    EXPECT_EQ(read[3].Kind, 0);

    // A refused rewrite writes none of them.
    const std::string before = Slurp(log());
    SetFileReplaceHook([](const std::string&) { return false; });
    const TLogBatchResult refused = WriteLogEntries(log(), entries, am, pm);
    EXPECT_FALSE(refused.Ok);
    EXPECT_NE(refused.Error.find(kLogFileName), std::string::npos) << refused.Error;
    EXPECT_EQ(Slurp(log()), before);
}

// Something other than a file in the log's place is refused at once by the writer and
// the reader, never waited on or read without end, and stays as it was.
TEST_F(LogFileTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
    // Each function puts one kind of object in the log's place and tells whether that worked.
    const struct {
        const char* name;
        std::function<bool(const std::string&)> make;
    } cases[] = {
        // A device that reads empty: taking it for a log would replace the link.
        {"link to /dev/null", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; }},
        {"directory", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }},
        // A FIFO nobody writes to: a blocking open would wait for a writer for ever.
        {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(log()));
        // lstat looks at the link itself. stat would follow it to /dev/null and could not show
        // that the link is still there.
        struct stat before {};
        ASSERT_EQ(lstat(log().c_str(), &before), 0);

        const TLogWriteResult w = Write(1, "refused");
        EXPECT_FALSE(w.Ok);
        EXPECT_NE(w.Error.find(kLogFileName), std::string::npos) << w.Error;
        EXPECT_NE(w.Error.find("not a regular file"), std::string::npos) << w.Error;
        // The viewer's read is refused too (a directory opens and fails to read).
        const TLogReadResult r = ReadLog(log());
        EXPECT_EQ(r.Status,
                  std::string(c.name) == "directory" ? TLogReadStatus::ReadError : TLogReadStatus::OpenFailed);
        EXPECT_FALSE(r.Error.empty());

        struct stat after {};
        ASSERT_EQ(lstat(log().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "left in place";
        EXPECT_EQ(Names(), std::vector<std::string>{kLogFileName}) << "no temporary file left behind";
        // This removes the link and not its target, and frees the name for the next case.
        std::filesystem::remove(log());
    }
}

TEST_F(LogFileTest, FailedWritesLeaveTheOldFileAsItWas) {
    ASSERT_TRUE(Write(0, "first").Ok);
    const std::string before = Slurp(log());

    // Returning false makes the replacement fail when the new content has already been prepared,
    // so this also checks that the temporary file is cleared away.
    SetFileReplaceHook([](const std::string&) { return false; });
    const TLogWriteResult interrupted = Write(1, "lost");
    EXPECT_FALSE(interrupted.Ok);
    EXPECT_NE(interrupted.Error.find(kLogFileName), std::string::npos) << interrupted.Error;
    EXPECT_EQ(Slurp(log()), before);
    EXPECT_EQ(Names(), std::vector<std::string>{kLogFileName}) << "no temporary file left behind";
    SetFileReplaceHook(nullptr);

    // A directory that cannot exist because its parent is a file stops root too.
    Spit(Path("file"), "x");
    const TLogWriteResult noDir = WriteLog(Path("file") + "/" + kLogFileName, 0, "a", "b", "m", At(1, 0), am, pm);
    EXPECT_FALSE(noDir.Ok);
    EXPECT_FALSE(noDir.Error.empty());

    // The skip leaves the function, so the checks that hold for root too have to stand above it.
    if (IsRoot()) GTEST_SKIP() << "permission bits do not stop root";
    // Replacing a file by renaming needs write permission on the folder, not on the file. The
    // writer must therefore respect the read-only bit of the log on its own account.
    chmod(log().c_str(), 0444);
    EXPECT_FALSE(Write(1, "refused").Ok);
    EXPECT_EQ(Slurp(log()), before);
    chmod(log().c_str(), 0600);
    // Now the file is writable but its folder is not, so no temporary file can be created next to
    // it.
    chmod(dir_.c_str(), 0500);
    EXPECT_FALSE(Write(1, "refused").Ok);
    EXPECT_EQ(Slurp(log()), before);
}

// Entries are numbered from 0 at the top of the file, so 1 is the middle one. The numbers move up
// after a deletion, which is why deleting 0 twice afterwards removes the top and then the bottom
// entry.
TEST_F(LogFileTest, DeletingOneEntryKeepsTheOthersByteForByte) {
    const std::string top = Entry("top"), middle = Entry("middle\r\ntwo lines"), bottom = Entry("bottom");
    Spit(log(), top + middle + bottom);
    const TLogDeleteResult r = DeleteLogEntry(log(), 1);
    EXPECT_EQ(r.Status, TLogDeleteStatus::Deleted) << r.Error;
    EXPECT_EQ(Slurp(log()), top + bottom);

    EXPECT_EQ(DeleteLogEntry(log(), 0).Status, TLogDeleteStatus::Deleted);
    EXPECT_EQ(Slurp(log()), bottom);
    EXPECT_EQ(DeleteLogEntry(log(), 0).Status, TLogDeleteStatus::Deleted);
    // Deleting the last single entry leaves a log that still loads, whereas deleting the whole log
    // removes the file.
    EXPECT_TRUE(std::filesystem::exists(log()));
    EXPECT_EQ(Slurp(log()), "") << "the last entry leaves an empty file";
    EXPECT_EQ(ReadLog(log()).Status, TLogReadStatus::Loaded);
}

TEST_F(LogFileTest, DeletingWhatTheFileDoesNotHoldChangesNothing) {
    EXPECT_EQ(DeleteLogEntry(log(), 0).Status, TLogDeleteStatus::NoFile);
    // Lone line ends stay as they are when nothing is deleted.
    const std::string two = Entry("one") + Entry("two\ralone");
    Spit(log(), two);
    // Two entries have the numbers 0 and 1, so 2 is the first number out of range.
    for (size_t k : {2u, 3u, 50u}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(DeleteLogEntry(log(), k).Status, TLogDeleteStatus::NoSuchEntry);
        EXPECT_EQ(Slurp(log()), two);
    }
    // An entry without its separator at the end is deleted up to the end of the file.
    Spit(log(), Entry("one") + "cut\r\noff");
    EXPECT_EQ(DeleteLogEntry(log(), 1).Status, TLogDeleteStatus::Deleted);
    EXPECT_EQ(Slurp(log()), Entry("one"));
}

// The viewer names the entry it read; another writer may have changed the file since.
// Only the entry at that place with those lines (line ends aside) is removed.
TEST_F(LogFileTest, DeletingChecksTheEntryAtItsPlace) {
    const std::string aaa = Entry("AAA"), bbb = Entry("BBB"), ccc = Entry("CCC");
    struct {
        const char* name;
        std::string file;
        size_t index;
        std::string expected;
        TLogDeleteStatus status;
        std::string after;
    } const cases[] = {
        {"unchanged", bbb + ccc, 0, bbb, TLogDeleteStatus::Deleted, ccc},
        {"another entry was put on top", aaa + bbb + ccc, 0, bbb, TLogDeleteStatus::Changed, aaa + bbb + ccc},
        {"one byte differs", Entry("BBb") + ccc, 0, bbb, TLogDeleteStatus::Changed, Entry("BBb") + ccc},
        {"the entry grew a line", Entry("BBB\r\nmore") + ccc, 0, bbb, TLogDeleteStatus::Changed,
         Entry("BBB\r\nmore") + ccc},
        {"the viewer read lone line ends", bbb + ccc, 1, ReplaceAll(ccc, "\r\n", "\n"), TLogDeleteStatus::Deleted,
         bbb},
        {"the last entry without its separator", bbb + "h\r\n", 1, "h", TLogDeleteStatus::Deleted, bbb},
        {"an entry cut short", bbb + ccc.substr(0, 40), 1, ccc, TLogDeleteStatus::Changed, bbb + ccc.substr(0, 40)},
        {"past the end", bbb, 1, ccc, TLogDeleteStatus::NoSuchEntry, bbb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(log(), c.file);
        EXPECT_EQ(DeleteLogEntry(log(), c.index, c.expected).Status, c.status);
        EXPECT_EQ(Slurp(log()), c.after);
        EXPECT_EQ(Names(), std::vector<std::string>{kLogFileName}) << "no temporary file left behind";
    }
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in quarantine, so there the growth of resident
// memory says nothing of the delete; the plain build measures it.
constexpr size_t kDeleteGrowthBound = size_t{1} << 30;
constexpr bool kDeleteGrowthMeasured = false;
#else
constexpr size_t kDeleteGrowthBound = size_t{24} << 20;
constexpr bool kDeleteGrowthMeasured = true;
#endif

// A log bigger than the memory the program may take is still read and thinned: the
// reader is linear whatever the line ends, and a delete streams through the file.
TEST_F(LogFileTest, LongLogsAreReadInOnePassAndDeletedInBoundedMemory) {
    const std::string path = log();
    const size_t wanted = size_t{48} << 20;
    const std::string entry = Entry("line one\r\nline two of the message");
    const std::string lfEntry = ReplaceAll(entry, "\r\n", "\n");
    const auto writeLog = [&path, wanted](const std::string& one) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (size_t written = 0; written < wanted; written += one.size()) out << one;
        return wanted / one.size() + (wanted % one.size() ? 1 : 0);
    };
    for (const std::string* one : {&entry, &lfEntry}) {
        SCOPED_TRACE(one == &entry ? "CR LF" : "LF only");
        // Far more than one pass takes even with sanitizers; a reader that looks for a
        // line end to the end of the file on every line takes many minutes.
        const BoundedRun read = RunBounded(
            [&] {
                const size_t count = writeLog(*one);
                const TLogReadResult r = ReadLog(path);
                return r.Status == TLogReadStatus::Loaded && r.Index.Entries.size() == count ? 0 : 1;
            },
            std::chrono::seconds(120), size_t{768} << 20);
        EXPECT_TRUE(read.finished) << (read.overMemory ? "too much memory" : "did not end in time");
        EXPECT_EQ(read.code, 0);
    }
    // The delete's own memory: a few blocks, not the file, a view per line and a copy.
    // Numbered entries, so that one removed from the wrong place would show.
    const auto numbered = [this](size_t i) { return Entry("line one\r\nmessage " + std::to_string(i)); };
    const BoundedRun del = RunBounded(
        [&] {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            size_t written = 0, n = 0;
            for (; written < wanted; ++n) written += (out << numbered(n), numbered(n).size());
            out.close();
            const TLogDeleteResult r = DeleteLogEntry(path, n / 2, numbered(n / 2));
            return r.Status == TLogDeleteStatus::Deleted &&
                           std::filesystem::file_size(path) == written - numbered(n / 2).size()
                       ? 0
                       : 1;
        },
        std::chrono::seconds(120), kDeleteGrowthBound);
    ASSERT_TRUE(del.finished) << (del.overMemory ? "too much memory" : "did not end in time");
    EXPECT_EQ(del.code, 0);
    if (kDeleteGrowthMeasured) {
        EXPECT_LT(del.peakGrowthKb, 24 * 1024);
    }
    const BoundedRun check = RunBounded(
        [&] {
            const TLogReadResult r = ReadLog(path);
            const size_t n = r.Index.Entries.size() + 1;
            for (size_t i = 0, k = 0; i < n; ++i) {
                if (i == n / 2) continue;
                if (r.Index.Entry(k++).Message != "line one\r\nmessage " + std::to_string(i)) return 1;
            }
            return 0;
        },
        std::chrono::seconds(120), size_t{768} << 20);
    EXPECT_TRUE(check.finished);
    EXPECT_EQ(check.code, 0) << "the other entries stay in their order";
}

TEST_F(LogFileTest, DeleteFailuresLeaveTheFile) {
    const std::string content = Entry("one") + Entry("two");
    Spit(log(), content);
    SetFileReplaceHook([](const std::string&) { return false; });
    const TLogDeleteResult r = DeleteLogEntry(log(), 0);
    EXPECT_EQ(r.Status, TLogDeleteStatus::Failed);
    EXPECT_FALSE(r.Error.empty());
    EXPECT_EQ(Slurp(log()), content);
    EXPECT_EQ(Names(), std::vector<std::string>{kLogFileName});

    std::filesystem::remove(log());
    // The C library's remove() would take away an empty directory as well, so deleting the log has
    // to look at what it is about to remove.
    std::filesystem::create_directory(log());
    EXPECT_EQ(DeleteAllLog(log()).Status, TLogDeleteStatus::Failed);
}

TEST_F(LogFileTest, DeleteAllRemovesTheFile) {
    EXPECT_EQ(DeleteAllLog(log()).Status, TLogDeleteStatus::NoFile);
    ASSERT_TRUE(Write(0, "x").Ok);
    EXPECT_EQ(DeleteAllLog(log()).Status, TLogDeleteStatus::Deleted);
    EXPECT_FALSE(std::filesystem::exists(log()));

    if (IsRoot()) GTEST_SKIP() << "permission bits do not stop root";
    ASSERT_TRUE(Write(0, "x").Ok);
    // Unlinking needs only a writable folder. The failure expected here therefore depends on the
    // deletion honouring the file's own read-only bit.
    chmod(log().c_str(), 0444);
    EXPECT_EQ(DeleteAllLog(log()).Status, TLogDeleteStatus::Failed);
    EXPECT_TRUE(std::filesystem::exists(log()));
}

}  // namespace
}  // namespace tw
