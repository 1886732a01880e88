/*
 * Checks that program settings survive the trip through the ini file and fall back to defaults
 * when a value is missing or unusable. Most tests put text into a file in a temporary folder, or
 * let the write functions produce it, then read it into fresh or deliberately spoiled structures
 * and compare. The option tests also hold the key table, the expected key names and the bytes on
 * disk against each other, so a new option key has to be added to all of them. Two tests install a
 * file-replace hook to count or refuse replacements; the fixture removes it after each test.
 */
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Cp932.h"
#include "tests/support/OptionKeyNames.h"
#include "tests/unit/TempDir.h"

namespace tw {
namespace {

// Gives each test its own folder and ini path. The ini file does not exist until a test writes it.
class SettingsTest : public test::TempDirTest {
protected:
    void TearDown() override {
        // The hooks installed below capture a counter on the test's stack by reference. Left in
        // place, a hook would touch a dead variable on the next file replacement in a later test.
        SetFileReplaceHook(nullptr);
        TempDirTest::TearDown();
    }
    std::string ini() const { return Path(kIniFileName); }

    // The keys of one section in file order.
    std::vector<std::string> KeysOf(const std::string& section) const {
        // Parses the raw bytes itself instead of asking IniFile, so a mistake in the class under
        // test cannot hide itself here.
        std::vector<std::string> keys;
        std::istringstream in(Slurp(ini()));
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            // Lines end in CR LF and getline only removes the LF. With the CR left on,
            // "[Option]\r" would never equal the wanted header.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '[') {
                // Each header decides anew, so the next section ends the wanted one, and a section
                // that occurs twice contributes both of its parts. The comparison is
                // case-sensitive.
                inside = line == "[" + section + "]";
            } else if (inside && line.find('=') != std::string::npos) {
                // Cuts at the first '=', so a value may contain further ones. Lines without '='
                // are passed over.
                keys.push_back(line.substr(0, line.find('=')));
            }
        }
        return keys;
    }
};

// Spoils the structures first and then reads from a missing file, so a reader that merely left a
// field alone would be caught wherever the spoiled value differs from the default.
TEST_F(SettingsTest, NoFileGivesEveryDefault) {
    const IniFile file(ini());
    TOptions o;
    o.CustomizeStartLogin = false;  // make sure the reads, not the initial values, decide
    o.EventRecv = false;
    o.AnimationMouse = 7;
    o.NetworkPortNo = 1;
    // The port comes both as the return value and in the two fields. With NetworkPort off the
    // result is the default 51000, and NetworkPortNo is reset from 1 to the same number.
    EXPECT_EQ(ReadNetworkPort(file, o), 51000);
    EXPECT_FALSE(o.NetworkPort);
    EXPECT_EQ(o.NetworkPortNo, 51000);

    TSoundFiles sounds{"a", "b", "c"};
    TAbsenceMessage absence;
    absence[0] = {"old", "old"};
    const TLoadedOptions loaded = ReadOptions(file, "PC01", o, sounds, absence);
    // With no stored HandleName the second argument of ReadOptions, here the machine's name, is
    // used instead.
    EXPECT_EQ(loaded.HandleName, "PC01");
    EXPECT_EQ(loaded.NetworkBroadcast, "");

    // The names are paired with the values only so that a failing loop says which flag was wrong.
    const std::pair<const char*, bool> flags[] = {
        {"CustomizeTaskTray", o.CustomizeTaskTray},
        {"CustomizeTaskBar", o.CustomizeTaskBar},
        {"CustomizeAutoRecv", o.CustomizeAutoRecv},
        {"CustomizeReplyHide", o.CustomizeReplyHide},
        {"CustomizeSendHide", o.CustomizeSendHide},
        {"CustomizeRecvWithMessage", o.CustomizeRecvWithMessage},
        {"CustomizeLog", o.CustomizeLog},
        {"CustomizeStartFormHide", o.CustomizeStartFormHide},
        {"CustomizeShowTopMost", o.CustomizeShowTopMost},
        {"EventShowTopMost", o.EventShowTopMost},
        {"EventAutoClose", o.EventAutoClose},
    };
    for (const auto& [name, value] : flags) EXPECT_FALSE(value) << name;
    const std::pair<const char*, bool> onFlags[] = {
        {"CustomizeStartLogin", o.CustomizeStartLogin},   {"EventOtherLogin", o.EventOtherLogin},
        {"EventOtherLogout", o.EventOtherLogout},         {"EventOtherAbsence", o.EventOtherAbsence},
        {"EventOtherNonAbsence", o.EventOtherNonAbsence}, {"EventRecv", o.EventRecv},
        {"EventMessageOpen", o.EventMessageOpen},         {"EventShowCenter", o.EventShowCenter},
    };
    for (const auto& [name, value] : onFlags) EXPECT_TRUE(value) << name;
    EXPECT_EQ(o.CustomizeSoundKind, 0);
    EXPECT_EQ(o.AnimationMouse, 1);
    EXPECT_EQ(o.EventAutoCloseTime, 10);
    EXPECT_EQ(sounds, (TSoundFiles{"", "", ""}));
    EXPECT_EQ(AbsenceCount(absence), 0);

    ReadSort(file, o);
    EXPECT_EQ(o.SortIndex, 0);
    EXPECT_TRUE(o.SortUpper);

    // Centred at the designed size; (screen - size) / 2 rounds toward zero.
    const TWindowGeometry send = ReadGeometry(file, kSendWindowSection, kDesignedWidth, kDesignedHeight, 1025, 768);
    // (1025 - 342) / 2 is 341.5 and gives 341; for Top, (768 - 273) / 2 is 247.5 and gives 247.
    EXPECT_EQ(send.Left, 341);
    EXPECT_EQ(send.Top, 247);
    EXPECT_EQ(send.Width, 342);
    EXPECT_EQ(send.Height, 273);
    // A screen of 300 by 200 is smaller than the main window. The position then turns negative,
    // which keeps the window centred; it is not clamped to 0.
    const TWindowGeometry main =
        ReadGeometry(file, kMainWindowSection, kMainDesignedWidth, kMainDesignedHeight, 300, 200);
    EXPECT_EQ(main.Left, -118);
    EXPECT_EQ(main.Top, -78);
    EXPECT_EQ(ReadColumns(file, kMainWindowSection, kMainColumnWidths),
              (std::vector<int32_t>{150, 63, 64, 70, 85, 90}));
    EXPECT_EQ(ReadColumns(file, kLogWindowSection, kLogColumnWidths), (std::vector<int32_t>{62, 50, 50, 155}));
    EXPECT_EQ(ReadSpliter(file, kLogWindowSection, kLogSpliter), 106);
    EXPECT_EQ(Names().size(), 0u) << "reading creates no file";
}

// One line placed under [Option] and the three results it may influence. The two results a line
// does not concern must keep their defaults: false, 10 and "PC01".
struct StoredCase {
    const char* line;
    bool customizeLog;
    int32_t autoCloseTime;
    std::string handleName;
};

TEST_F(SettingsTest, StoredValuesAreInterpreted) {
    // A flag is read as a number: "yes" is none and gives the default, while 2 is nonzero and
    // counts as on. Integers may be hexadecimal with 0x or $, so 0x1E is 30 and $1F is 31. An
    // empty HandleName is a stored value and does not fall back to "PC01", and blanks and the
    // quotes around Taro are taken off.
    const StoredCase cases[] = {
        {"CustomizeLog=yes", false, 10, "PC01"},        {"CustomizeLog=2", true, 10, "PC01"},
        {"EventAutoCloseTime=0x1E", false, 30, "PC01"}, {"EventAutoCloseTime=$1F", false, 31, "PC01"},
        {"EventAutoCloseTime=ten", false, 10, "PC01"},  {"HandleName=", false, 10, ""},
        {"HandleName= \"Taro\" ", false, 10, "Taro"},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.line);
        Spit(ini(), std::string("[Option]\r\n") + c.line + "\r\n");
        TOptions o;
        TSoundFiles sounds;
        TAbsenceMessage absence;
        const TLoadedOptions loaded = ReadOptions(IniFile(ini()), "PC01", o, sounds, absence);
        EXPECT_EQ(o.CustomizeLog, c.customizeLog);
        EXPECT_EQ(o.EventAutoCloseTime, c.autoCloseTime);
        EXPECT_EQ(loaded.HandleName, c.handleName);
    }
}

// The stored number counts only while NetworkPort is on. If it is missing, not a number or 0, the
// default 51000 is used; 65535, the highest port, is still accepted.
TEST_F(SettingsTest, NetworkPortChoosesThePort) {
    struct {
        const char* file;
        uint16_t port;
    } const cases[] = {
        {"NetworkPort=1\r\nNetworkPortNo=60000", 60000},
        {"NetworkPort=0\r\nNetworkPortNo=60000", 51000},
        {"NetworkPort=1", 51000},
        {"NetworkPort=1\r\nNetworkPortNo=abc", 51000},
        // Numbers outside the port range would open an unrelated port after the cut to 16 bits.
        {"NetworkPort=1\r\nNetworkPortNo=116536", 51000},
        {"NetworkPort=1\r\nNetworkPortNo=0", 51000},
        {"NetworkPort=1\r\nNetworkPortNo=65535", 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Spit(ini(), std::string("[Option]\r\n") + c.file + "\r\n");
        TOptions o;
        EXPECT_EQ(ReadNetworkPort(IniFile(ini()), o), c.port);
    }
}

TEST_F(SettingsTest, ApplyWritesEveryOptionKeyInOrderAndStartUpReadsThemBack) {
    // The fields set here differ from their defaults, so the read-back at the end cannot succeed
    // by falling back to defaults.
    TOptions o;
    o.CustomizeTaskTray = true;
    o.CustomizeLog = true;
    o.CustomizeStartLogin = false;
    o.CustomizeSoundKind = 2;
    o.AnimationMouse = 2;
    o.EventRecv = false;
    o.EventShowCenter = false;
    o.EventAutoClose = true;
    o.EventAutoCloseTime = 999;
    o.NetworkPort = true;
    o.NetworkPortNo = 60000;
    // Strings are held as CP932 bytes, hence the conversion from the UTF-8 source. The second byte
    // of 表 in CP932 is 0x5C, the backslash, so this path also shows that the byte is not treated
    // as an escape or separator. The empty middle entry must come back empty and in its place.
    const TSoundFiles sounds{"/snd/in.wav", "", cp932::FromUtf8("/音/表.wav")};
    TAbsenceMessage absence;
    // An ini value has to fit on one line, so each CR LF in a message is stored as "&|" and turned
    // back on reading. Entry 2 has an empty line and a trailing break, which must both survive.
    absence[0] = {cp932::FromUtf8("会議"), "A\r\nB"};
    absence[1] = {cp932::FromUtf8("昼食"), ""};
    absence[2] = {"Out", "line1\r\n\r\nline3\r\n"};
    const std::string handle = cp932::FromUtf8("山田");
    // The broadcast list already contains "&|" as its separator. It is stored and returned as it
    // stands, without the conversion that absence messages get.
    const std::string broadcast = "10.0.0.1&|10.0.0.2";

    IniFile file(ini());
    WriteOptions(file, handle, o, sounds, absence, broadcast);

    EXPECT_EQ(KeysOf("Option"), test::OptionKeyNamesInFileOrder());

    const std::string text = Slurp(ini());
    // The CR LF on both sides makes the match cover the whole line, so neither a longer key nor a
    // longer value can satisfy it.
    EXPECT_NE(text.find("\r\nAbsence-Message0=A&|B\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nAbsence-Message2=line1&|&|line3&|\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nCustomizeLog=1\r\nCustomizeStartLogin=0\r\n"), std::string::npos);

    TOptions r;
    TSoundFiles rs;
    TAbsenceMessage ra;
    // The port has its own reader. The check of r.NetworkPort further down relies on this call
    // having filled r.
    EXPECT_EQ(ReadNetworkPort(file, r), 60000);
    const TLoadedOptions loaded = ReadOptions(file, "PC01", r, rs, ra);
    EXPECT_EQ(loaded.HandleName, handle);
    EXPECT_EQ(loaded.NetworkBroadcast, broadcast);
    EXPECT_EQ(rs, sounds);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(ra[n].Title, absence[n].Title);
        EXPECT_EQ(ra[n].Message, absence[n].Message);
    }
    // Entry 1 has a title but no message and still counts; the list ends at the empty title of
    // entry 3.
    EXPECT_EQ(AbsenceCount(ra), 3);
    EXPECT_TRUE(r.CustomizeTaskTray && r.CustomizeLog && r.EventAutoClose && r.NetworkPort);
    EXPECT_FALSE(r.CustomizeStartLogin || r.EventRecv || r.EventShowCenter);
    EXPECT_EQ(r.CustomizeSoundKind, 2);
    EXPECT_EQ(r.AnimationMouse, 2);
    EXPECT_EQ(r.EventAutoCloseTime, 999);
}

// The names the tests expect are the ones the key table describes: each key, or each
// number of a numbered key, once, the keys in table order.
TEST(SettingsKeysTest, TheWrittenOutKeyNamesAreTheKeyTables) {
    const std::vector<std::string> names = test::OptionKeyNamesInFileOrder();
    std::vector<std::string> familiesInOrder;
    size_t total = 0;
    for (const TSettingsKey& key : OptionKeys()) {
        SCOPED_TRACE(key.Name);
        EXPECT_STREQ(key.Section, kOptionSection);
        size_t found = 0;
        for (int n = 0; n < key.Count; ++n) {
            // A key with Count above 1 stands for a numbered family starting at 0: the name
            // CustomizeSoundFile with Count 3 gives CustomizeSoundFile0 to CustomizeSoundFile2. A
            // single key has no number.
            const std::string name = key.Count > 1 ? key.Name + std::to_string(n) : std::string(key.Name);
            found += static_cast<size_t>(std::count(names.begin(), names.end(), name));
        }
        EXPECT_EQ(found, static_cast<size_t>(key.Count));
        familiesInOrder.push_back(key.Name);
        total += static_cast<size_t>(key.Count);
    }
    // The loop only proves that the table's names are present; equal totals rule out additional
    // ones.
    EXPECT_EQ(names.size(), total);
    // Every name is one of the table's, and the families first appear in table order.
    std::vector<std::string> firstSeen;
    const auto isFamily = [&](const std::string& f) {
        return std::find(familiesInOrder.begin(), familiesInOrder.end(), f) != familiesInOrder.end();
    };
    for (const std::string& name : names) {
        // Reduces a numbered name to its family, so Absence-Title12 becomes Absence-Title. Titles
        // and messages alternate in the file, which is why only the first appearance of each
        // family is compared and not unbroken runs.
        std::string family = name;
        while (!family.empty() && std::isdigit(static_cast<unsigned char>(family.back()))) family.pop_back();
        // If the shortened name is not in the table, the digits belonged to the key's own name and
        // are put back.
        if (!isFamily(family)) family = name;
        if (std::find(firstSeen.begin(), firstSeen.end(), family) == firstSeen.end()) firstSeen.push_back(family);
    }
    EXPECT_EQ(firstSeen, familiesInOrder);
}

TEST_F(SettingsTest, RefusedApplyLeavesThePreviousFile) {
    const std::string original = "[Option]\r\nHandleName=Jiro\r\n";
    Spit(ini(), original);
    int writes = 0;
    // Returning false refuses a replacement. The first call gives 1 > 1, which is false; a second
    // would be let through, so a retry or a continued key-by-key write would show in the count and
    // in the file.
    SetFileReplaceHook([&writes](const std::string&) { return ++writes > 1; });
    IniFile file(ini());
    EXPECT_THROW(WriteOptions(file, "Taro", TOptions{}, TSoundFiles{}, TAbsenceMessage{}, ""), IniWriteError);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Slurp(ini()), original);
}

// Apply is one replacement of the file, with the bytes that writing each key of the
// table alone, in table order, leaves: other sections and hand-made lines unchanged.
TEST_F(SettingsTest, ApplyIsOneReplacementWithTheBytesOfTheSingleWrites) {
    // The starting text has a comment, a foreign section, a key in lower case, an unknown key and
    // a last line without a line break. Both ways of writing start from these same bytes.
    const std::string start =
        "; by hand\r\n[MainWindow]\r\nLeft=3\r\n\r\n[Option]\r\nhandlename=old\r\nUnknown=keep\r\nAbsence-Title5=x";
    TOptions o;
    o.CustomizeLog = true;
    // NetworkPort stays off here. The number is written all the same, as the baseline below
    // expects, so switching the port off does not lose it.
    o.NetworkPortNo = 60000;
    const TSoundFiles sounds{"a.wav", "", "c.wav"};
    TAbsenceMessage absence;
    absence[0] = {"Out", "A\r\nB"};
    const std::string broadcast = "10.0.0.1&|10.0.0.2";

    Spit(ini(), start);
    // Builds the expected bytes from literal key names and values, independent of the key table.
    // The order of these calls matters, because it fixes where keys new to the file end up.
    IniFile single(ini());
    const auto flag = [](bool b) { return b ? "1" : "0"; };
    single.WriteString("Option", "HandleName", "Taro");
    for (const char* k : {"CustomizeTaskTray", "CustomizeTaskBar", "CustomizeAutoRecv", "CustomizeReplyHide",
                          "CustomizeSendHide", "CustomizeRecvWithMessage"})
        single.WriteString("Option", k, "0");
    single.WriteString("Option", "CustomizeLog", "1");
    single.WriteString("Option", "CustomizeStartLogin", "1");
    single.WriteString("Option", "CustomizeStartFormHide", "0");
    single.WriteString("Option", "CustomizeShowTopMost", "0");
    single.WriteString("Option", "CustomizeSoundKind", "0");
    for (int n = 0; n < 3; ++n) single.WriteString("Option", "CustomizeSoundFile" + std::to_string(n), sounds[n]);
    single.WriteString("Option", "AnimationMouse", "1");
    // All 100 entries are written, empty ones too, with title and message of one number side by
    // side.
    for (int n = 0; n < 100; ++n) {
        single.WriteString("Option", "Absence-Title" + std::to_string(n), n == 0 ? "Out" : "");
        single.WriteString("Option", "Absence-Message" + std::to_string(n), n == 0 ? "A&|B" : "");
    }
    for (const char* k : {"EventOtherLogin", "EventOtherLogout", "EventOtherAbsence", "EventOtherNonAbsence",
                          "EventRecv", "EventMessageOpen", "EventShowCenter"})
        single.WriteString("Option", k, "1");
    single.WriteString("Option", "EventShowTopMost", flag(false));
    single.WriteString("Option", "EventAutoClose", flag(false));
    single.WriteString("Option", "EventAutoCloseTime", "10");
    single.WriteString("Option", "NetworkBroadcast", broadcast);
    single.WriteString("Option", "NetworkPort", "0");
    single.WriteString("Option", "NetworkPortNo", "60000");
    const std::string expected = Slurp(ini());

    // The baseline has to be saved before this line, since both runs use the same path. The hook
    // is installed only afterwards, so the many single writes are not counted.
    Spit(ini(), start);
    int replacements = 0;
    SetFileReplaceHook([&replacements](const std::string&) { return ++replacements > 0; });
    IniFile file(ini());
    WriteOptions(file, "Taro", o, sounds, absence, broadcast);
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(Slurp(ini()), expected);
}

// The table is what Apply writes and start-up reads: every row of it, in its order.
TEST_F(SettingsTest, OptionTableListsEveryKeyApplyWrites) {
    IniFile file(ini());
    WriteOptions(file, "Taro", TOptions{}, TSoundFiles{}, TAbsenceMessage{}, "");
    std::vector<std::string> fromTable;
    for (const TSettingsKey& k : OptionKeys()) {
        EXPECT_STREQ(k.Section, kOptionSection);
        // Numbered keys are left out here, and names ending in a digit are left out of the written
        // list below. The comparison therefore holds only while no single key has a name ending in
        // a digit.
        if (k.Count == 1) fromTable.push_back(k.Name);
    }
    std::vector<std::string> written;
    for (const std::string& k : KeysOf("Option"))
        if (!isdigit(static_cast<unsigned char>(k.back()))) written.push_back(k);
    EXPECT_EQ(written, fromTable);
}

TEST_F(SettingsTest, SortClicksAreWrittenAtOnce) {
    IniFile file(ini());
    TOptions o;
    // Without a file this sets column 0 and ascending order, the state from which the first click
    // flips.
    ReadSort(file, o);
    ClickSortColumn(o, 0);  // the current column: the order flips
    WriteSort(file, o);
    EXPECT_EQ(file.ReadString(kMainWindowSection, "SortIndex", ""), "0");
    EXPECT_EQ(file.ReadString(kMainWindowSection, "SortUpper", ""), "0");

    ClickSortColumn(o, 1);  // another column: ascending by it
    WriteSort(file, o);
    EXPECT_EQ(file.ReadString(kMainWindowSection, "SortIndex", ""), "1");
    EXPECT_EQ(file.ReadString(kMainWindowSection, "SortUpper", ""), "1");

    TOptions r;
    // Starts from the opposite order, so the final check passes only if ReadSort really sets it.
    r.SortUpper = false;
    ReadSort(file, r);
    EXPECT_EQ(r.SortIndex, 1);
    EXPECT_TRUE(r.SortUpper);
}

TEST_F(SettingsTest, WindowGeometryRoundTripsWithItsExtras) {
    IniFile file(ini());
    // A negative Left is legitimate, for instance on a window partly off the screen, and must not
    // be corrected on the way.
    WriteGeometry(file, kInputTextWindowSection, {-20, 15, 400, 300});
    WriteSpliter(file, kInputTextWindowSection, 90);
    const int32_t widths[] = {10, 20, 30, 40};
    WriteColumns(file, kLogWindowSection, widths);

    const TWindowGeometry g = ReadGeometry(file, kInputTextWindowSection, kDesignedWidth, kDesignedHeight, 1024, 768);
    EXPECT_EQ(g.Left, -20);
    EXPECT_EQ(g.Top, 15);
    EXPECT_EQ(g.Width, 400);
    EXPECT_EQ(g.Height, 300);
    EXPECT_EQ(ReadSpliter(file, kInputTextWindowSection, kInputTextSpliter), 90);
    // Nothing was written to this section, so the default handed in comes back; the spliter of one
    // window does not affect another.
    EXPECT_EQ(ReadSpliter(file, kInputSelectWindowSection, kInputSelectSpliter), 64);
    EXPECT_EQ(ReadColumns(file, kLogWindowSection, kLogColumnWidths), (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_EQ(KeysOf(kLogWindowSection), (std::vector<std::string>{"Columns0", "Columns1", "Columns2", "Columns3"}));
}

TEST_F(SettingsTest, EventWindowIsCentredOnItsLoadedSizeOrReopensWhereItWas) {
    IniFile file(ini());
    // (1024 - 342) / 2 = 341.
    EXPECT_EQ(ReadEventGeometry(file, false, 1024, 768).Bounds.Left, 341) << "no file: centred at the designed size";

    WriteEventGeometry(file, {{5, 6, 400, 300}, false});
    EXPECT_EQ(KeysOf(kEventWindowSection),
              (std::vector<std::string>{"Left", "Top", "Width", "Height", "WindowNormal"}));

    // With true the stored position 5, 6 is ignored but the stored size is kept: (1024 - 400) / 2
    // = 312 and (768 - 300) / 2 = 234. WindowNormal comes back true although false was stored.
    const TEventWindowGeometry centred = ReadEventGeometry(file, true, 1024, 768);
    EXPECT_EQ(centred.Bounds.Left, 312);
    EXPECT_EQ(centred.Bounds.Top, 234);
    EXPECT_EQ(centred.Bounds.Width, 400);
    EXPECT_EQ(centred.Bounds.Height, 300);
    EXPECT_TRUE(centred.WindowNormal);

    const TEventWindowGeometry placed = ReadEventGeometry(file, false, 1024, 768);
    EXPECT_EQ(placed.Bounds.Left, 5);
    EXPECT_EQ(placed.Bounds.Top, 6);
    EXPECT_FALSE(placed.WindowNormal);

    // Without Left and Top the window is centred even though false is passed: (1024 - 200) / 2 =
    // 412 and (768 - 100) / 2 = 334. The IniFile object was made before this rewrite, so its reads
    // must see the file's present content.
    Spit(ini(), "[EventWindow]\r\nWidth=200\r\nHeight=100\r\n");
    const TEventWindowGeometry sized = ReadEventGeometry(file, false, 1024, 768);
    EXPECT_EQ(sized.Bounds.Left, 412) << "centring uses the loaded size";
    EXPECT_EQ(sized.Bounds.Top, 334);
    EXPECT_TRUE(sized.WindowNormal);
}

}  // namespace
}  // namespace tw
