#include "settings/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <string>

#include "platform/Cp932.h"
#include "settings/AtomicFile.h"
#include "tests/unit/TempDir.h"

namespace tw {
namespace {

class IniFileTest : public test::TempDirTest {
protected:
    void TearDown() override {
        SetFileReplaceHook(nullptr);
        TempDirTest::TearDown();
    }
    std::string ini() const { return Path("Tellwater2.INI"); }
};

struct ValueCase {
    const char* stored;  // the text after "=" in the file
    std::string text;    // ReadString
    int32_t integer;     // ReadInteger with default 77
    bool flagOff;        // ReadBool with default false
    bool flagOn;         // ReadBool with default true
};

TEST_F(IniFileTest, ValuesReadAsTextIntegerAndBoolean) {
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
    const std::string value(1100, 'a');
    IniFile file(ini());
    file.WriteString("Option", "NetworkBroadcast", value);
    EXPECT_NE(Slurp(ini()).find(value), std::string::npos) << "the whole value is stored";
    EXPECT_EQ(file.ReadString("Option", "NetworkBroadcast", ""), value.substr(0, 1023));
}

TEST_F(IniFileTest, TheCutNeverSplitsADoubleByteCharacter) {
    const std::string a = cp932::FromUtf8("あ");   // 82 A0
    const std::string so = cp932::FromUtf8("ソ");  // 83 5C: its second byte is a backslash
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
        EXPECT_EQ(cp932::ToUtf8(back).find("\xEF\xBF\xBD"), std::string::npos) << "no U+FFFD";
    }
}

TEST_F(IniFileTest, SectionAndKeyNamesIgnoreCase) {
    Spit(ini(), "[ oPtIoN ]\r\nhandleNAME = Taro\r\n");
    IniFile file(ini());
    EXPECT_EQ(file.ReadString("Option", "HandleName", ""), "Taro");
    file.WriteString("OPTION", "HANDLENAME", "Jiro");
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
    EXPECT_EQ(Slurp(ini()), head + "Width=640\r\nTop=20\r\nHeight=480\r\n" + tail.substr(8));

    // A new key at the end of a file without a final line end.
    file.WriteBool("Option", "CustomizeLog", true);
    EXPECT_EQ(Slurp(ini()),
              head + "Width=640\r\nTop=20\r\nHeight=480\r\n" + tail.substr(8) + "\r\nCustomizeLog=1\r\n");

    // A new section goes at the end of the file.
    const std::string before = Slurp(ini());
    file.WriteString("LogWindow", "Spliter", "106");
    EXPECT_EQ(Slurp(ini()), before + "\r\n[LogWindow]\r\nSpliter=106\r\n");
    EXPECT_EQ(file.ReadString("MainWindow", "Unknown", ""), "keep  me");
}

TEST_F(IniFileTest, NewFileIsWrittenWithCrLfAndUserOnlyMode) {
    IniFile file(ini());
    file.WriteString("Option", "HandleName", "Taro");
    file.WriteInteger("Option", "NetworkPortNo", -5);
    EXPECT_EQ(Slurp(ini()), "[Option]\r\nHandleName=Taro\r\nNetworkPortNo=-5\r\n");
    EXPECT_EQ(Mode(ini()), 0600u);

    chmod(ini().c_str(), 0644);
    file.WriteBool("Option", "NetworkPort", false);
    EXPECT_EQ(Mode(ini()), 0644u);
    EXPECT_EQ(Names().size(), 1u);
}

TEST_F(IniFileTest, ShiftJisBytesSurviveIncludingBackslashTrailBytes) {
    // "表" and "ソ" end in 0x5C, which is not an escape or a line continuation here.
    const std::string hyou = cp932::FromUtf8("表");
    ASSERT_EQ(hyou, "\x95\x5C");
    const std::string value = cp932::FromUtf8("表示ソ");
    ASSERT_EQ(value.back(), '\x5C');
    IniFile file(ini());
    file.WriteString("Option", "Absence-Title0", value);
    file.WriteString("Option", "Absence-Title1", hyou);
    file.WriteString("Option", value, "key in Shift-JIS");
    EXPECT_EQ(file.ReadString("Option", "Absence-Title0", ""), value);
    EXPECT_EQ(file.ReadString("Option", "Absence-Title1", ""), hyou);
    EXPECT_EQ(file.ReadString("Option", value, ""), "key in Shift-JIS");
    EXPECT_EQ(Slurp(ini()), "[Option]\r\nAbsence-Title0=" + value + "\r\nAbsence-Title1=" + hyou + "\r\n" + value +
                                "=key in Shift-JIS\r\n");
}

TEST_F(IniFileTest, LineBreakInValueCannotForgeAnotherKey) {
    IniFile file(ini());
    file.WriteString("Option", "HandleName", "a\r\nNetworkPortNo=1\n[Evil]");
    EXPECT_EQ(file.ReadInteger("Option", "NetworkPortNo", 51000), 51000);
    EXPECT_EQ(file.ReadString("Evil", "x", "none"), "none");
}

TEST_F(IniFileTest, RefusedWriteThrowsNamingTheFileAndKeepsTheOldOne) {
    const std::string original = "[Option]\r\nHandleName=Taro\r\n";
    Spit(ini(), original);
    IniFile file(ini());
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
    IniFile inFile(Path("file") + "/Tellwater2.INI");
    EXPECT_THROW(inFile.WriteString("Option", "HandleName", "x"), IniWriteError);
    EXPECT_EQ(inFile.ReadString("Option", "HandleName", "def"), "def");

    if (IsRoot()) GTEST_SKIP() << "permission bits do not stop root";
    const std::string original = "[Option]\r\nHandleName=Taro\r\n";
    Spit(ini(), original);
    chmod(ini().c_str(), 0444);
    IniFile readOnly(ini());
    EXPECT_THROW(readOnly.WriteString("Option", "HandleName", "Jiro"), IniWriteError);
    EXPECT_EQ(Slurp(ini()), original);
}

}  // namespace
}  // namespace tw
