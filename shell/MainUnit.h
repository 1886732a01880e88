#pragma once
// The main window: the peer list, menus and tool buttons, the notification-area icon,
// the hot keys, and the owner of the one network engine TWN.

#include <QMainWindow>
#include <QPixmap>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/SharedState.h"
#include "network/TellwaterNetwork.h"
#include "platform/ErrorReport.h"
#include "ui/MainWindowHost.h"

class QAction;
class QMenu;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tw {

class HotKeys;
class TMainWindowOptionTarget;
class TrayHosts;

// Peer-list columns.
enum PeerColumn { ColHandle = 0, ColState, ColKind, ColDiscrimination, ColMachine, ColAddress, ColCount };

// The mouse cases of the notification-area icon (the hot keys map onto the first two).
// Activate is the click of a host that never reports a double click (StatusNotifierItem).
enum class TrayMouse { LeftDown, DoubleClick, RightDown, Activate };

// Window commands a minimise or restore request stands for.
inline constexpr int SC_MINIMIZE = 0xF020;
inline constexpr int SC_RESTORE = 0xF120;

inline constexpr int kHotKeyShow = 1124;  // Ctrl+Alt+M
inline constexpr int kHotKeyRecv = 1125;  // Ctrl+Alt+R

// The event-window line that names the hot keys that could not be registered.
std::string HotKeyNotice(bool showKeyMissing, bool recvKeyMissing);
// The line for an X server inside a Wayland session, where the keys reach the program
// only while one of its own windows has the keyboard.
std::string WaylandHotKeyNotice();
// The line for a desktop without a notification area while the tray icon is asked for.
std::string NoTrayNotice();

class TMainForm : public QMainWindow, public TMainWindowHost {
    Q_OBJECT
public:
    // The engine runs on the host it is given (the Qt host in the program, a fake
    // segment in tests). Construction runs FormCreate; destruction runs FormDestroy.
    explicit TMainForm(EngineHost& host, QWidget* parent = nullptr);
    ~TMainForm() override;

    TTellwaterNetwork TWN;

    // False when the socket could not be opened: the window must not be shown and the
    // program ends without touching the settings file.
    bool Started() const { return started_; }
    // The process ends without the display (the X server went away): the LOGOUT and the
    // geometry, which need no display, instead of the whole FormDestroy.
    void EndWithoutDisplay();
    // Tray-only mode with "start hidden": the program shows only the icon at first.
    bool StartsHidden() const { return startHidden_; }
    // Whether keys that cannot be had are named in the event window; tests, on a platform
    // where no key can ever be had, turn it off unless the notice is what they look at.
    static inline bool ReportHotKeyFailures = true;
    // Likewise for a missing notification area, which such a platform never has.
    static inline bool ReportMissingTray = true;

    // Handlers of the engine's message events (shell/MainUnitEvents.cpp).
    void TWNMessage(TTellwaterNetwork* Sender, const std::string& Message, const std::string& MessageID,
                    const std::string& HandleName, const std::string& MachineName, const std::string& Discrimination,
                    const std::string& RecvTime);
    void TWNMessageOpen(TTellwaterNetwork* Sender, const std::string& MessageID, const std::string& HandleName,
                        const std::string& MachineName, const std::string& Discrimination);
    void TWNAbsenceMessage(TTellwaterNetwork* Sender, const std::string& AbsenceMessage,
                           const std::string& HandleName, const std::string& MachineName,
                           const std::string& Discrimination, const std::string& RecvTime);
    void TWNMenuNothing(TTellwaterNetwork* Sender, const std::string& HandleName, const std::string& MachineName,
                        const std::string& Discrimination);
    void TWNInputSelect(TTellwaterNetwork* Sender, const std::string& Message, const std::string& SelectList,
                        const std::string& SelectReturn, const std::string& SelectDiscrimination,
                        const std::string& HandleName, const std::string& MachineName,
                        const std::string& Discrimination);
    void TWNInputLine(TTellwaterNetwork* Sender, const std::string& Message, const std::string& MessageLine,
                      const std::string& LineDiscrimination, const std::string& HandleName,
                      const std::string& MachineName, const std::string& Discrimination);
    void TWNInputText(TTellwaterNetwork* Sender, const std::string& Message, const std::string& TextDiscrimination,
                      const std::string& HandleName, const std::string& MachineName,
                      const std::string& Discrimination);
    void TWNInputMessage(TTellwaterNetwork* Sender, const std::string& Message, const std::string& HandleName,
                         const std::string& MachineName, const std::string& Discrimination,
                         const std::string& RecvTime);

    // Presence handlers and the peer list (shell/PeerList.cpp).
    void TWNLogin(TTellwaterNetwork* Sender, const std::string& HandleName, const std::string& MachineName,
                  const std::string& IPAddress, const std::string& Discrimination, int32_t Version, bool Absence,
                  bool Menu);
    void TWNInfoChange(TTellwaterNetwork* Sender, const std::string& MachineName, const std::string& HandleName,
                       const std::string& IPAddress, const std::string& Discrimination, int32_t Version, bool Absence,
                       bool Menu);
    void TWNLogout(TTellwaterNetwork* Sender, const std::string& HandleName, const std::string& MachineName,
                   const std::string& IPAddress, const std::string& Discrimination);
    void UpdatePeerItem(const std::string& MachineName, const std::string& HandleName, const std::string& IPAddress,
                        const std::string& Discrimination, int32_t Version, bool Absence, bool Menu);
    void RebuildTrayPeerMenus();
    static int PeerIconIndex(const std::string& Discrimination, bool Absence);
    static int ComparePeerItems(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2);
    // Sorts, re-enables the commands and rebuilds the peer submenus now instead of at
    // the end of the event-loop turn.
    void FlushPeerList();

    // Rebuilds "不在(&A)" and pmAbsence from AbsenceMessages.
    void BuildAbsenceMenus();

    // Indicators of the received-message queue, used by the message handlers and
    // RemoveRecvMessage.
    void SetRecvIndicators(bool enabled);
    void StartBlink();  // keeps the phase when already blinking
    void StopBlink();   // timer off, phase 0
    // The tray image after a change of the own absence: left alone during the empty phase.
    void SetTrayImageAfterStateChange();
    // The tray icon hides the window only when one can be shown on this desktop.
    bool TrayHidesWindow() const;
    // After "CustomizeTaskTray" or "CustomizeTaskBar" changed: the window leaves or
    // rejoins the taskbar, and the icon is made or its absence told.
    void ApplyTaskbarMode();

    // The icon is made once a notification area is there (again when a host of
    // StatusNotifierItems comes up), and shown when the tray is in use.
    void EnsureTrayIcon();
    void RenewTrayIcon();
    // The event-window line when the tray is in use and the desktop has no notification area.
    void TellMissingTray();

    // Mouse cases of the notification-area icon, and the hot keys that stand for them.
    void TrayCallback(TrayMouse mouse);
    void HotKey(int id);
    void SysCommand(int command);

    // What the windows below ask of the main window.
    TTellwaterNetwork& Network() override { return TWN; }
    std::optional<std::string> PeerHandleName(const std::string& MachineName,
                                              const std::string& Discrimination) const override;
    void PutAwayAfterSend() override;
    void RecvQueueEmptied() override;
    QPixmap TrayImage(int index) const override { return ilTaskIcon.at(static_cast<size_t>(index)); }
    QSystemTrayIcon* TrayIcon() const override { return trayIcon; }
    // Image n of the peer list's image list.
    QPixmap LoginUserImage(int index) const { return ilLoginUser.at(static_cast<size_t>(index)); }
    // The online and absent marks of the peer submenus of the notification-area menu.
    QPixmap PeerMenuBitmap(int index) const { return PeerMenuBitmaps.at(static_cast<size_t>(index)); }

    // Handlers.
    void FormShow();
    void miMessageOnlineClick();
    void miMessageEndClick();
    void miMessageLogClick();
    void miOptionOptionClick();
    void miHelpTopicClick();
    void miHelpVersionClick();
    void miOptionAbsenceClick(int tag);
    void sbAbsenceClick();
    void tmTaskAnimationTimer();
    void lvLoginUserChange();
    void lvLoginUserColumnClick(int column);
    void lvLoginUserDblClick();
    void miMessageSendClick();
    void miRequestAbsenceClick();
    void miRequestMenuClick();
    void miOptionRefreshClick();
    void miOptionSelectAllClick();
    void miOptionSelectChangeClick();
    void miTaskSendSubClick(QAction* item);
    void miTaskMenuSubClick(QAction* item);

signals:
    // The main window was closed: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Components, named as the program documents them; tests find the widgets by
    // their object names.
    QMenu* miMessage = nullptr;
    QAction* miMessageSend = nullptr;
    QAction* miMessageRecv = nullptr;
    QAction* miMessageLog = nullptr;
    QAction* miMessageOnline = nullptr;
    QAction* miMessageEnd = nullptr;
    QMenu* miRequest = nullptr;
    QAction* miRequestAbsence = nullptr;
    QAction* miRequestMenu = nullptr;
    QMenu* miOption = nullptr;
    QAction* miOptionRefresh = nullptr;
    QAction* miOptionSelectAll = nullptr;
    QAction* miOptionSelectChange = nullptr;
    QMenu* miOptionAbsence = nullptr;
    QAction* miOptionOption = nullptr;
    QMenu* miHelp = nullptr;
    QAction* miHelpTopic = nullptr;
    QAction* miHelpVersion = nullptr;

    QWidget* plMenu = nullptr;
    QToolButton* sbSend = nullptr;
    QToolButton* sbRecv = nullptr;
    QToolButton* sbAbsenceRequest = nullptr;
    QToolButton* sbMenu = nullptr;
    QToolButton* sbAbsence = nullptr;
    QTreeWidget* lvLoginUser = nullptr;
    QStatusBar* sbMainStatus = nullptr;

    QMenu* pmAbsence = nullptr;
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
    std::vector<QPixmap> ilLoginUser;
    std::array<QPixmap, 2> PeerMenuBitmaps;

    void FormCreate();
    void FormDestroy();
    // The announcements of the messages that arrived in this event-loop turn.
    void AnnounceArrivals();
    void CreateMenus();
    void CreateToolPanel();
    void CreatePeerList();
    void CreateTrayMenu();
    void MakeTrayIcon();
    void ShowTrayIconNow();
    void ScheduleTrayIconRenewal();
    void LoadImages();
    void ConnectEngine();
    void WriteGeometryAndColumns(SettingsAccess access);
    void ReadSettings();
    void SetUpVisibility();
    void FillAbsenceMenu(QMenu* menu);
    void ScheduleListChange();
    void ScheduleTrayPeerMenus();
    void ScheduleFlush();
    void ClearPeerList();
    // Empties the list and asks every peer to announce itself again.
    bool RefreshPeerList();
    QTreeWidgetItem* FindPeerItem(const std::string& machineName, const std::string& discrimination) const;
    std::vector<QTreeWidgetItem*> SelectedInListOrder() const;

    bool started_ = false;
    bool FirstShow = false;
    bool startHidden_ = false;
    bool listChangePending_ = false;
    bool trayMenusPending_ = false;
    bool flushScheduled_ = false;
    bool suppressListChange_ = false;
    std::vector<TMessageRecvSub> arrivals_;  // queued, not yet announced
    QSystemTrayIcon* trayIcon = nullptr;
    TrayHosts* trayHosts_ = nullptr;
    bool trayRenewalPending_ = false;
    std::unique_ptr<HotKeys> hotKeys_;
    std::unique_ptr<TMainWindowOptionTarget> optionTarget_;  // handed to the options dialog
    std::map<std::pair<std::string, std::string>, QTreeWidgetItem*> peerIndex_;  // (machine, kind) -> row
};

}  // namespace tw
