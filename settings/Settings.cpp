/*
 * Maps options, sort order, window geometry, splitter and column widths to keys of an IniFile and
 * back. Boolean and integer options go through entries that pair a key name with a TOptions
 * member, which the Read and Write overloads apply. The port has its own reader, so ReadOptions
 * leaves it alone, while WriteOptions stores it with the rest. The groups are plain sequences of
 * single-key accesses, so a write that throws partway leaves the earlier keys changed. Screen and
 * designed sizes come from the caller.
 */
#include "settings/Settings.h"

#include <string_view>

namespace tw {
namespace {

// The defaults are the initial values of TOptions; the tables give the keys in the
// order the file lists them.
struct BoolKey {
    const char* key;
    // A member pointer names the field without an object, so one entry serves the loaded options,
    // the saved ones and kDefaults.
    bool TOptions::*member;
};
struct IntKey {
    const char* key;
    int32_t TOptions::*member;
};

// WriteString adds a missing key at the end of its section, so the order here becomes the order in
// a newly written file. An entry added here is both read and written.
constexpr BoolKey kCustomizeFlags[] = {
    {"CustomizeTaskTray", &TOptions::CustomizeTaskTray},
    {"CustomizeTaskBar", &TOptions::CustomizeTaskBar},
    {"CustomizeAutoRecv", &TOptions::CustomizeAutoRecv},
    {"CustomizeReplyHide", &TOptions::CustomizeReplyHide},
    {"CustomizeSendHide", &TOptions::CustomizeSendHide},
    {"CustomizeRecvWithMessage", &TOptions::CustomizeRecvWithMessage},
    {"CustomizeLog", &TOptions::CustomizeLog},
    {"CustomizeStartLogin", &TOptions::CustomizeStartLogin},
    {"CustomizeStartFormHide", &TOptions::CustomizeStartFormHide},
    {"CustomizeShowTopMost", &TOptions::CustomizeShowTopMost},
};
constexpr BoolKey kEventFlags[] = {
    {"EventOtherLogin", &TOptions::EventOtherLogin},
    {"EventOtherLogout", &TOptions::EventOtherLogout},
    {"EventOtherAbsence", &TOptions::EventOtherAbsence},
    {"EventOtherNonAbsence", &TOptions::EventOtherNonAbsence},
    {"EventRecv", &TOptions::EventRecv},
    {"EventMessageOpen", &TOptions::EventMessageOpen},
    {"EventShowCenter", &TOptions::EventShowCenter},
    {"EventShowTopMost", &TOptions::EventShowTopMost},
    {"EventAutoClose", &TOptions::EventAutoClose},
};
// Single entries, which ReadOptions and WriteOptions handle at set points between their loops;
// ReadNetworkPort reads the two port entries.
constexpr IntKey kSoundKind{"CustomizeSoundKind", &TOptions::CustomizeSoundKind};
constexpr IntKey kAnimationMouse{"AnimationMouse", &TOptions::AnimationMouse};
constexpr IntKey kEventAutoCloseTime{"EventAutoCloseTime", &TOptions::EventAutoCloseTime};
constexpr BoolKey kNetworkPort{"NetworkPort", &TOptions::NetworkPort};
constexpr IntKey kNetworkPortNo{"NetworkPortNo", &TOptions::NetworkPortNo};

const TOptions kDefaults{};

void Read(const IniFile& ini, TOptions& o, const BoolKey& k) {
    // A missing key puts the member back to its default; whatever o held before is not kept.
    o.*k.member = ini.ReadBool(kOptionSection, k.key, kDefaults.*k.member);
}
void Read(const IniFile& ini, TOptions& o, const IntKey& k) {
    // The number is stored as parsed; ReadNetworkPort makes its own range test.
    o.*k.member = ini.ReadInteger(kOptionSection, k.key, kDefaults.*k.member);
}
void Write(IniFile& ini, const TOptions& o, const BoolKey& k) {
    ini.WriteBool(kOptionSection, k.key, o.*k.member);
}
void Write(IniFile& ini, const TOptions& o, const IntKey& k) {
    ini.WriteInteger(kOptionSection, k.key, o.*k.member);
}

// The argument from must not be empty, since an empty match is found at every position and the
// loop would not end. For the two line-break forms used here, a match cannot start inside a
// double-byte character, because CR and "&" are not CP932 trail bytes.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Resuming behind the inserted text keeps a replacement that contains from from being
        // replaced again. In "a&|b" the match is at 1 and the search goes on at 3.
        pos += to.size();
    }
    return text;
}

// Numbers count from 0, as the arrays do: "Columns" and 0 give "Columns0".
std::string Numbered(const char* key, int n) {
    return key + std::to_string(n);
}

}  // namespace

// Returns the port to open and also stores both raw settings in options.
uint16_t ReadNetworkPort(const IniFile& ini, TOptions& options) {
    Read(ini, options, kNetworkPort);
    Read(ini, options, kNetworkPortNo);
    // A number outside the port range would otherwise be cut to 16 bits and open an
    // unrelated port.
    if (options.NetworkPort && options.NetworkPortNo >= 1 && options.NetworkPortNo <= 65535)
        return static_cast<uint16_t>(options.NetworkPortNo);
    // Taken when the option is off or the number is out of range. The stored number is not
    // corrected: 70000 yields 51000 here while NetworkPortNo stays 70000.
    return kStandardPort;
}

// Fills the three reference arguments in place; the two strings that belong to none of them come
// back in the result. The port and sort members are not touched.
TLoadedOptions ReadOptions(const IniFile& ini, const std::string& machineName, TOptions& options,
                           TSoundFiles& soundFiles, TAbsenceMessage& absence) {
    TLoadedOptions loaded;
    // The machine name stands in only for a missing key; a handle name stored empty stays empty.
    loaded.HandleName = ini.ReadString(kOptionSection, "HandleName", machineName);
    for (const BoolKey& k : kCustomizeFlags) Read(ini, options, k);
    Read(ini, options, kSoundKind);
    Read(ini, options, kAnimationMouse);
    for (int n = 0; n < static_cast<int>(soundFiles.size()); ++n)
        soundFiles[n] = ini.ReadString(kOptionSection, Numbered("CustomizeSoundFile", n), "");
    for (const BoolKey& k : kEventFlags) Read(ini, options, k);
    Read(ini, options, kEventAutoCloseTime);
    loaded.NetworkBroadcast = ini.ReadString(kOptionSection, "NetworkBroadcast", "");
    for (int n = 0; n < kAbsenceKinds; ++n) {
        absence[n].Title = ini.ReadString(kOptionSection, Numbered("Absence-Title", n), "");
        // The 1023-byte limit of ReadString applies to the stored form. Marker and line break are
        // both two bytes, so the replacement does not change the length.
        absence[n].Message =
            ReplaceAll(ini.ReadString(kOptionSection, Numbered("Absence-Message", n), ""), "&|", "\r\n");
    }
    return loaded;
}

void WriteOptions(IniFile& ini, const std::string& handleName, const TOptions& options, const TSoundFiles& soundFiles,
                  const TAbsenceMessage& absence, const std::string& networkBroadcast) {
    // No failure is caught on the way down, so the first one ends the sequence and the keys after
    // it keep their old values.
    ini.WriteString(kOptionSection, "HandleName", handleName);
    for (const BoolKey& k : kCustomizeFlags) Write(ini, options, k);
    Write(ini, options, kSoundKind);
    for (int n = 0; n < static_cast<int>(soundFiles.size()); ++n)
        ini.WriteString(kOptionSection, Numbered("CustomizeSoundFile", n), soundFiles[n]);
    Write(ini, options, kAnimationMouse);
    for (int n = 0; n < kAbsenceKinds; ++n) {
        ini.WriteString(kOptionSection, Numbered("Absence-Title", n), absence[n].Title);
        // The replacement must come before WriteString, which turns CR and LF into spaces and
        // would lose the row breaks. A lone CR or LF has no marker and is stored as a space.
        ini.WriteString(kOptionSection, Numbered("Absence-Message", n), ReplaceAll(absence[n].Message, "\r\n", "&|"));
    }
    for (const BoolKey& k : kEventFlags) Write(ini, options, k);
    Write(ini, options, kEventAutoCloseTime);
    ini.WriteString(kOptionSection, "NetworkBroadcast", networkBroadcast);
    Write(ini, options, kNetworkPort);
    Write(ini, options, kNetworkPortNo);
}

// The sort keys live under kMainWindowSection, so WriteOptions does not store them.
void ReadSort(const IniFile& ini, TOptions& options) {
    options.SortIndex = ini.ReadInteger(kMainWindowSection, "SortIndex", kDefaults.SortIndex);
    options.SortUpper = ini.ReadBool(kMainWindowSection, "SortUpper", kDefaults.SortUpper);
}

void WriteSort(IniFile& ini, const TOptions& options) {
    ini.WriteInteger(kMainWindowSection, "SortIndex", options.SortIndex);
    ini.WriteBool(kMainWindowSection, "SortUpper", options.SortUpper);
}

// Changes memory only; WriteSort stores the result. From column 2 with SortUpper true, a click on
// 2 gives false, and a click on 4 then gives column 4 with true.
void ClickSortColumn(TOptions& options, int32_t column) {
    if (column == options.SortIndex) {
        options.SortUpper = !options.SortUpper;
    } else {
        options.SortIndex = column;
        options.SortUpper = true;
    }
}

int32_t CentredOrigin(int screenSize, int windowSize) {
    // A 342 wide window on a 1920 wide screen starts at 789. A window larger than the screen gets
    // a negative origin: 300 and 342 give -21.
    return (screenSize - windowSize) / 2;
}

TWindowGeometry ReadGeometry(const IniFile& ini, const std::string& section, int designedWidth, int designedHeight,
                             int screenWidth, int screenHeight) {
    TWindowGeometry g;
    // The default centres the designed size even when a different Width is stored, unlike
    // ReadEventGeometry, which centres the size it has read.
    g.Left = ini.ReadInteger(section, "Left", CentredOrigin(screenWidth, designedWidth));
    g.Top = ini.ReadInteger(section, "Top", CentredOrigin(screenHeight, designedHeight));
    g.Width = ini.ReadInteger(section, "Width", designedWidth);
    g.Height = ini.ReadInteger(section, "Height", designedHeight);
    return g;
}

void WriteGeometry(IniFile& ini, const std::string& section, const TWindowGeometry& g) {
    ini.WriteInteger(section, "Left", g.Left);
    ini.WriteInteger(section, "Top", g.Top);
    ini.WriteInteger(section, "Width", g.Width);
    ini.WriteInteger(section, "Height", g.Height);
}

TEventWindowGeometry ReadEventGeometry(const IniFile& ini, bool eventShowCenter, int screenWidth, int screenHeight) {
    TEventWindowGeometry g;
    TWindowGeometry& b = g.Bounds;
    // The size is read first because both ways of placing the window centre on it: a stored Width
    // of 500 on a 1920 wide screen gives Left 710.
    b.Width = ini.ReadInteger(kEventWindowSection, "Width", kDesignedWidth);
    b.Height = ini.ReadInteger(kEventWindowSection, "Height", kDesignedHeight);
    if (eventShowCenter) {
        b.Left = CentredOrigin(screenWidth, b.Width);
        b.Top = CentredOrigin(screenHeight, b.Height);
        // Stored Left, Top and WindowNormal are ignored when centring, so WindowNormal keeps the
        // initial value of the struct.
        return g;
    }
    b.Left = ini.ReadInteger(kEventWindowSection, "Left", CentredOrigin(screenWidth, b.Width));
    b.Top = ini.ReadInteger(kEventWindowSection, "Top", CentredOrigin(screenHeight, b.Height));
    g.WindowNormal = ini.ReadBool(kEventWindowSection, "WindowNormal", true);
    return g;
}

void WriteEventGeometry(IniFile& ini, const TEventWindowGeometry& g) {
    // The position is stored even if centring is on; it counts again once that option is off.
    WriteGeometry(ini, kEventWindowSection, g.Bounds);
    ini.WriteBool(kEventWindowSection, "WindowNormal", g.WindowNormal);
}

int32_t ReadSpliter(const IniFile& ini, const std::string& section, int32_t designedHeight) {
    // The key's spelling has to match WriteSpliter, or a stored height would no longer be found.
    return ini.ReadInteger(section, "Spliter", designedHeight);
}

void WriteSpliter(IniFile& ini, const std::string& section, int32_t height) {
    ini.WriteInteger(section, "Spliter", height);
}

// Gives one width per designed column. Each missing or unreadable key falls back on its own, and
// higher numbers in the file are ignored.
std::vector<int32_t> ReadColumns(const IniFile& ini, const std::string& section,
                                 std::span<const int> designedWidths) {
    std::vector<int32_t> widths;
    widths.reserve(designedWidths.size());
    for (size_t n = 0; n < designedWidths.size(); ++n)
        widths.push_back(ini.ReadInteger(section, Numbered("Columns", static_cast<int>(n)), designedWidths[n]));
    return widths;
}

// Keys numbered at or above widths.size() are left in the file as they are.
void WriteColumns(IniFile& ini, const std::string& section, std::span<const int32_t> widths) {
    for (size_t n = 0; n < widths.size(); ++n)
        ini.WriteInteger(section, Numbered("Columns", static_cast<int>(n)), widths[n]);
}

}  // namespace tw
