#pragma once
// Every section and key of the settings file with its type and default, and the
// groups of reads and writes the windows make.

#include <cstdint>
#include <string>

#include "settings/IniFile.h"
#include "shell/SharedState.h"

namespace tw {

inline constexpr const char* kIniFileName = "Tellwater2.INI";
inline constexpr const char* kOptionSection = "Option";
inline constexpr uint16_t kStandardPort = 51000;

// Start-up step 1: the port the engine opens.
uint16_t ReadNetworkPort(const IniFile& ini, TOptions& options);

// Start-up steps 3 and 4, after the engine is open: "HandleName" (default: the
// machine name), the remaining "Option" keys in order, "NetworkBroadcast" and the
// absence kinds ("&|" turned into CR LF).
struct TLoadedOptions {
    std::string HandleName;
    std::string NetworkBroadcast;
};
TLoadedOptions ReadOptions(const IniFile& ini, const std::string& machineName, TOptions& options,
                           TSoundFiles& soundFiles, TAbsenceMessage& absence);

// Apply: every key of "Option" in table order (CR LF of absence messages as "&|").
// Throws IniWriteError; keys written before the failure stay written.
void WriteOptions(IniFile& ini, const std::string& handleName, const TOptions& options,
                  const TSoundFiles& soundFiles, const TAbsenceMessage& absence,
                  const std::string& networkBroadcast);

// "SortIndex"/"SortUpper" of "MainWindow".
void ReadSort(const IniFile& ini, TOptions& options);
void WriteSort(IniFile& ini, const TOptions& options);

struct TWindowGeometry {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
// "Left"/"Top" default to centring the designed client size on the screen; "Width"/
// "Height" to the designed size.
TWindowGeometry ReadGeometry(const IniFile& ini, const std::string& section, int designedWidth,
                             int designedHeight, int screenWidth, int screenHeight);
void WriteGeometry(IniFile& ini, const std::string& section, const TWindowGeometry& g);

// Designed sizes.
inline constexpr int kDesignedWidth = 342, kDesignedHeight = 273;  // send, recv, absence, event, input, log
inline constexpr int kMainDesignedWidth = 537, kMainDesignedHeight = 357;
inline constexpr int kNoticeDesignedWidth = 350, kNoticeDesignedHeight = 300;  // overall
inline constexpr int kMainColumnWidths[6] = {150, 63, 64, 70, 85, 90};
inline constexpr int kLogColumnWidths[4] = {62, 50, 50, 155};

}  // namespace tw
