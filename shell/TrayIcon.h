#pragma once
// The notification-area icon and what hangs on it: its menu with the peer submenus,
// the blinking while messages wait, the hosts of notification areas coming and going,
// and the visibility modes of the main window it stands in for (tray only, minimised,
// hidden at start).

#include <QObject>
#include <QPixmap>
#include <array>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace tw {

class TTellwaterNetwork;
class TrayHosts;

// The mouse cases of the notification-area icon (the hot keys map onto the first two).
// Activate is the click of a host that never reports a double click (StatusNotifierItem).
enum class TrayMouse { LeftDown, DoubleClick, RightDown, Activate };

// Window commands a minimise or restore request stands for.
inline constexpr int SC_MINIMIZE = 0xF020;
inline constexpr int SC_RESTORE = 0xF120;

// The event-window line for a desktop without a notification area while the tray icon is asked for.
std::string NoTrayNotice();

class TTaskTray : public QObject {
    Q_OBJECT
public:
    // window is the main window the icon stands in for; recvCommand the
    // received-message command, enabled while a message waits.
    TTaskTray(QMainWindow& window, TTellwaterNetwork& engine, QAction* recvCommand);
    ~TTaskTray() override;

    // Whether a missing notification area is named in the event window; tests, on a
    // platform that never has one, turn it off unless the notice is what they look at.
    static inline bool ReportMissingTray = true;

    QMenu* Menu() const { return pmTaskMenu; }
    QSystemTrayIcon* Icon() const { return trayIcon; }
    QPixmap Image(int index) const { return ilTaskIcon.at(static_cast<size_t>(index)); }
    // The online and absent marks of the peer submenus.
    QPixmap PeerMenuBitmap(int index) const { return PeerMenuBitmaps.at(static_cast<size_t>(index)); }

    // Once the program runs, a host that comes up gets the icon made anew.
    void SetRunning(bool running) { running_ = running; }
    // The icon is made once a notification area is there (again when a host of
    // StatusNotifierItems comes up), and shown when the tray is in use.
    void EnsureTrayIcon();
    void RenewTrayIcon();
    // The event-window line when the tray is in use and the desktop has no notification area.
    void TellMissingTray();

    // The tray icon hides the window only when one can be shown on this desktop.
    bool TrayHidesWindow() const;
    // Tray-only mode with "start hidden" (read at start).
    void SetUpVisibility();
    bool StartsHidden() const { return startHidden_; }
    // The first show of the window: minimised at once with "start hidden" off the tray.
    void FirstShown();
    // The window was minimised by its caption: in tray-only mode it goes to the tray.
    void WindowMinimised();
    void SysCommand(int command);
    // After a send with "CustomizeSendHide".
    void PutAwayAfterSend();
    // After "CustomizeTaskTray" or "CustomizeTaskBar" changed: the window leaves or
    // rejoins the taskbar, and the icon is made or its absence told.
    void ApplyTaskbarMode();
    // Mouse cases of the notification-area icon, and the hot keys that stand for them.
    void TrayCallback(TrayMouse mouse);

    // The blinking of a waiting message.
    void tmTaskAnimationTimer();
    void StartBlink();  // keeps the phase when already blinking
    void StopBlink();   // timer off, phase 0
    // The tray image after a change of the own absence: left alone during the empty phase.
    void SetTrayImageAfterStateChange();

    // The peer submenus from the engine's table.
    void RebuildTrayPeerMenus();
    void miTaskSendSubClick(QAction* item);
    void miTaskMenuSubClick(QAction* item);

signals:
    // The menu's commands that are the main window's.
    void OptionsAsked();
    void LogAsked();
    void HelpAsked();
    void VersionAsked();
    void EndAsked();

private:
    void CreateTrayMenu();
    void MakeTrayIcon();
    void ShowTrayIconNow();
    void ScheduleTrayIconRenewal();

    QMainWindow& window_;
    TTellwaterNetwork& engine_;
    QAction* recvCommand_;

    QMenu* pmTaskMenu = nullptr;
    QAction* miTaskShow = nullptr;  // brings the main window back, as a double click does
    QAction* miTaskOption = nullptr;
    QAction* miTaskLog = nullptr;
    QMenu* miTaskSend = nullptr;
    QMenu* miTaskMenu = nullptr;
    QAction* miTaskHelp = nullptr;
    QAction* miTaskVersion = nullptr;
    QAction* miTaskEnd = nullptr;

    QTimer* tmTaskAnimation = nullptr;
    int tmTaskAnimationTag = 0;  // the blink phase: the image the last tick showed

    std::vector<QPixmap> ilTaskIcon;
    std::array<QPixmap, 2> PeerMenuBitmaps;

    QSystemTrayIcon* trayIcon = nullptr;
    TrayHosts* trayHosts_ = nullptr;
    bool trayRenewalPending_ = false;
    bool running_ = false;
    bool startHidden_ = false;
};

}  // namespace tw
