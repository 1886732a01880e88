#include "ui/SubUnit.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QWidget>

#include "core/Settings.h"
#include "network/TellwaterNetwork.h"
#include "platform/AppEvents.h"
#include "platform/KeyGuard.h"
#include "platform/QtText.h"
#include "platform/Sound.h"
#include "platform/TrayHosts.h"
#include "ui/MainWindowHost.h"
#include "ui/OptionTarget.h"

namespace tw {

TOptions Options;
TRecvMessages RecvMessages;
TAbsenceMessage AbsenceMessages;
TSoundFiles SoundFiles;
std::string ProgramPath;

TMainWindowHost* MainForm = nullptr;
QWidget* LogForm = nullptr;
QWidget* OptionForm = nullptr;

TTrayIconData TrayIconData;
// Asked of the desktop itself: Qt's own check would fix the kind of icon Qt makes for the
// whole run (Qt 6.4) before a host that starts later is there.
std::function<bool()> SystemTrayAvailable = [] { return TrayHosts::Any(); };

std::string IniFileName() {
    return ProgramPath + kIniFileName;
}

void SetTaskTrayIcon(bool show, const std::string& tip, int image) {
    QSystemTrayIcon* icon = MainForm ? MainForm->TrayIcon() : nullptr;
    // Hiding clears the record even when the main window or its icon is gone, so the next showing
    // registers afresh.
    if (!show) {
        if (icon) icon->hide();
        TrayIconData.cbSize = 0;
        return;
    }
    if (!MainForm || !icon) return;
    TrayIconData.image = image;
    // The tip field holds 64 bytes with the terminating zero.
    TrayIconData.szTip = tip.substr(0, 63);
    icon->setIcon(QIcon(MainForm->TrayImage(image)));
    icon->setToolTip(ToQString(TrayIconData.szTip));
    // Later calls change only the image and tip; show() runs once until the icon is hidden again.
    if (TrayIconData.cbSize == 0) {
        TrayIconData.cbSize = 88;
        icon->show();
    }
}

void RemoveRecvMessage() {
    if (!MainForm) return;
    const TMessageRecvSub& head = RecvMessages[0];
    // head refers into the queue, so its fields must be passed on before RemoveRecvHead changes
    // it.
    MainForm->Network().OpenCheck(head.MessageID, head.MachineName, head.Discrimination);
    RemoveRecvHead(RecvMessages);
    if (RecvQueueEmpty(RecvMessages)) MainForm->RecvQueueEmptied();
}

// Kind 1 beeps whatever the index; kind 2 plays the file at that index and stays silent when it is
// out of range. Other kinds make no sound.
void PlayEventSound(int index) {
    switch (Options.CustomizeSoundKind) {
        case 1:
            Beep();
            break;
        case 2:
            if (index >= 0 && index < static_cast<int>(SoundFiles.size()))
                PlaySoundFile(SoundFiles[static_cast<size_t>(index)]);
            break;
        default:
            break;
    }
}

namespace {
const char kDeskWindow[] = "twDeskWindow";

bool IsDeskWindow(const QWidget* window) {
    return window->property(kDeskWindow).toBool();
}

// Windows that take part in the stacking: shown top-level windows of the program, but
// neither the input-less pointer animation nor menus and tool tips.
bool Stacked(const QWidget* window) {
    if (!window->isWindow() || !window->isVisible() || window->isMinimized()) return false;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

bool DeskWindowOnTop() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (Stacked(window) && IsDeskWindow(window) && (window->windowFlags() & Qt::WindowStaysOnTopHint))
            return true;
    return false;
}

// A window opened for the user joins the layer of the desk windows that are on top, or
// it would open beneath them.
void KeepAboveDeskWindows(QWidget* window) {
    if (IsDeskWindow(window) || (window->windowFlags() & Qt::WindowStaysOnTopHint)) return;
    if (DeskWindowOnTop()) SetWindowTopMost(window, true);
}
}  // namespace

void BringToFront(QWidget* window) {
    if (!window) return;
    if (!IsDeskWindow(window)) emit AppEvents().OtherWindowShowing();
    KeepAboveDeskWindows(window);
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

void ShowWithoutFocus(QWidget* window) {
    if (!window) return;
    if (!IsDeskWindow(window)) emit AppEvents().OtherWindowShowing();
    // Tells the window manager not to give the window the keyboard when it maps.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    GuardAgainstEarlierKeys(window);
    KeepAboveDeskWindows(window);
    if (!window->isVisible()) {
        // A new window maps on top. Asking to raise it as well makes some window
        // managers (xfwm4) hand the keyboard to another window of the program.
        window->show();
    } else if (!window->isMinimized()) {
        // Raising a minimised window must not restore it: the taskbar entry calls the user.
        RaiseWithoutFocus(window);
        if (IsDeskWindow(window)) RaiseAboveDeskWindows();
    }
    QApplication::alert(window);
}

void MarkDeskWindow(QWidget* window) {
    if (window) window->setProperty(kDeskWindow, true);
}

void RaiseAboveDeskWindows() {
    if (!DeskWindowOnTop()) return;
    QWidget* active = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!Stacked(window) || IsDeskWindow(window) || window == active) continue;
        KeepAboveDeskWindows(window);
        RaiseWithoutFocus(window);
    }
    // The window with the keyboard ends on top, as the user left it.
    if (active && !IsDeskWindow(active) && Stacked(active)) RaiseWithoutFocus(active);
}

void RemoveSystemMenuItems(QWidget* window) {
    if (!window) return;
    // No size, restore, minimise or maximise: a fixed dialog with a close button only.
    Qt::WindowFlags flags = window->windowFlags();
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Qt hides a visible window when its flags change this way, so call this before showing it.
    window->setWindowFlags(flags);
}

}  // namespace tw
