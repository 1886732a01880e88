#pragma once
// The main window: menus and tool buttons, the commands on the peer list, the absence
// menus, the hot keys, the online state, and the owner of the one network engine TWN.
// The peer list (TPeerList) and the notification-area icon with the visibility modes
// (TTaskTray) are parts of their own, and so are the handlers of the engine's message
// events (TMessageEvents).

#include <QMainWindow>
#include <QPixmap>
#include <memory>
#include <string>

#include "core/SharedState.h"
#include "network/TellwaterNetwork.h"
#include "platform/ErrorReport.h"
#include "shell/MainUnitEvents.h"
#include "shell/PeerList.h"
#include "shell/TrayIcon.h"
#include "ui/MainWindowHost.h"

class QAction;
class QMenu;
class QStatusBar;
class QSystemTrayIcon;
class QToolButton;
class QWidget;

namespace tw {

class HotKeys;
class TMainWindowOptionTarget;

inline constexpr int kHotKeyShow = 1124;  // Ctrl+Alt+M
inline constexpr int kHotKeyRecv = 1125;  // Ctrl+Alt+R

// The event-window line that names the hot keys that could not be registered.
std::string HotKeyNotice(bool showKeyMissing, bool recvKeyMissing);
// The line for an X server inside a Wayland session, where the keys reach the program
// only while one of its own windows has the keyboard.
std::string WaylandHotKeyNotice();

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
    bool StartsHidden() const { return tray_->StartsHidden(); }
    // Whether keys that cannot be had are named in the event window; tests, on a platform
    // where no key can ever be had, turn it off unless the notice is what they look at.
    static inline bool ReportHotKeyFailures = true;

    // The parts of the window.
    TMessageEvents& MessageEvents() const { return *messageEvents_; }
    TPeerList& Peers() const { return *peers_; }
    TTaskTray& Tray() const { return *tray_; }

    // Presence handlers: the peer list follows the engine's table.
    void TWNLogin(TTellwaterNetwork* Sender, const std::string& HandleName, const std::string& MachineName,
                  const std::string& IPAddress, const std::string& Discrimination, int32_t Version, bool Absence,
                  bool Menu);
    void TWNInfoChange(TTellwaterNetwork* Sender, const std::string& MachineName, const std::string& HandleName,
                       const std::string& IPAddress, const std::string& Discrimination, int32_t Version, bool Absence,
                       bool Menu);
    void TWNLogout(TTellwaterNetwork* Sender, const std::string& HandleName, const std::string& MachineName,
                   const std::string& IPAddress, const std::string& Discrimination);
    // Sorts, re-enables the commands and rebuilds the peer submenus now instead of at
    // the end of the event-loop turn.
    void FlushPeerList();

    // Rebuilds "不在(&A)" and pmAbsence from AbsenceMessages.
    void BuildAbsenceMenus();

    // Indicators of the received-message queue, used by the message handlers and
    // RemoveRecvMessage.
    void SetRecvIndicators(bool enabled);
    // The hot keys stand for mouse cases of the notification-area icon.
    void HotKey(int id);

    // What the windows below ask of the main window.
    TTellwaterNetwork& Network() override { return TWN; }
    std::optional<std::string> PeerHandleName(const std::string& MachineName,
                                              const std::string& Discrimination) const override;
    void PutAwayAfterSend() override;
    void RecvQueueEmptied() override;
    QPixmap TrayImage(int index) const override;
    QSystemTrayIcon* TrayIcon() const override;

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
    void lvLoginUserChange();
    void lvLoginUserColumnClick(int column);
    void lvLoginUserDblClick();
    void miMessageSendClick();
    void miRequestAbsenceClick();
    void miRequestMenuClick();
    void miOptionRefreshClick();
    void miOptionSelectAllClick();
    void miOptionSelectChangeClick();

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
    QStatusBar* sbMainStatus = nullptr;

    QMenu* pmAbsence = nullptr;

    void FormCreate();
    void FormDestroy();
    void CreateMenus();
    void CreateToolPanel();
    void ConnectEngine();
    void WriteGeometryAndColumns(SettingsAccess access);
    void ReadSettings();
    void FillAbsenceMenu(QMenu* menu);
    // Empties the list and asks every peer to announce itself again.
    bool RefreshPeerList();
    // The check mark of "オンライン(&O)" and what hangs on the own state follow the engine.
    void FollowOnlineState();

    bool started_ = false;
    bool FirstShow = false;
    TMessageEvents* messageEvents_ = nullptr;
    TPeerList* peers_ = nullptr;
    TTaskTray* tray_ = nullptr;
    std::unique_ptr<HotKeys> hotKeys_;
    std::unique_ptr<TMainWindowOptionTarget> optionTarget_;  // handed to the options dialog
};

}  // namespace tw
