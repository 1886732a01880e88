/*
 * Moves settings between memory and the sections of an IniFile. The "Option" section is driven by
 * one table whose rows tie a key to a member or text, so reading, comparing and writing follow the
 * same rows. Window sections share a small set of key names, and the caller says which section
 * they are used in. At start-up ReadNetworkPort runs first and ReadOptions later, which leaves the
 * two port settings as the first call loaded them. A write of several keys is bracketed in a write
 * group that ends with Commit.
 */
#include "core/Settings.h"

#include <optional>
#include <stdexcept>
#include <string_view>

#include "network/TellwaterNetwork.h"
#include "network/WireFormat.h"

namespace tw {
namespace {

// What the "Option" section holds, wherever it lives in memory.
struct TOptionValues {
    // Plain pointers into the caller's objects, so a TOptionValues must not outlive them. One may
    // be null as long as no row that goes through it is used; ReadNetworkPort sets Options alone.
    std::string* HandleName;
    TOptions* Options;
    TSoundFiles* SoundFiles;
    TAbsenceMessage* Absence;
    std::string* NetworkBroadcast;
};

// A row of the "Option" table: the key, and the setting it is read into and written
// from (a flag, a number or a text of the numbered family).
struct TOptionKey {
    TSettingsKey Key;
    // Each row sets exactly one of Flag, Number and Text. The functions below test Flag, then
    // Number, and otherwise call Text unchecked, so a row with none of the three would call a null
    // pointer.
    bool TOptions::*Flag = nullptr;
    int32_t TOptions::*Number = nullptr;
    // Returns a reference so that one accessor serves both directions. n is the position in the
    // numbered family and stays 0 for a single key.
    std::string& (*Text)(const TOptionValues&, size_t n) = nullptr;
    bool DefaultIsMachineName = false;
    // Affects the write order only; reading takes the rows one after the other. The next row must
    // exist and is walked with this row's Count, so both rows need the same Count.
    bool PairedWithNext = false;  // n-th key of this row, then of the next row, for each n
};

constexpr TSettingsKey Bool(const char* name) {
    return {kOptionSection, name, TKeyType::Boolean};
}
constexpr TSettingsKey Int(const char* name) {
    return {kOptionSection, name, TKeyType::Integer};
}
constexpr TSettingsKey Texts(const char* name, int count, bool lineBreaks = false) {
    return {kOptionSection, name, TKeyType::Text, count, lineBreaks};
}

// The defaults of flags and numbers are the initial values of TOptions.
const TOptionKey kOptionTable[] = {
    {Texts("HandleName", 1), nullptr, nullptr,
     [](const TOptionValues& v, size_t) -> std::string& { return *v.HandleName; }, true},
    {Bool("CustomizeTaskTray"), &TOptions::CustomizeTaskTray},
    {Bool("CustomizeTaskBar"), &TOptions::CustomizeTaskBar},
    {Bool("CustomizeAutoRecv"), &TOptions::CustomizeAutoRecv},
    {Bool("CustomizeReplyHide"), &TOptions::CustomizeReplyHide},
    {Bool("CustomizeSendHide"), &TOptions::CustomizeSendHide},
    {Bool("CustomizeRecvWithMessage"), &TOptions::CustomizeRecvWithMessage},
    {Bool("CustomizeLog"), &TOptions::CustomizeLog},
    {Bool("CustomizeStartLogin"), &TOptions::CustomizeStartLogin},
    {Bool("CustomizeStartFormHide"), &TOptions::CustomizeStartFormHide},
    {Bool("CustomizeShowTopMost"), &TOptions::CustomizeShowTopMost},
    {Int("CustomizeSoundKind"), nullptr, &TOptions::CustomizeSoundKind},
    {Texts("CustomizeSoundFile", 3), nullptr, nullptr,
     [](const TOptionValues& v, size_t n) -> std::string& { return (*v.SoundFiles)[n]; }},
    {Int("AnimationMouse"), nullptr, &TOptions::AnimationMouse},
    // Title and message of each absence kind alternate: "Absence-Title" n, "Absence-Message" n.
    {Texts("Absence-Title", kAbsenceKinds), nullptr, nullptr,
     [](const TOptionValues& v, size_t n) -> std::string& { return (*v.Absence)[n].Title; }, false, true},
    {Texts("Absence-Message", kAbsenceKinds, true), nullptr, nullptr,
     [](const TOptionValues& v, size_t n) -> std::string& { return (*v.Absence)[n].Message; }},
    {Bool("EventOtherLogin"), &TOptions::EventOtherLogin},
    {Bool("EventOtherLogout"), &TOptions::EventOtherLogout},
    {Bool("EventOtherAbsence"), &TOptions::EventOtherAbsence},
    {Bool("EventOtherNonAbsence"), &TOptions::EventOtherNonAbsence},
    {Bool("EventRecv"), &TOptions::EventRecv},
    {Bool("EventMessageOpen"), &TOptions::EventMessageOpen},
    {Bool("EventShowCenter"), &TOptions::EventShowCenter},
    {Bool("EventShowTopMost"), &TOptions::EventShowTopMost},
    {Bool("EventAutoClose"), &TOptions::EventAutoClose},
    {Int("EventAutoCloseTime"), nullptr, &TOptions::EventAutoCloseTime},
    {Texts("NetworkBroadcast", 1), nullptr, nullptr,
     [](const TOptionValues& v, size_t) -> std::string& { return *v.NetworkBroadcast; }},
    {Bool("NetworkPort"), &TOptions::NetworkPort},
    {Int("NetworkPortNo"), nullptr, &TOptions::NetworkPortNo},
};

const TSettingsKey kSortIndex{kMainWindow.Section, "SortIndex", TKeyType::Integer};
const TSettingsKey kSortUpper{kMainWindow.Section, "SortUpper", TKeyType::Boolean};
// The section is null because several windows use these names; the functions below take only Name
// from here and get the section from their caller.
const TSettingsKey kLeft{nullptr, "Left", TKeyType::Integer};
const TSettingsKey kTop{nullptr, "Top", TKeyType::Integer};
const TSettingsKey kWidth{nullptr, "Width", TKeyType::Integer};
const TSettingsKey kHeight{nullptr, "Height", TKeyType::Integer};
const TSettingsKey kSpliter{nullptr, "Spliter", TKeyType::Integer};
// Count stays 1 although the keys are numbered: ReadColumns and WriteColumns call Numbered
// directly, and the number of columns comes from the caller's span.
const TSettingsKey kColumns{nullptr, "Columns", TKeyType::Integer};
const TSettingsKey kWindowNormal{kEventWindow.Section, "WindowNormal", TKeyType::Boolean};

// A missing key falls back to these values, not to what the caller's TOptions held before, so a
// read also resets members whose keys are absent.
const TOptions kDefaults{};

std::string Numbered(const TSettingsKey& key, size_t n) {
    return key.Name + std::to_string(n);
}

// A single key keeps its bare name, "HandleName", while "CustomizeSoundFile" with Count 3 gives
// "CustomizeSoundFile0" to "CustomizeSoundFile2".
std::string KeyName(const TSettingsKey& key, size_t n) {
    return key.Count > 1 ? Numbered(key, n) : std::string(key.Name);
}

// Reads the whole family of one row. machineName matters only to a row with DefaultIsMachineName;
// the other texts default to empty.
void ReadRow(const IniFile& ini, const TOptionKey& row, const TOptionValues& v, const std::string& machineName) {
    for (size_t n = 0; n < static_cast<size_t>(row.Key.Count); ++n) {
        const std::string name = KeyName(row.Key, n);
        if (row.Flag) {
            v.Options->*row.Flag = ini.ReadBool(kOptionSection, name, kDefaults.*row.Flag);
        } else if (row.Number) {
            v.Options->*row.Number = ini.ReadInteger(kOptionSection, name, kDefaults.*row.Number);
        } else {
            std::string text = ini.ReadString(kOptionSection, name, row.DefaultIsMachineName ? machineName : "");
            // Undoes the replacement made in WriteKey: a stored "A&|B" becomes A, CR LF, B.
            if (row.Key.LineBreaksAsSeparator) TTellwaterNetwork::ReplaceAll(wire::kSeparator, "\r\n", text);
            row.Text(v, n) = std::move(text);
        }
    }
}

// Writes one key, not the whole row, because WriteOptions chooses keys singly and alternates
// between paired rows.
void WriteKey(IniFile& ini, const TOptionKey& row, const TOptionValues& v, size_t n) {
    const std::string name = KeyName(row.Key, n);
    if (row.Flag) {
        ini.WriteBool(kOptionSection, name, v.Options->*row.Flag);
    } else if (row.Number) {
        ini.WriteInteger(kOptionSection, name, v.Options->*row.Number);
    } else if (row.Key.LineBreaksAsSeparator) {
        // The replacement works on a copy, since row.Text refers to the caller's own message,
        // which must keep its CR LF.
        std::string text = row.Text(v, n);
        TTellwaterNetwork::ReplaceAll("\r\n", wire::kSeparator, text);
        ini.WriteString(kOptionSection, name, text);
    } else {
        ini.WriteString(kOptionSection, name, row.Text(v, n));
    }
}

// Compares the values in memory, not the file. Messages are compared with their CR LF still in
// place, the form both sides hold.
bool SameValue(const TOptionKey& row, const TOptionValues& a, const TOptionValues& b, size_t n) {
    if (row.Flag) return a.Options->*row.Flag == b.Options->*row.Flag;
    if (row.Number) return a.Options->*row.Number == b.Options->*row.Number;
    return row.Text(a, n) == row.Text(b, n);
}

// A line break cannot be part of a value, so it tells a missing key from any present one.
bool KeyPresent(const IniFile& ini, const TOptionKey& row, size_t n) {
    return ini.ReadString(kOptionSection, KeyName(row.Key, n), "\n") != "\n";
}

// The cast is needed because TOptionValues holds non-const pointers. The result may only be read
// through, as SameValue does; writing through it would change an object the caller passed as
// const.
TOptionValues ValuesOf(const TOptionsShown& s) {
    auto& m = const_cast<TOptionsShown&>(s);
    return {&m.HandleName, &m.Options, &m.SoundFiles, &m.Absence, &m.NetworkBroadcast};
}

const TOptionKey& OptionRow(const char* name) {
    for (const TOptionKey& row : kOptionTable)
        if (std::string_view(row.Key.Name) == name) return row;
    // The names passed in are literals in this code, so a miss means the table and a caller
    // disagree, not that the settings file is bad.
    throw std::logic_error(name);
}

}  // namespace

std::span<const TSettingsKey> OptionKeys() {
    // Built on the first call and kept until the program ends, so the returned span stays valid
    // for callers that hold on to it.
    static const std::vector<TSettingsKey> keys = [] {
        std::vector<TSettingsKey> out;
        for (const TOptionKey& row : kOptionTable) out.push_back(row.Key);
        return out;
    }();
    return keys;
}

uint16_t ReadNetworkPort(const IniFile& ini, TOptions& options) {
    // The two port rows touch only Options, so the other pointers can be null. Reading a text row
    // with this v would dereference one of them.
    const TOptionValues v{nullptr, &options, nullptr, nullptr, nullptr};
    ReadRow(ini, OptionRow("NetworkPort"), v, "");
    ReadRow(ini, OptionRow("NetworkPortNo"), v, "");
    // A number outside the port range would otherwise be cut to 16 bits and open an
    // unrelated port.
    if (options.NetworkPort && options.NetworkPortNo >= 1 && options.NetworkPortNo <= 65535)
        return static_cast<uint16_t>(options.NetworkPortNo);
    // options keeps the number as stored even when it is not used: with 70000 in the file the port
    // is 51000, but NetworkPortNo stays 70000. Cut to 16 bits it would have been 4464.
    return kStandardPort;
}

TLoadedOptions ReadOptions(const IniFile& ini, const std::string& machineName, TOptions& options,
                           TSoundFiles& soundFiles, TAbsenceMessage& absence) {
    TLoadedOptions loaded;
    const TOptionValues v{&loaded.HandleName, &options, &soundFiles, &absence, &loaded.NetworkBroadcast};
    const IniFile::ReadGroup group(ini);
    // The port rows are skipped so that options keeps the values the port was chosen from, even if
    // the file has changed since ReadNetworkPort. A caller that has not run ReadNetworkPort gets
    // no port settings from here.
    for (const TOptionKey& row : kOptionTable)
        if (row.Number != &TOptions::NetworkPortNo && row.Flag != &TOptions::NetworkPort)
            ReadRow(ini, row, v, machineName);
    return loaded;
}

void WriteOptions(IniFile& ini, const std::string& handleName, const TOptions& options, const TSoundFiles& soundFiles,
                  const TAbsenceMessage& absence, const std::string& networkBroadcast, const TOptionsShown* shown) {
    // The table's accessors serve reading and writing; writing only reads through them.
    const TOptionValues v{const_cast<std::string*>(&handleName), const_cast<TOptions*>(&options),
                          const_cast<TSoundFiles*>(&soundFiles), const_cast<TAbsenceMessage*>(&absence),
                          const_cast<std::string*>(&networkBroadcast)};
    // Which keys to write is settled from one parse, before the group changes anything.
    std::vector<std::pair<const TOptionKey*, size_t>> keys;
    {
        // The read group exists only when there is something to compare, and the inner block
        // closes it before the write group opens.
        std::optional<IniFile::ReadGroup> reads;
        if (shown) reads.emplace(ini);
        auto take = [&](const TOptionKey& row, size_t n) {
            // Without shown every key is taken and the file is not consulted. With it, a key is
            // taken when its value was changed or the file lacks it, so a default the user left
            // alone still gets written once.
            if (!shown || !SameValue(row, v, ValuesOf(*shown), n) || !KeyPresent(ini, row, n))
                keys.emplace_back(&row, n);
        };
        for (size_t i = 0; i < std::size(kOptionTable); ++i) {
            const TOptionKey& row = kOptionTable[i];
            const bool paired = row.PairedWithNext;
            for (size_t n = 0; n < static_cast<size_t>(row.Key.Count); ++n) {
                take(row, n);
                // Gives "Absence-Title0", "Absence-Message0", "Absence-Title1", "Absence-Message1"
                // and so on, instead of all titles followed by all messages.
                if (paired) take(kOptionTable[i + 1], n);
            }
            // The partner row was handled in the loop above; without this step its keys would be
            // listed a second time.
            if (paired) ++i;
        }
    }
    IniFile::WriteGroup group(ini);
    // Values come from v, the caller's current settings; shown only decided which keys are in the
    // list.
    for (const auto& [row, n] : keys) WriteKey(ini, *row, v, n);
    group.Commit();
}

void ReadSort(const IniFile& ini, TOptions& options) {
    const IniFile::ReadGroup group(ini);
    options.SortIndex = ini.ReadInteger(kSortIndex.Section, kSortIndex.Name, kDefaults.SortIndex);
    options.SortUpper = ini.ReadBool(kSortUpper.Section, kSortUpper.Name, kDefaults.SortUpper);
}

void WriteSort(IniFile& ini, const TOptions& options) {
    IniFile::WriteGroup group(ini);
    ini.WriteInteger(kSortIndex.Section, kSortIndex.Name, options.SortIndex);
    ini.WriteBool(kSortUpper.Section, kSortUpper.Name, options.SortUpper);
    group.Commit();
}

// With SortIndex 2 and SortUpper true, a click on column 2 makes SortUpper false; a click on
// column 4 then gives SortIndex 4 and SortUpper true. The column is stored without a range check.
void ClickSortColumn(TOptions& options, int32_t column) {
    if (column == options.SortIndex) {
        options.SortUpper = !options.SortUpper;
    } else {
        options.SortIndex = column;
        options.SortUpper = true;
    }
}

// A 342 wide window on a 1920 wide screen starts at 789. A window larger than the screen gets a
// negative origin: 537 on 300 gives -118, so both edges hang over.
int32_t CentredOrigin(int screenSize, int windowSize) {
    return (screenSize - windowSize) / 2;
}

TWindowGeometry ReadGeometry(const IniFile& ini, const TWindowSection& window, int screenWidth, int screenHeight) {
    return ReadGeometry(ini, window.Section, window.DesignedWidth, window.DesignedHeight, screenWidth, screenHeight);
}

TWindowGeometry ReadGeometry(const IniFile& ini, const std::string& section, int designedWidth, int designedHeight,
                             int screenWidth, int screenHeight) {
    const IniFile::ReadGroup group(ini);
    TWindowGeometry g;
    // The default is centred on the designed width even if the file holds another "Width". Stored
    // positions and sizes are returned as they are, without fitting them to the screen.
    g.Left = ini.ReadInteger(section, kLeft.Name, CentredOrigin(screenWidth, designedWidth));
    g.Top = ini.ReadInteger(section, kTop.Name, CentredOrigin(screenHeight, designedHeight));
    g.Width = ini.ReadInteger(section, kWidth.Name, designedWidth);
    g.Height = ini.ReadInteger(section, kHeight.Name, designedHeight);
    return g;
}

void WriteGeometry(IniFile& ini, const std::string& section, const TWindowGeometry& g) {
    IniFile::WriteGroup group(ini);
    ini.WriteInteger(section, kLeft.Name, g.Left);
    ini.WriteInteger(section, kTop.Name, g.Top);
    ini.WriteInteger(section, kWidth.Name, g.Width);
    ini.WriteInteger(section, kHeight.Name, g.Height);
    group.Commit();
}

TEventWindowGeometry ReadEventGeometry(const IniFile& ini, bool eventShowCenter, int screenWidth, int screenHeight) {
    const IniFile::ReadGroup group(ini);
    const char* const section = kEventWindow.Section;
    TEventWindowGeometry g;
    TWindowGeometry& b = g.Bounds;
    // The size has to be read before the position, because both ways of placing the window below
    // centre on the loaded size: a stored width of 400 on a 1920 wide screen gives a left edge of
    // 760.
    b.Width = ini.ReadInteger(section, kWidth.Name, kEventWindow.DesignedWidth);
    b.Height = ini.ReadInteger(section, kHeight.Name, kEventWindow.DesignedHeight);
    if (eventShowCenter) {
        b.Left = CentredOrigin(screenWidth, b.Width);
        b.Top = CentredOrigin(screenHeight, b.Height);
        // Leaves WindowNormal at its initial true, so a centred event window opens normal whatever
        // the file says.
        return g;
    }
    b.Left = ini.ReadInteger(section, kLeft.Name, CentredOrigin(screenWidth, b.Width));
    b.Top = ini.ReadInteger(section, kTop.Name, CentredOrigin(screenHeight, b.Height));
    g.WindowNormal = ini.ReadBool(section, kWindowNormal.Name, true);
    return g;
}

void WriteEventGeometry(IniFile& ini, const TEventWindowGeometry& g) {
    IniFile::WriteGroup group(ini);
    // WriteGeometry opens and commits a group of its own inside this one, so this relies on
    // IniFile accepting nested groups.
    WriteGeometry(ini, kEventWindow.Section, g.Bounds);
    ini.WriteBool(kEventWindow.Section, kWindowNormal.Name, g.WindowNormal);
    group.Commit();
}

int32_t ReadSpliter(const IniFile& ini, const std::string& section, int32_t designedHeight) {
    return ini.ReadInteger(section, kSpliter.Name, designedHeight);
}

void WriteSpliter(IniFile& ini, const std::string& section, int32_t height) {
    ini.WriteInteger(section, kSpliter.Name, height);
}

// The result has exactly one width per designed column. Each missing key falls back on its own:
// without "Columns1" the main window's second column gets 63 while the others keep their stored
// widths.
std::vector<int32_t> ReadColumns(const IniFile& ini, const std::string& section,
                                 std::span<const int> designedWidths) {
    const IniFile::ReadGroup group(ini);
    std::vector<int32_t> widths;
    widths.reserve(designedWidths.size());
    for (size_t n = 0; n < designedWidths.size(); ++n)
        widths.push_back(ini.ReadInteger(section, Numbered(kColumns, n), designedWidths[n]));
    return widths;
}

// Writes as many keys as there are widths; numbered keys beyond that count are not touched.
void WriteColumns(IniFile& ini, const std::string& section, std::span<const int32_t> widths) {
    IniFile::WriteGroup group(ini);
    for (size_t n = 0; n < widths.size(); ++n) ini.WriteInteger(section, Numbered(kColumns, n), widths[n]);
    group.Commit();
}

TWindowSettings ReadWindowSettings(const IniFile& ini, const TWindowSection& window, int screenWidth,
                                   int screenHeight) {
    // Held across the three reads below, two of which open a read group of their own inside it.
    const IniFile::ReadGroup group(ini);
    TWindowSettings s;
    s.Geometry = ReadGeometry(ini, window, screenWidth, screenHeight);
    // A window designed without a splitter has DesignedSpliter 0; its key is not looked up and
    // Spliter stays 0.
    if (window.DesignedSpliter > 0) s.Spliter = ReadSpliter(ini, window.Section, window.DesignedSpliter);
    s.Columns = ReadColumns(ini, window.Section, window.DesignedColumns);
    return s;
}

void WriteWindowSettings(IniFile& ini, const TWindowSection& window, const TWindowSettings& s) {
    IniFile::WriteGroup group(ini);
    WriteGeometry(ini, window.Section, s.Geometry);
    // The same test as in ReadWindowSettings, so the placeholder 0 of a window without a splitter
    // does not reach the file.
    if (window.DesignedSpliter > 0) WriteSpliter(ini, window.Section, s.Spliter);
    WriteColumns(ini, window.Section, s.Columns);
    group.Commit();
}

}  // namespace tw
