#pragma once
// What the windows share for the whole run: the options in memory, the queue of
// unread messages, the absence kinds, the sound files, the program directory, the
// references of the windows of which only one may exist, and the small routines
// that several windows call.

#include <functional>
#include <string>

#include "core/SharedState.h"

class QWidget;

namespace tw {

class TMainWindowHost;

extern TOptions Options;
extern TRecvMessages RecvMessages;
extern TAbsenceMessage AbsenceMessages;
extern TSoundFiles SoundFiles;
extern std::string ProgramPath;  // ends in "/"

// Window references; empty while the window does not exist.
extern TMainWindowHost* MainForm;
extern QWidget* LogForm;
extern QWidget* OptionForm;

// The record of the notification-area icon kept between SetTaskTrayIcon calls.
struct TTrayIconData {
    int cbSize = 0;     // 0 while no icon is registered
    int image = 0;      // the tray image shown last
    std::string szTip;  // at most 63 bytes
};
extern TTrayIconData TrayIconData;

// Whether this desktop can show a notification-area icon (tests replace it).
extern std::function<bool()> SystemTrayAvailable;

// ProgramPath + "Tellwater2.INI".
std::string IniFileName();

void SetTaskTrayIcon(bool show, const std::string& tip, int image);
void RemoveRecvMessage();
void PlayEventSound(int index);
// A window the user opened (or asked for again): raised and given the keyboard.
void BringToFront(QWidget* window);
// A window that network input opened or filled: shown and raised without the keyboard,
// it asks for the user's attention (the taskbar or the window manager calls the user),
// and ignores keys that were down before the user gave it the keyboard.
void ShowWithoutFocus(QWidget* window);
// The main and event windows stand on the desk; a window opened for the user must
// never lie below them when they are kept on top.
void MarkDeskWindow(QWidget* window);
// Raises the windows opened for the user above the desk windows that are on top (after
// one of those was raised), without giving any of them the keyboard.
void RaiseAboveDeskWindows();
void RemoveSystemMenuItems(QWidget* window);

}  // namespace tw
