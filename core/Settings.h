#pragma once
// The one owner of the settings file's keys: every section and key with its type,
// default and how it is stored, and the groups of reads and writes the windows make.
// Windows read and write their settings only through these functions.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "core/SharedState.h"

namespace tw {

inline constexpr const char* kIniFileName = "Tellwater2.INI";
inline constexpr const char* kOptionSection = "Option";
inline constexpr uint16_t kStandardPort = 51000;

enum class TKeyType { Text, Integer, Boolean };

// One key of the settings file, or one numbered family of keys: Count > 1 means the
// names Name + "0" to Name + decimal(Count - 1), plain decimal without leading zeros.
struct TSettingsKey {
    const char* Section;
    const char* Name;
    TKeyType Type;
    int Count = 1;
    bool LineBreaksAsSeparator = false;  // CR LF stored as "&|"
};

// Every key of "Option", in the order the file lists them and Apply writes them.
std::span<const TSettingsKey> OptionKeys();

// Designed sizes.
inline constexpr int kDesignedWidth = 342, kDesignedHeight = 273;  // send, recv, absence, event, input, log
inline constexpr int kMainDesignedWidth = 537, kMainDesignedHeight = 357;
inline constexpr int kNoticeDesignedWidth = 350, kNoticeDesignedHeight = 300;  // overall
inline constexpr int kMainColumnWidths[6] = {150, 63, 64, 70, 85, 90};
inline constexpr int kLogColumnWidths[4] = {62, 50, 50, 155};
inline constexpr int kInputTextSpliter = 68;    // the text memo
inline constexpr int kInputSelectSpliter = 64;  // the choice list
inline constexpr int kLogSpliter = 106;         // the log list

// A window's own section: "Left", "Top", "Width", "Height", and "Spliter" (when
// DesignedSpliter > 0) and "Columns" n (one per designed width) where it has them.
struct TWindowSection {
    const char* Section;
    int DesignedWidth;
    int DesignedHeight;
    int DesignedSpliter = 0;
    std::span<const int> DesignedColumns = {};
};

inline constexpr TWindowSection kMainWindow{"MainWindow", kMainDesignedWidth, kMainDesignedHeight, 0,
                                            kMainColumnWidths};
inline constexpr TWindowSection kSendWindow{"SendWindow", kDesignedWidth, kDesignedHeight};
inline constexpr TWindowSection kRecvWindow{"RecvWindow", kDesignedWidth, kDesignedHeight};
inline constexpr TWindowSection kAbsenceWindow{"AbsenceWindow", kDesignedWidth, kDesignedHeight};
inline constexpr TWindowSection kEventWindow{"EventWindow", kDesignedWidth, kDesignedHeight};  // and "WindowNormal"
inline constexpr TWindowSection kInputLineWindow{"InputLineWindow", kDesignedWidth, kDesignedHeight};
inline constexpr TWindowSection kInputTextWindow{"InputTextWindow", kDesignedWidth, kDesignedHeight,
                                                 kInputTextSpliter};
inline constexpr TWindowSection kInputSelectWindow{"InputSelectWindow", kDesignedWidth, kDesignedHeight,
                                                   kInputSelectSpliter};
inline constexpr TWindowSection kInputMessageWindow{"InputMessageWindow", kNoticeDesignedWidth,
                                                    kNoticeDesignedHeight};
inline constexpr TWindowSection kLogWindow{"LogWindow", kDesignedWidth, kDesignedHeight, kLogSpliter,
                                           kLogColumnWidths};

// Section names, for callers that name a section by its text.
inline constexpr const char* kMainWindowSection = kMainWindow.Section;
inline constexpr const char* kSendWindowSection = kSendWindow.Section;
inline constexpr const char* kEventWindowSection = kEventWindow.Section;
inline constexpr const char* kInputTextWindowSection = kInputTextWindow.Section;
inline constexpr const char* kInputSelectWindowSection = kInputSelectWindow.Section;
inline constexpr const char* kLogWindowSection = kLogWindow.Section;

// Start-up step 1: "NetworkPort" and "NetworkPortNo" into options; returns the port
// the engine opens: "NetworkPortNo" when "NetworkPort" is on and the number is a
// usable port (1 to 65535), else the standard port.
uint16_t ReadNetworkPort(const IniFile& ini, TOptions& options);

// Start-up steps 3 and 4, after the engine is open: "HandleName" (default: the
// machine name), the remaining "Option" keys, "NetworkBroadcast" and the absence
// kinds ("&|" turned into CR LF). One parse of the file.
struct TLoadedOptions {
    std::string HandleName;
    std::string NetworkBroadcast;
};
TLoadedOptions ReadOptions(const IniFile& ini, const std::string& machineName, TOptions& options,
                           TSoundFiles& soundFiles, TAbsenceMessage& absence);

// The values of the "Option" keys in one place, as an editor showed them.
struct TOptionsShown {
    std::string HandleName;
    TOptions Options;
    TSoundFiles SoundFiles;
    TAbsenceMessage Absence;
    std::string NetworkBroadcast;
};

// Apply: every key of "Option" in table order (CR LF of absence messages as "&|"), as
// one write group: the file is replaced once. Throws IniWriteError; then the previous
// file stays as it was. With `shown`, a key the file holds whose value is the one shown
// is left as its bytes are: a value longer than a read gives back stays whole.
void WriteOptions(IniFile& ini, const std::string& handleName, const TOptions& options, const TSoundFiles& soundFiles,
                  const TAbsenceMessage& absence, const std::string& networkBroadcast,
                  const TOptionsShown* shown = nullptr);

// "SortIndex"/"SortUpper" of "MainWindow".
void ReadSort(const IniFile& ini, TOptions& options);
void WriteSort(IniFile& ini, const TOptions& options);
// A click on a peer-list column header: the current column flips the order, another
// column becomes the sort column, ascending.
void ClickSortColumn(TOptions& options, int32_t column);

struct TWindowGeometry {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
// "Left"/"Top" default to centring the designed client size on the screen; "Width"/
// "Height" to the designed size.
TWindowGeometry ReadGeometry(const IniFile& ini, const TWindowSection& window, int screenWidth, int screenHeight);
TWindowGeometry ReadGeometry(const IniFile& ini, const std::string& section, int designedWidth, int designedHeight,
                             int screenWidth, int screenHeight);
// One write group.
void WriteGeometry(IniFile& ini, const std::string& section, const TWindowGeometry& g);
// (screen - size) / 2, rounded toward zero.
int32_t CentredOrigin(int screenSize, int windowSize);

// The event window reads its size first. Centred (EventShowCenter): placed by the same
// formula on the loaded size, "Left"/"Top"/"WindowNormal" not read. Otherwise "Left"/
// "Top" default to centring the loaded size and "WindowNormal" says whether it opens
// normal (true) or minimised.
struct TEventWindowGeometry {
    TWindowGeometry Bounds;
    bool WindowNormal = true;
};
TEventWindowGeometry ReadEventGeometry(const IniFile& ini, bool eventShowCenter, int screenWidth, int screenHeight);
void WriteEventGeometry(IniFile& ini, const TEventWindowGeometry& g);

// "Spliter": the height of a window's resizable control.
int32_t ReadSpliter(const IniFile& ini, const std::string& section, int32_t designedHeight);
void WriteSpliter(IniFile& ini, const std::string& section, int32_t height);
// "Columns" n, n from 0, one per column; defaults are the designed widths.
std::vector<int32_t> ReadColumns(const IniFile& ini, const std::string& section, std::span<const int> designedWidths);
void WriteColumns(IniFile& ini, const std::string& section, std::span<const int32_t> widths);

// A window's whole section: geometry, then "Spliter" and "Columns" where it has them.
struct TWindowSettings {
    TWindowGeometry Geometry;
    int32_t Spliter = 0;
    std::vector<int32_t> Columns;
};
TWindowSettings ReadWindowSettings(const IniFile& ini, const TWindowSection& window, int screenWidth,
                                   int screenHeight);
// One write group for the whole section.
void WriteWindowSettings(IniFile& ini, const TWindowSection& window, const TWindowSettings& s);

}  // namespace tw
