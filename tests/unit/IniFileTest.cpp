/*
 * Checks how IniFile reads and writes settings, down to the exact bytes on disk. A test usually
 * puts raw bytes into a file in its temporary directory with Spit, works on it through an IniFile,
 * and compares the values read or the bytes Slurp returns. Outside a group each call goes to the
 * file anew, so one IniFile object sees changes made behind its back; ReadGroup and WriteGroup
 * suspend that, and their tests use the ungrouped calls as the reference. SetFileReplaceHook lets
 * a test count or refuse the step that replaces the file.
 */
#include "core/IniFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Cp932.h"
#include "tests/unit/TempDir.h"

namespace tw {
namespace {

class IniFileTest : public test::TempDirTest {
protected:
    // The hook is global, so one left behind by a test that stopped early would act on the writes
    // of the next test.
    void TearDown() override {
        SetFileReplaceHook(nullptr);
        TempDirTest::TearDown();
    }
    std::string ini() const { return Path("Tellwater2.INI"); }
};

// One stored text and what each reader must make of it. The two flags differ exactly where the
// text is no valid integer, because ReadBool then hands back its default; a valid integer gives
// the same flag for both defaults.
struct ValueCase {
    const char* stored;  // the text after "=" in the file
    std::string text;    // ReadString
    int32_t integer;     // ReadInteger with default 77
    bool flagOff;        // ReadBool with default false
    bool flagOn;         // ReadBool with default true
};

TEST_F(IniFileTest, ValuesReadAsTextIntegerAndBoolean) {
    // Hexadecimal may be written with 0x, 0X or $, and its 32 bits are taken as signed, so
    // $FFFFFFFF is -1, while decimal 2147483648 is out of range and gives the default. Blanks are
    // trimmed first, then one pair of equal quotes is removed: " '7' " becomes 7, but "mixed' and
    // a lone quote stay as they are.
    const ValueCase cases[] = {
        {"yes", "yes", 77, false, true},
        {"2", "2", 2, true, true},
        {"0", "0", 0, false, false},
        {"0x1E", "0x1E", 30, true, true},
        {"0X1e", "0X1e", 30, true, true},
        {"$1F", "$1F", 31, true, true},
        {"-$10", "-$10", -16, true, true},
        {"$FFFFFFFF", "$FFFFFFFF", -1, true, true},
        {"0x", "0x", 77, false, true},
        {"$", "$", 77, false, true},
        {"-12", "-12", -12, true, true},
        {"-2147483648", "-2147483648", INT32_MIN, true, true},
        {"2147483648", "2147483648", 77, false, true},
        {"12abc", "12abc", 77, false, true},
        {"", "", 77, false, true},
        {"   42 \t", "42", 42, true, true},
        {"\"quoted\"", "quoted", 77, false, true},
        {" '7' ", "7", 7, true, true},
        {"\"mixed'", "\"mixed'", 77, false, true},
        {"\"", "\"", 77, false, true},
        {"\"\"", "", 77, false, true},
        {"a=b", "a=b", 77, false, true},
    };
    for (const ValueCase& c : cases) {
        Spit(ini(), std::string("[Option]\r\nKey=") + c.stored + "\r\n");
        const IniFile file(ini());
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(file.ReadString("Option", "Key", "default"), c.text);
        EXPECT_EQ(file.ReadInteger("Option", "Key", 77), c.integer);
        EXPECT_EQ(file.ReadBool("Option", "Key", false), c.flagOff);
        EXPECT_EQ(file.ReadBool("Option", "Key", true), c.flagOn);
    }
}

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesDefaultButEmptyValueDoesNot) {
    // No file exists yet. Creating the object and reading from it must still work, and the same
    // object later finds the file written below.
    const IniFile file(ini());
    EXPECT_EQ(file.ReadString("Option", "HandleName", "PC01"), "PC01");
    EXPECT_EQ(file.ReadInteger("Option", "NetworkPortNo", 51000), 51000);

    Spit(ini(), "[Other]\nHandleName=x\n[Option]\nHandleName=\nPort=1\n");
    EXPECT_EQ(file.ReadString("Option", "HandleName", "PC01"), "");
    EXPECT_EQ(file.ReadString("Option", "Missing", "def"), "def");
    EXPECT_EQ(file.ReadString("Nowhere", "HandleName", "def"), "def");
    // A key of another section is not found in this one.
    EXPECT_EQ(file.ReadString("Option", "x", "def"), "def");
}

TEST_F(IniFileTest, LongValueIsCutTo1023Bytes) {
    // The 77 bytes beyond the limit stay on disk, since the cut is made when reading and not when
    // writing.
    const std::string value(1100, 'a');
    IniFile file(ini());
    file.WriteString("Option", "NetworkBroadcast", value);
    EXPECT_NE(Slurp(ini()).find(value), std::string::npos) << "the whole value is stored";
    EXPECT_EQ(file.ReadString("Option", "NetworkBroadcast", ""), value.substr(0, 1023));
}

TEST_F(IniFileTest, TheCutNeverSplitsADoubleByteCharacter) {
    const std::string a = cp932::FromUtf8("あ");   // 82 A0
    const std::string so = cp932::FromUtf8("ソ");  // 83 5C: its second byte is a backslash
    // kept is the number of bytes ReadString must return. In the fourth row the two bytes of "ソ"
    // and 1020 x's make 1022, so the next character would fill bytes 1023 and 1024 and is dropped
    // whole. In the third row byte 1023 is a plain z, so the full length is kept.
    struct Case {
        std::string value;
        size_t kept;
    } cases[] = {
        {std::string(1022, 'x') + a + "yz", 1022},  // the 1023rd byte would be half of "あ"
        {std::string(1021, 'x') + a + "yz", 1023},  // "あ" ends exactly at byte 1023
        {std::string(512, 'x') + so + std::string(600, 'z'), 1023},
        {so + std::string(1020, 'x') + a + a, 1022},  // a backslash trail byte early on
        {std::string(1023, 'x') + a, 1023},
    };
    IniFile file(ini());
    for (const Case& c : cases) {
        file.WriteString("Option", "Absence-Message0", c.value);
        const std::string back = file.ReadString("Option", "Absence-Message0", "");
        EXPECT_EQ(back, c.value.substr(0, c.kept));
        // Half a character would turn into the replacement character when converted, so its
        // absence confirms a clean cut.
        EXPECT_EQ(cp932::ToUtf8(back).find("\xEF\xBF\xBD"), std::string::npos) << "no U+FFFD";
    }
}

TEST_F(IniFileTest, SectionAndKeyNamesIgnoreCase) {
    Spit(ini(), "[ oPtIoN ]\r\nhandleNAME = Taro\r\n");
    IniFile file(ini());
    EXPECT_EQ(file.ReadString("Option", "HandleName", ""), "Taro");
    file.WriteString("OPTION", "HANDLENAME", "Jiro");
    // The header and the key keep the spelling found in the file, but the blanks around "=" go, as
    // the line is rebuilt from the key on.
    EXPECT_EQ(Slurp(ini()), "[ oPtIoN ]\r\nhandleNAME=Jiro\r\n");
}

// A file edited by hand: comments, blank lines, unknown keys, LF-only lines, a last
// line without a line end. Only the written key's line may change.
TEST_F(IniFileTest, WritingOneKeyKeepsEveryOtherLineByteForByte) {
    const std::string head =
        "; hand-written comment\r\n"
        "\r\n"
        "[MainWindow]\r\n"
        "Left=10\n"
        "Unknown = keep  me \r\n";
    // The first line, "Top=20" with its line end, is 8 bytes long; the checks below use
    // tail.substr(8) to put new text between it and the blank line that follows.
    const std::string tail =
        "Top=20\r\n"
        "\r\n"
        "[Option]\r\n"
        "Extra=\"quoted\"\r\n"
        "NoEquals line\r\n"
        "HandleName=x";
    Spit(ini(), head + "Width=100\r\n" + tail);
    IniFile file(ini());

    file.WriteInteger("mainwindow", "Width", 640);
    EXPECT_EQ(Slurp(ini()), head + "Width=640\r\n" + tail);

    // A new key goes after the section's last non-blank line.
    file.WriteInteger("MainWindow", "Height", 480);
    // The blank line before [Option] still separates the two sections, because Height goes in
    // above it.
    EXPECT_EQ(Slurp(ini()), head + "Width=640\r\nTop=20\r\nHeight=480\r\n" + tail.substr(8));

    // A new key at the end of a file without a final line end.
    file.WriteBool("Option", "CustomizeLog", true);
    // The last line gets the line end it lacked before the key is added; otherwise the result
    // would be "HandleName=xCustomizeLog=1".
    EXPECT_EQ(Slurp(ini()),
              head + "Width=640\r\nTop=20\r\nHeight=480\r\n" + tail.substr(8) + "\r\nCustomizeLog=1\r\n");

    // A new section goes at the end of the file.
    const std::string before = Slurp(ini());
    file.WriteString("LogWindow", "Spliter", "106");
    // A blank line is put between the old content and the new header.
    EXPECT_EQ(Slurp(ini()), before + "\r\n[LogWindow]\r\nSpliter=106\r\n");
    // Blanks around the value are trimmed, but the two inside it survive.
    EXPECT_EQ(file.ReadString("MainWindow", "Unknown", ""), "keep  me");
}

TEST_F(IniFileTest, NewFileIsWrittenWithCrLfAndUserOnlyMode) {
    IniFile file(ini());
    file.WriteString("Option", "HandleName", "Taro");
    file.WriteInteger("Option", "NetworkPortNo", -5);
    EXPECT_EQ(Slurp(ini()), "[Option]\r\nHandleName=Taro\r\nNetworkPortNo=-5\r\n");
    EXPECT_EQ(Mode(ini()), 0600u);

    // A different mode is set by hand to show that 0600 is for new files only: rewriting an
    // existing file keeps the mode it has.
    chmod(ini().c_str(), 0644);
    file.WriteBool("Option", "NetworkPort", false);
    EXPECT_EQ(Mode(ini()), 0644u);
    // One name in the directory means that the writes left no temporary file.
    EXPECT_EQ(Names().size(), 1u);
}

TEST_F(IniFileTest, ShiftJisBytesSurviveIncludingBackslashTrailBytes) {
    // "表" and "ソ" end in 0x5C, which is not an escape or a line continuation here.
    const std::string hyou = cp932::FromUtf8("表");
    // Makes sure the sample really ends in a backslash byte, without which the test would prove
    // nothing.
    ASSERT_EQ(hyou, "\x95\x5C");
    const std::string value = cp932::FromUtf8("表示ソ");
    ASSERT_EQ(value.back(), '\x5C');
    IniFile file(ini());
    file.WriteString("Option", "Absence-Title0", value);
    file.WriteString("Option", "Absence-Title1", hyou);
    // As a key, the text puts its backslash byte right before "=", where a parser that knows
    // escapes would lose the separator. As a value it stands right before the line end, where it
    // could pass for a line continuation.
    file.WriteString("Option", value, "key in Shift-JIS");
    EXPECT_EQ(file.ReadString("Option", "Absence-Title0", ""), value);
    EXPECT_EQ(file.ReadString("Option", "Absence-Title1", ""), hyou);
    EXPECT_EQ(file.ReadString("Option", value, ""), "key in Shift-JIS");
    EXPECT_EQ(Slurp(ini()), "[Option]\r\nAbsence-Title0=" + value + "\r\nAbsence-Title1=" + hyou + "\r\n" + value +
                                "=key in Shift-JIS\r\n");
}

TEST_F(IniFileTest, LineBreakInValueCannotForgeAnotherKey) {
    IniFile file(ini());
    // Written as it stands, this would become three lines: a HandleName, a port number of 1 and a
    // section header. Both lookups below must therefore give their defaults.
    file.WriteString("Option", "HandleName", "a\r\nNetworkPortNo=1\n[Evil]");
    EXPECT_EQ(file.ReadInteger("Option", "NetworkPortNo", 51000), 51000);
    EXPECT_EQ(file.ReadString("Evil", "x", "none"), "none");
}

TEST_F(IniFileTest, RefusedWriteThrowsNamingTheFileAndKeepsTheOldOne) {
    const std::string original = "[Option]\r\nHandleName=Taro\r\n";
    Spit(ini(), original);
    IniFile file(ini());
    // Returning false makes the replacement fail, which stands in for a disk error that is hard to
    // produce on demand.
    SetFileReplaceHook([](const std::string&) { return false; });
    try {
        file.WriteString("Option", "HandleName", "Jiro");
        FAIL() << "no error";
    } catch (const IniWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(ini()), std::string::npos) << e.what();
    }
    EXPECT_EQ(Slurp(ini()), original);
    EXPECT_EQ(Names(), std::vector<std::string>{"Tellwater2.INI"}) << "no temporary file left behind";
}

TEST_F(IniFileTest, UnwritableLocationsAreRefused) {
    // A directory that does not exist because its parent is a file stops root too.
    Spit(Path("file"), "x");
    // The path runs through a regular file, so the system refuses it whatever the user's rights
    // are. Writing throws, but reading just gives the default.
    IniFile inFile(Path("file") + "/Tellwater2.INI");
    EXPECT_THROW(inFile.WriteString("Option", "HandleName", "x"), IniWriteError);
    EXPECT_EQ(inFile.ReadString("Option", "HandleName", "def"), "def");

    // The skip leaves the test at once, so the part that also holds for root has to come before
    // it.
    if (IsRoot()) GTEST_SKIP() << "permission bits do not stop root";
    const std::string original = "[Option]\r\nHandleName=Taro\r\n";
    Spit(ini(), original);
    // Replacing a file by renaming needs write permission on the directory only, which is still
    // there, so the refusal has to come from the file's own mode.
    chmod(ini().c_str(), 0444);
    IniFile readOnly(ini());
    EXPECT_THROW(readOnly.WriteString("Option", "HandleName", "Jiro"), IniWriteError);
    EXPECT_EQ(Slurp(ini()), original);
}

// Starting files a hand or an older program may leave, and the writes a group makes
// on them: the group's one replacement must leave exactly the bytes of the single
// writes, each of which re-reads the file it left.
TEST_F(IniFileTest, GroupWriteGivesTheBytesOfTheSingleWritesWithOneReplacement) {
    struct Write {
        const char* section;
        const char* key;
        const char* value;
    };
    // The order matters, as later writes build on earlier ones: the second write to Fresh/A must
    // find the line the first one added. The key "[Trick]" starts its line with a bracket, and the
    // write to section Trick then shows whether the group classifies such a line as a fresh read
    // would. Line breaks in a key and in a value are covered too.
    const std::vector<Write> writes = {
        {"Option", "HandleName", "Taro"},
        {"option", "NEW", "1"},
        {"Option", "handlename", "Jiro"},
        {"Fresh", "A", "1"},
        {"Fresh", "B", "2"},
        {"MainWindow", "Left", "-5"},
        {"MainWindow", "Top", "7"},
        {"Other", "Key", "a\r\nb=c"},
        {"Fresh", "A", "3"},
        {"Option", "[Trick]", "v"},
        {"Trick", "K", "after trick"},
        {"Option", "x\ny", "split key"},
    };
    // Covers an empty file, headers without a line end, lone CR and LF line ends, text before any
    // section, a repeated section, trailing blank lines and a header without its closing bracket.
    const char* const files[] = {
        "",
        "[Option]",
        "[Option]\r\nHandleName=x",
        "; comment\r\n\r\n[Option]\r\nHandleName = old \r\n\r\n\r\n[MainWindow]\nLeft=1\n",
        "Stray=before any section\r\n[option]\r\n  HANDLENAME=1\r\n[Option]\r\nNEW=dup section\r\n",
        "[MainWindow]\r\nTop=2\r\r[Other]\r\nKey=1\r",
        "[Fresh]\r\n\r\n   \r\n; note\r\n[Option]\r\nNoEquals\r\n",
        "\r\n\r\n",
        "[Option]\r\nA=1\r\n\r\n  \r\n\n  ",
        "[Fresh]\r\n[broken\r\nx]\r\n;c\r\n\r\n[Option]\r\n; a=b\r\nword",
    };
    for (const char* start : files) {
        SCOPED_TRACE(testing::PrintToString(std::string(start)));
        Spit(ini(), start);
        IniFile single(ini());
        for (const Write& w : writes) single.WriteString(w.section, w.key, w.value);
        // The expected bytes come from the single writes and not from a literal, so this test
        // proves that both ways agree; the other tests pin down the format itself.
        const std::string expected = Slurp(ini());

        Spit(ini(), start);
        int replacements = 0;
        // The comparison is true on every call, so the hook counts the replacement and lets it
        // proceed. It is set after the single writes, which would otherwise be counted.
        SetFileReplaceHook([&replacements](const std::string&) { return ++replacements > 0; });
        IniFile grouped(ini());
        {
            IniFile::WriteGroup group(grouped);
            // The writes go to the IniFile, not to the group: while the group exists they are
            // collected until Commit.
            for (const Write& w : writes) grouped.WriteString(w.section, w.key, w.value);
            EXPECT_EQ(Slurp(ini()), start) << "nothing is written before the commit";
            group.Commit();
        }
        // The hook refers to replacements, which ends with this round of the loop, so it must be
        // removed before then.
        SetFileReplaceHook(nullptr);
        EXPECT_EQ(replacements, 1);
        EXPECT_EQ(Slurp(ini()), expected);
    }
}

TEST_F(IniFileTest, RefusedOrAbandonedGroupLeavesThePreviousFile) {
    const std::string original = "[Option]\r\nHandleName=Taro\r\n";
    Spit(ini(), original);
    IniFile file(ini());
    {
        // The inner block matters: the group is given up when it goes out of scope, and the file
        // is checked after that.
        IniFile::WriteGroup group(file);
        file.WriteString("Option", "HandleName", "Jiro");
    }
    EXPECT_EQ(Slurp(ini()), original) << "a group left without Commit writes nothing";

    SetFileReplaceHook([](const std::string&) { return false; });
    try {
        IniFile::WriteGroup group(file);
        file.WriteString("Option", "HandleName", "Jiro");
        file.WriteString("Option", "CustomizeLog", "1");
        // The writes above only collect, so the refusal surfaces here. The group is then destroyed
        // while the exception travels and must not write either.
        group.Commit();
        FAIL() << "no error";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(e.FileName(), ini());
        EXPECT_NE(std::string(e.what()).find(ini()), std::string::npos) << e.what();
    }
    EXPECT_EQ(Slurp(ini()), original);
    EXPECT_EQ(Names(), std::vector<std::string>{"Tellwater2.INI"});
}

// Lookups from one parse give what a fresh read of the file for each key gives,
// and the file is read once: a change made while the group is open is not seen.
TEST_F(IniFileTest, ReadGroupParsesOnceWithTheSameResults) {
    const std::string text =
        "Stray=1\r\n[Option]\r\nA=first\r\na=second\r\n B = \"q\" \r\n[OPTION]\r\nC=dup section\r\n"
        "[Main]\nW=0x10\nFlag=yes\n[Empty]\r\n[Main2]\r\nX=" +
        std::string(1100, 'x') + "\r\n;A=comment\r\n[ Spaced ]\r\nK=v";
    Spit(ini(), text);
    const IniFile file(ini());
    // Chosen to cover repeated keys, where the first wins, a repeated section, a key before any
    // section, quotes, an overlong value, a comment line asked for as a key, a padded header and
    // names in another case.
    const std::pair<const char*, const char*> keys[] = {
        {"Option", "A"}, {"option", "b"}, {"Option", "C"}, {"Option", "Stray"}, {"Main", "W"},    {"Main", "Flag"},
        {"Empty", "A"},  {"Main2", "X"},  {"Main2", ";A"}, {"Spaced", "K"},     {"Nowhere", "A"}, {"Main", "w"},
    };
    // The ungrouped results serve as the reference for the group. A few are also checked against
    // fixed values, so that both ways cannot be wrong alike unnoticed.
    std::vector<std::string> texts;
    std::vector<int32_t> numbers;
    for (const auto& [section, key] : keys) {
        texts.push_back(file.ReadString(section, key, "default"));
        numbers.push_back(file.ReadInteger(section, key, -7));
    }
    EXPECT_EQ(texts[0], "first");
    EXPECT_EQ(texts[1], "q");
    EXPECT_EQ(texts[2], "default") << "only the first section of a name counts";
    EXPECT_EQ(numbers[4], 16);
    EXPECT_EQ(texts[7].size(), 1023u);

    const IniFile::ReadGroup group(file);
    // The new content lacks most of the keys and changes the first one, so a lookup that went back
    // to the file would give "changed" or a default.
    Spit(ini(), "[Option]\r\nA=changed\r\n");
    for (size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(std::string(keys[i].first) + "/" + keys[i].second);
        EXPECT_EQ(file.ReadString(keys[i].first, keys[i].second, "default"), texts[i]);
        EXPECT_EQ(file.ReadInteger(keys[i].first, keys[i].second, -7), numbers[i]);
    }
    EXPECT_TRUE(file.ReadError().empty());
}

// Files that are not settings files: each reads as empty (every default) with the
// reason naming the file, refuses writes, and never blocks or reads without end.
TEST_F(IniFileTest, SpecialAndOversizedFilesAreRefusedWithoutBlocking) {
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves far more address space than this limit allows, so such builds run
    // without it.
    rlimit limit{};
    // A reader that loops on /dev/zero must hit a wall, not the machine.
    getrlimit(RLIMIT_AS, &limit);
    // Only the soft limit drops, to 1 GiB. The hard limit is left alone, since an ordinary process
    // could not raise it again afterwards.
    const rlimit bounded{rlim_t{1} << 30, limit.rlim_max};
    setrlimit(RLIMIT_AS, &bounded);
#endif
    alarm(20);  // a reader blocked in open() on a FIFO fails the test instead of hanging
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
        {"directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
        {"larger than 16 MB",
         [](const std::string& p) {
             Spit(p, "[Option]\r\nHandleName=big\r\n");
             // truncate extends the file to one byte over the limit without writing the data; the
             // added part reads as zeros. The valid setting at the front shows that the file is
             // refused as a whole and not read in part.
             ASSERT_EQ(truncate(p.c_str(), static_cast<off_t>(kMaxIniFileBytes) + 1), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all also copes with the directory case, and it removes a link itself, not what
        // the link points to.
        std::filesystem::remove_all(ini());
        c.make(ini());
        IniFile file(ini());
        EXPECT_EQ(file.ReadString("Option", "HandleName", "def"), "def");
        EXPECT_NE(file.ReadError().find(ini()), std::string::npos) << file.ReadError();
        EXPECT_THROW(file.WriteString("Option", "HandleName", "x"), IniWriteError);
        {
            // The group reads the file when it is created, so that path must refuse it in the same
            // way and keep the reason available.
            const IniFile::ReadGroup group(file);
            EXPECT_EQ(file.ReadInteger("Option", "NetworkPortNo", 51000), 51000);
            EXPECT_FALSE(file.ReadError().empty());
        }
    }
    // Cancels the timer, which would otherwise end the whole test program during a later test.
    alarm(0);
#if !defined(__SANITIZE_ADDRESS__)
    setrlimit(RLIMIT_AS, &limit);
#endif

    // The limit itself is a size a settings file may have.
    std::filesystem::remove_all(ini());
    Spit(ini(), "[Option]\r\nHandleName=big\r\n");
    // Exactly at the limit the file is still accepted, and the zeros that fill it do not disturb
    // the value, which ends at its line end.
    ASSERT_EQ(truncate(ini().c_str(), static_cast<off_t>(kMaxIniFileBytes)), 0);
    const IniFile atLimit(ini());
    EXPECT_EQ(atLimit.ReadString("Option", "HandleName", "def"), "big");
    EXPECT_TRUE(atLimit.ReadError().empty()) << atLimit.ReadError();
}

}  // namespace
}  // namespace tw
