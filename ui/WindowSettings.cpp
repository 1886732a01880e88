/*
 * Runs a caller's reads or writes of the settings file as one group, and carries a window's
 * geometry through them. An IniFile is built for each call, so nothing is kept here between calls.
 * Loading fits the stored geometry to the screen before applying it; saving takes the window's
 * current one.
 */
#include "ui/WindowSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/DesktopSession.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {

void ReadSettings(const std::function<void(const IniFile&)>& reads) {
    const IniFile ini(IniFileName());
    const IniFile::ReadGroup group(ini);
    reads(ini);
    if (!ini.ReadError().empty()) ReportSettingsError(ini.FileName(), ini.ReadError(), SettingsAccess::Unasked);
}

void WriteSettings(const std::function<void(IniFile&)>& writes, SettingsAccess access) {
    try {
        IniFile ini(IniFileName());
        IniFile::WriteGroup group(ini);
        writes(ini);
        // Reached only when writes returns normally; an exception from it skips the commit.
        group.Commit();
    } catch (const IniWriteError& e) {
        ReportSettingsError(e.FileName(), e.what(), access);
    }
}

TWindowSettings LoadWindowSettings(QWidget* window, const TWindowSection& section) {
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
    TWindowSettings settings;
    ReadSettings(
        [&](const IniFile& ini) { settings = ReadWindowSettings(ini, section, screen.width(), screen.height()); });
    // Only the window gets the fitted rectangle; the returned Geometry stays as read.
    const TWindowGeometry& g = settings.Geometry;
    window->setGeometry(FitIntoScreen(g.Left, g.Top, g.Width, g.Height, AvailableScreenArea()));
    return settings;
}

void SaveWindowSettings(const QWidget* window, const TWindowSection& section, TWindowSettings extras) {
    // geometry() leaves out the window frame, as setGeometry() does, so reopening doesn't shift
    // the window by its title bar.
    const QRect r = window->geometry();
    extras.Geometry = {r.x(), r.y(), r.width(), r.height()};
    WriteSettings(
        [&](IniFile& ini) {
            // Must precede the write below, which would replace the stored place it reads.
            KeepStoredPlaceWhereUnknown(ini, section, extras.Geometry);
            WriteWindowSettings(ini, section, extras);
        },
        SettingsAccess::Unasked);
}

void KeepStoredPlaceWhereUnknown(const IniFile& ini, const TWindowSection& section, TWindowGeometry& geometry) {
    // An unset PlatformPlacesWindows counts as real positions, leaving geometry untouched.
    if (!PlatformPlacesWindows || PlatformPlacesWindows()) return;
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
    const TWindowGeometry stored = ReadWindowSettings(ini, section, screen.width(), screen.height()).Geometry;
    geometry.Left = stored.Left;
    geometry.Top = stored.Top;
}

}  // namespace tw
