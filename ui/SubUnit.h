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
void BringToFront(QWidget* window);
void RemoveSystemMenuItems(QWidget* window);

}  // namespace tw
