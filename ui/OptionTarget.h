#pragma once
// The options dialog lives in a library of its own below the main window, which opens
// it directly; the dialog changes the main window and the event window through
// TOptionTarget, which the main window hands it when it opens it.

#include <string>

class QWidget;

namespace tw {

class TTellwaterNetwork;

// What Apply changes outside the dialog.
class TOptionTarget {
public:
    virtual ~TOptionTarget() = default;
    virtual TTellwaterNetwork& Engine() = 0;
    // Topmost on or off at once, without moving, sizing or activating the window.
    virtual void SetMainTopMost(bool on) = 0;
    virtual void SetEventTopMost(bool on) = 0;  // only while the event window is open
    virtual void BuildAbsenceMenus() = 0;
    // After "CustomizeTaskTray" or "CustomizeTaskBar" changed: the main window leaves
    // or rejoins the taskbar.
    virtual void ApplyTaskbarMode() = 0;
    // The application's display of an error (a settings file that cannot be written).
    virtual void ShowError(const std::string& text) = 0;
};

// Stay-on-top on or off. A shown window keeps its place, size and stacking order and
// is not activated (Qt would otherwise hide it to recreate it with the new flags).
void SetWindowTopMost(QWidget* window, bool on);

}  // namespace tw
