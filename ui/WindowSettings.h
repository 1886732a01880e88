#pragma once
// The settings file as the windows use it: groups of reads and writes on the file
// under ProgramPath, with every refusal told through the one reporter, and a window's
// own section read when it opens and written when it closes.

#include <functional>

#include "core/Settings.h"
#include "platform/ErrorReport.h"

class QWidget;

namespace tw {

// One group of reads of the settings file, parsed once; a file that cannot be read is
// reported (once per run) and reads as every default.
void ReadSettings(const std::function<void(const IniFile&)>& reads);
// One group of writes, replacing the file once; a refused write leaves the previous
// file and is reported, naming the file.
void WriteSettings(const std::function<void(IniFile&)>& writes, SettingsAccess access);

// A window's own section: read when it opens (the geometry applied to it; "Spliter"
// and "Columns" returned), written when it closes with its current geometry and the
// extras given.
TWindowSettings LoadWindowSettings(QWidget* window, const TWindowSection& section);
void SaveWindowSettings(const QWidget* window, const TWindowSection& section, TWindowSettings extras = {});
// Where the platform gives no real window position (Wayland), a window's Left and Top
// are what the file holds (its defaults when it holds none): a made-up place written
// back would move the window at the next start where places are real.
void KeepStoredPlaceWhereUnknown(const IniFile& ini, const TWindowSection& section, TWindowGeometry& geometry);

}  // namespace tw
