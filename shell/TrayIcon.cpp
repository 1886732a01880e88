// The notification-area icon with its blinking and menu, the hosts that show it, and
// what showing, minimising and restoring the main window do.

#include "shell/TrayIcon.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "conversation/Conversation.h"
#include "core/Cp932.h"
#include "network/TellwaterNetwork.h"
#include "options/OptionUnit.h"
#include "platform/QtText.h"
#include "platform/TrayHosts.h"
#include "shell/EventUnit.h"
#include "shell/FormParts.h"
#include "ui/SubUnit.h"

namespace tw {

namespace {

std::string TrayCaption(const TTWN_LoginUserInformation& info) {
    return info.HandleName + "<" + info.MachineName + ">";
}

// A menu holds at most this many peers; a longer list is split into submenus of this
// many, in table order, so that every peer stays on the screen.
constexpr int kTrayGroupSize = 30;
// What a menu item shows of a handle or machine name; the item keeps the whole caption.
constexpr size_t kTrayNameBytes = 64;

// The first bytes of a CP932 text, cut between characters, with "…" when cut.
QString ShortName(const std::string& cp932) {
    if (cp932.size() <= kTrayNameBytes) return ToQString(cp932);
    return ToQString(std::string(cp932::CutAtCharacter(cp932, kTrayNameBytes))) + QChar(0x2026);
}

// The item's text: the caption, with over-long names shortened and "&" shown as it is.
QString TrayItemText(const TTWN_LoginUserInformation& info) {
    QString text = ShortName(info.HandleName) + QLatin1Char('<') + ShortName(info.MachineName) + QLatin1Char('>');
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Puts the items into the menu, in groups of kTrayGroupSize when there are more.
void FillTrayMenu(QMenu* menu, const std::vector<QAction*>& items) {
    if (static_cast<int>(items.size()) <= kTrayGroupSize) {
        for (QAction* a : items) menu->addAction(a);
        return;
    }
    for (size_t first = 0; first < items.size(); first += kTrayGroupSize) {
        const size_t last = std::min(items.size(), first + kTrayGroupSize);
        QMenu* group = menu->addMenu(QStringLiteral("%1 - %2").arg(first + 1).arg(last));
        for (size_t i = first; i < last; ++i) {
            items[i]->setParent(group);
            group->addAction(items[i]);
        }
    }
}

}  // namespace

std::string NoTrayNotice() {
    return Sjis(
        "【タスクトレイ】 このデスクトップには通知領域がないため、アイコンを表示できません"
        "（通知領域が起動すると表示します）");
}

TTaskTray::TTaskTray(QMainWindow& window, TTellwaterNetwork& engine, QAction* recvCommand)
    : QObject(&window), window_(window), engine_(engine), recvCommand_(recvCommand) {
    ilTaskIcon = LoadImageList(QStringLiteral(":/bitmaps/TASK_ICON.bmp"), 3);
    PeerMenuBitmaps[0] = LoadBitmap(QStringLiteral(":/bitmaps/TASKMENU_ICON_1.bmp"));
    PeerMenuBitmaps[1] = LoadBitmap(QStringLiteral(":/bitmaps/TASKMENU_ICON_2.bmp"));
    CreateTrayMenu();
    tmTaskAnimation = new QTimer(this);
    tmTaskAnimation->setObjectName(QStringLiteral("tmTaskAnimation"));
    tmTaskAnimation->setInterval(500);
    connect(tmTaskAnimation, &QTimer::timeout, this, &TTaskTray::tmTaskAnimationTimer);
    trayHosts_ = new TrayHosts(this);
    connect(trayHosts_, &TrayHosts::StatusNotifierHostAppeared, this, &TTaskTray::ScheduleTrayIconRenewal);
    connect(trayHosts_, &TrayHosts::XEmbedTrayAppeared, this, [this] {
        if (!trayIcon) ScheduleTrayIconRenewal();  // an icon already made docks by itself
    });
    // Made now only where Qt cannot pick the wrong kind for it: with a notification area
    // there, or on a platform that has none to wait for.
    const QString platform = QGuiApplication::platformName();
    if (SystemTrayAvailable() || !(platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))))
        MakeTrayIcon();
}

TTaskTray::~TTaskTray() = default;

void TTaskTray::CreateTrayMenu() {
    pmTaskMenu = new QMenu(&window_);
    pmTaskMenu->setObjectName(QStringLiteral("pmTaskMenu"));
    miTaskShow = AddItem(pmTaskMenu, "miTaskShow", "メインウィンドウの表示(&W)");
    pmTaskMenu->addSeparator();
    miTaskOption = AddItem(pmTaskMenu, "miTaskOption", "オプション(&O)");
    miTaskLog = AddItem(pmTaskMenu, "miTaskLog", "ログビューア(&L)");
    pmTaskMenu->addSeparator();
    miTaskSend = AddMenu(pmTaskMenu, "miTaskSend", "メッセージ送信(&S)");
    miTaskMenu = AddMenu(pmTaskMenu, "miTaskMenu", "メニュー リクエスト(&M)");
    for (QMenu* m : {miTaskSend, miTaskMenu}) m->addAction(U("（なし）"))->setEnabled(false);
    pmTaskMenu->addSeparator();
    miTaskHelp = AddItem(pmTaskMenu, "miTaskHelp", "ヘルプ(&C)");
    miTaskVersion = AddItem(pmTaskMenu, "miTaskVersion", "バージョン情報(&A)");
    pmTaskMenu->addSeparator();
    miTaskEnd = AddItem(pmTaskMenu, "miTaskEnd", "終了(&X)");
    connect(miTaskShow, &QAction::triggered, this, [this] { TrayCallback(TrayMouse::DoubleClick); });
    connect(miTaskOption, &QAction::triggered, this, &TTaskTray::OptionsAsked);
    connect(miTaskLog, &QAction::triggered, this, &TTaskTray::LogAsked);
    connect(miTaskHelp, &QAction::triggered, this, &TTaskTray::HelpAsked);
    connect(miTaskVersion, &QAction::triggered, this, &TTaskTray::VersionAsked);
    connect(miTaskEnd, &QAction::triggered, this, &TTaskTray::EndAsked);
}

void TTaskTray::MakeTrayIcon() {
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setObjectName(QStringLiteral("TrayIcon"));
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
            case QSystemTrayIcon::Trigger:
                // Hosts of StatusNotifierItems report a click, never a double click.
                TrayCallback(TrayHosts::OwnsStatusNotifierItem() ? TrayMouse::Activate : TrayMouse::LeftDown);
                break;
            case QSystemTrayIcon::DoubleClick:
                TrayCallback(TrayMouse::DoubleClick);
                break;
            case QSystemTrayIcon::Context:
                // The icon's own menu is shown by Qt (and by StatusNotifierItem hosts).
                if (!trayIcon->contextMenu()) TrayCallback(TrayMouse::RightDown);
                break;
            default:
                break;
        }
    });
    // Hosts of the StatusNotifierItem kind show only a menu given here, and never report
    // a double click: the menu's first item brings the main window back instead.
    trayIcon->setContextMenu(pmTaskMenu);
}

void TTaskTray::ShowTrayIconNow() {
    TrayIconData.cbSize = 0;  // registered afresh
    const int image = tmTaskAnimation->isActive() ? tmTaskAnimationTag : 1 + (engine_.Absence() ? 1 : 0);
    SetTaskTrayIcon(true, "Tellwater 2", image);
}

void TTaskTray::EnsureTrayIcon() {
    if (trayIcon || !Options.CustomizeTaskTray || !SystemTrayAvailable()) return;
    MakeTrayIcon();
    ShowTrayIconNow();
}

void TTaskTray::TellMissingTray() {
    if (Options.CustomizeTaskTray && !SystemTrayAvailable() && ReportMissingTray) AddEventMessage(NoTrayNotice());
}

void TTaskTray::ScheduleTrayIconRenewal() {
    // A watcher and its host come up together: one renewal for both.
    if (trayRenewalPending_) return;
    trayRenewalPending_ = true;
    QTimer::singleShot(0, this, &TTaskTray::RenewTrayIcon);
}

void TTaskTray::RenewTrayIcon() {
    trayRenewalPending_ = false;
    if (!running_ || !Options.CustomizeTaskTray || !SystemTrayAvailable()) return;
    // Made again: an icon made before this host came up would never reach it.
    delete trayIcon;
    trayIcon = nullptr;
    MakeTrayIcon();
    ShowTrayIconNow();
}

bool TTaskTray::TrayHidesWindow() const {
    // Without a notification area a hidden window could not be brought back.
    return Options.CustomizeTaskTray && Options.CustomizeTaskBar && SystemTrayAvailable && SystemTrayAvailable();
}

void TTaskTray::PutAwayAfterSend() {
    if (TrayHidesWindow())
        window_.hide();
    else
        window_.showMinimized();
}

void TTaskTray::ApplyTaskbarMode() {
    bool visible = window_.isVisible();
    window_.hide();
    if (TrayHidesWindow()) {
        // Off the taskbar: a hidden window has no taskbar entry.
        if (window_.isMinimized()) {
            window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
            visible = false;
        }
    } else if (!visible) {
        window_.setWindowState(window_.windowState() | Qt::WindowMinimized);
        visible = true;
    }
    window_.setVisible(visible);
    // Switched on where a notification area is up but no icon was made yet; told when
    // there is none, since the icon would not appear.
    EnsureTrayIcon();
    TellMissingTray();
}

void TTaskTray::SetUpVisibility() {
    startHidden_ = TrayHidesWindow() && Options.CustomizeStartFormHide;
}

void TTaskTray::FirstShown() {
    if (Options.CustomizeStartFormHide && !TrayHidesWindow())
        QTimer::singleShot(0, &window_, [this] { window_.showMinimized(); });
}

void TTaskTray::WindowMinimised() {
    // The caption's minimise button: in tray-only mode the window goes to the tray.
    if (TrayHidesWindow()) QTimer::singleShot(0, &window_, [this] { SysCommand(SC_MINIMIZE); });
}

void TTaskTray::SysCommand(int command) {
    if (command == SC_MINIMIZE) {
        if (TrayHidesWindow()) {
            window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
            window_.hide();
        } else {
            window_.showMinimized();
        }
    } else if (command == SC_RESTORE) {
        window_.showNormal();
    }
}

void TTaskTray::TrayCallback(TrayMouse mouse) {
    // While the options dialog's sound-file picker is shown, the icon only brings it forward.
    if (QWidget* picker = OptionPickerWindow()) {
        if (mouse != TrayMouse::DoubleClick) BringToFront(picker);
        return;
    }
    switch (mouse) {
        case TrayMouse::LeftDown:
            if (recvCommand_->isEnabled() && !RecvQueueEmpty(RecvMessages)) ShowRecvForm();
            break;
        case TrayMouse::DoubleClick:
            if (Options.CustomizeTaskBar) {
                window_.show();
                if (window_.isMinimized()) window_.showNormal();
            } else {
                window_.showNormal();
            }
            BringToFront(&window_);
            break;
        case TrayMouse::RightDown:
            pmTaskMenu->popup(QCursor::pos());
            break;
        case TrayMouse::Activate:
            // With nothing waiting the user clicked for the window, as a double click asks.
            if (recvCommand_->isEnabled() && !RecvQueueEmpty(RecvMessages))
                ShowRecvForm();
            else
                TrayCallback(TrayMouse::DoubleClick);
            break;
    }
}

void TTaskTray::tmTaskAnimationTimer() {
    tmTaskAnimationTag = tmTaskAnimationTag == 0 ? 1 + (engine_.Absence() ? 1 : 0) : 0;
    SetTaskTrayIcon(Options.CustomizeTaskTray, "Tellwater 2", tmTaskAnimationTag);
}

void TTaskTray::StartBlink() {
    if (!tmTaskAnimation->isActive()) tmTaskAnimation->start();
}

void TTaskTray::StopBlink() {
    tmTaskAnimation->stop();
    tmTaskAnimationTag = 0;
}

void TTaskTray::SetTrayImageAfterStateChange() {
    // During the empty phase the next tick shows the new state.
    if (!tmTaskAnimation->isActive() || tmTaskAnimationTag != 0)
        SetTaskTrayIcon(Options.CustomizeTaskTray, "Tellwater 2", 1 + (engine_.Absence() ? 1 : 0));
}

void TTaskTray::RebuildTrayPeerMenus() {
    miTaskSend->setEnabled(false);
    miTaskMenu->setEnabled(false);
    for (QMenu* menu : {miTaskSend, miTaskMenu}) {
        // The groups own their items; clear() takes only what the menu itself owns.
        for (QMenu* group : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete group;
        menu->clear();
    }
    std::vector<QAction*> sendItems, menuItems;
    for (int i = 0; i < engine_.LoginCount(); ++i) {
        TTWN_LoginUserInformation info;
        engine_.GetLoginUser(i, info);
        QMenu* menu = info.Menu ? miTaskMenu : miTaskSend;
        auto* a = new QAction(TrayItemText(info), menu);
        a->setData(QByteArray::fromStdString(TrayCaption(info)));
        if (info.Menu) {
            connect(a, &QAction::triggered, this, [this, a] { miTaskMenuSubClick(a); });
            menuItems.push_back(a);
        } else {
            a->setIcon(QIcon(PeerMenuBitmaps[info.Absence ? 1 : 0]));
            a->setIconVisibleInMenu(true);
            connect(a, &QAction::triggered, this, [this, a] { miTaskSendSubClick(a); });
            sendItems.push_back(a);
        }
    }
    FillTrayMenu(miTaskSend, sendItems);
    FillTrayMenu(miTaskMenu, menuItems);
    for (QMenu* menu : {miTaskSend, miTaskMenu})
        if (menu->isEmpty()) menu->addAction(U("（なし）"))->setEnabled(false);
    miTaskSend->setEnabled(true);
    miTaskMenu->setEnabled(true);
}

void TTaskTray::miTaskSendSubClick(QAction* item) {
    const std::string caption = item->data().toByteArray().toStdString();
    for (int i = 0; i < engine_.LoginCount(); ++i) {
        TTWN_LoginUserInformation info;
        engine_.GetLoginUser(i, info);
        if (TrayCaption(info) != caption) continue;
        if (info.Absence)
            engine_.AbsenceCheck(info.MachineName, info.Discrimination);
        else
            ShowSendForm(std::string(), info.MachineName, info.Discrimination);
        return;
    }
}

void TTaskTray::miTaskMenuSubClick(QAction* item) {
    const std::string caption = item->data().toByteArray().toStdString();
    for (int i = 0; i < engine_.LoginCount(); ++i) {
        TTWN_LoginUserInformation info;
        engine_.GetLoginUser(i, info);
        if (TrayCaption(info) != caption) continue;
        engine_.MenuCheck(info.MachineName, info.Discrimination);
        return;
    }
}

}  // namespace tw
