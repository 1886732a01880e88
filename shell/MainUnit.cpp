/*
 * Builds the main window around the network engine it owns and ties menus, tool buttons, peer
 * list, tray icon and hot keys to that engine. The constructor creates the parts and their
 * connections, then runs FormCreate, which opens the engine, applies the stored settings and may
 * log in. started_ is set once the engine is open; FormDestroy and EndWithoutDisplay both check
 * and clear it, so the log-out and the saving of the geometry happen at most once. Going online or
 * offline and changing the absence act on the engine first and then bring menus and check marks
 * into line with its state.
 */
#include "shell/MainUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "conversation/Conversation.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "logview/LogView.h"
#include "options/OptionUnit.h"
#include "platform/AppEvents.h"
#include "platform/DesktopSession.h"
#include "platform/ErrorReport.h"
#include "platform/HotKeys.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "shell/AnimationUnit.h"
#include "shell/EventUnit.h"
#include "shell/FormParts.h"
#include "shell/OptionTarget.h"
#include "shell/VersionUnit.h"
#include "ui/HelpFile.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"
#include "ui/WindowSettings.h"

namespace tw {

// The order of construction matters: CreateToolPanel connects a button to miMessageRecv from
// CreateMenus, the tray is given that same action, and the peer list from CreateToolPanel is
// connected to the tray. FormCreate uses the peer list, the tray and the hot keys, so it comes
// last.
TMainForm::TMainForm(EngineHost& host, QWidget* parent)
    : QMainWindow(parent), TWN(host), optionTarget_(std::make_unique<TMainWindowOptionTarget>(*this)) {
    InitResources();
    setObjectName(QStringLiteral("MainForm"));
    MarkDeskWindow(this);
    MainForm = this;
    // What the flood bounds kept from the screen is told in the event window.
    connect(&AppEvents(), &TAppEvents::NotShown, this, [](const std::string& text) { AddEventMessage(text); });
    CreateMenus();
    CreateToolPanel();
    tray_ = new TTaskTray(*this, TWN, miMessageRecv);
    connect(tray_, &TTaskTray::OptionsAsked, this, &TMainForm::miOptionOptionClick);
    connect(tray_, &TTaskTray::LogAsked, this, &TMainForm::miMessageLogClick);
    connect(tray_, &TTaskTray::HelpAsked, this, &TMainForm::miHelpTopicClick);
    connect(tray_, &TTaskTray::VersionAsked, this, &TMainForm::miHelpVersionClick);
    connect(tray_, &TTaskTray::EndAsked, this, &TMainForm::miMessageEndClick);
    connect(peers_, &TPeerList::TrayPeerMenusDue, tray_, &TTaskTray::RebuildTrayPeerMenus);
    messageEvents_ = new TMessageEvents(TWN, *tray_, this);
    // The counterpart is RecvQueueEmptied, which turns the indicators off again.
    connect(messageEvents_, &TMessageEvents::MessageWaiting, this, [this] { SetRecvIndicators(true); });
    hotKeys_ = std::make_unique<HotKeys>();
    connect(hotKeys_.get(), &HotKeys::Activated, this, &TMainForm::HotKey);
    host.SetErrorHandler([](const std::string& text) { ShowNetworkError(text); });
    FormCreate();
}

// FormDestroy runs in the destructor's body, while the engine, the hot keys and the child widgets
// it uses still exist.
TMainForm::~TMainForm() {
    FormDestroy();
    // Another window may have put itself into MainForm since; its pointer must not be wiped.
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreateMenus() {
    setWindowTitle(QStringLiteral("Tellwater 2"));
    // The application's icon too: the about window draws it as its logo.
    QApplication::setWindowIcon(LoadIcon(QStringLiteral(":/bitmaps/PROGRAM_ICON.bmp")));
    setWindowIcon(QApplication::windowIcon());
    menuBar()->setObjectName(QStringLiteral("mmMainMenu"));

    miMessage = menuBar()->addMenu(U("メッセージ(&M)"));
    miMessage->setObjectName(QStringLiteral("miMessage"));
    miMessageSend = AddItem(miMessage, "miMessageSend", "メッセージ送信(&S)", false);
    // Disabled at first because FormCreate starts with a cleared queue; SetRecvIndicators switches
    // it together with sbRecv.
    miMessageRecv = AddItem(miMessage, "miMessageRecv", "受信メッセージ(&R)", false);
    miMessage->addSeparator();
    miMessageLog = AddItem(miMessage, "miMessageLog", "ログビューア(&L)");
    miMessage->addSeparator();
    miMessageOnline = AddItem(miMessage, "miMessageOnline", "オンライン(&O)");
    miMessageOnline->setCheckable(true);
    miMessage->addSeparator();
    miMessageEnd = AddItem(miMessage, "miMessageEnd", "終了(&X)");

    miRequest = menuBar()->addMenu(U("リクエスト(&R)"));
    miRequest->setObjectName(QStringLiteral("miRequest"));
    miRequestAbsence = AddItem(miRequest, "miRequestAbsence", "不在メッセージ(&A)", false);
    miRequestMenu = AddItem(miRequest, "miRequestMenu", "メニュー(&M)", false);

    miOption = menuBar()->addMenu(U("設定(&O)"));
    miOption->setObjectName(QStringLiteral("miOption"));
    miOptionRefresh = AddItem(miOption, "miOptionRefresh", "最新の情報に更新(&R)");
    miOption->addSeparator();
    miOptionSelectAll = AddItem(miOption, "miOptionSelectAll", "すべて選択(&A)");
    miOptionSelectChange = AddItem(miOption, "miOptionSelectChange", "選択の切り替え(&I)");
    miOption->addSeparator();
    miOptionAbsence = AddMenu(miOption, "miOptionAbsence", "不在(&A)");
    // Stays disabled until the peer list reports the own row through OwnRowAdded, and
    // FollowOnlineState disables it again when the engine is offline. It is checkable so that
    // BuildAbsenceMenus can show a running absence on the submenu's own entry.
    miOptionAbsence->menuAction()->setEnabled(false);
    miOptionAbsence->menuAction()->setCheckable(true);
    miOption->addSeparator();
    miOptionOption = AddItem(miOption, "miOptionOption", "オプション(&O)");

    miHelp = menuBar()->addMenu(U("ヘルプ(&H)"));
    miHelp->setObjectName(QStringLiteral("miHelp"));
    miHelpTopic = AddItem(miHelp, "miHelpTopic", "ヘルプ(&C)");
    miHelp->addSeparator();
    miHelpVersion = AddItem(miHelp, "miHelpVersion", "バージョン情報(&A)");

    // Holds the same entries as miOptionAbsence, filled by the same FillAbsenceMenu, but opens
    // under the tool button.
    pmAbsence = new QMenu(this);
    pmAbsence->setObjectName(QStringLiteral("pmAbsence"));

    connect(miMessageSend, &QAction::triggered, this, &TMainForm::miMessageSendClick);
    // The tool button triggers this same action, so the check for an empty queue covers both ways
    // in.
    connect(miMessageRecv, &QAction::triggered, this, [] {
        if (!RecvQueueEmpty(RecvMessages)) ShowRecvForm();
    });
    connect(miMessageLog, &QAction::triggered, this, &TMainForm::miMessageLogClick);
    // The check mark follows the engine's state, not the click.
    connect(miMessageOnline, &QAction::triggered, this, [this] {
        miMessageOnlineClick();
        // Qt has already flipped the check mark when triggered arrives. After a failed login
        // miMessageOnlineClick returns early without touching it, and this line sets it back to
        // off.
        miMessageOnline->setChecked(TWN.Announced());
    });
    connect(miMessageEnd, &QAction::triggered, this, &TMainForm::miMessageEndClick);
    connect(miRequestAbsence, &QAction::triggered, this, &TMainForm::miRequestAbsenceClick);
    connect(miRequestMenu, &QAction::triggered, this, &TMainForm::miRequestMenuClick);
    connect(miOptionRefresh, &QAction::triggered, this, &TMainForm::miOptionRefreshClick);
    connect(miOptionSelectAll, &QAction::triggered, this, &TMainForm::miOptionSelectAllClick);
    connect(miOptionSelectChange, &QAction::triggered, this, &TMainForm::miOptionSelectChangeClick);
    connect(miOptionOption, &QAction::triggered, this, &TMainForm::miOptionOptionClick);
    connect(miHelpTopic, &QAction::triggered, this, &TMainForm::miHelpTopicClick);
    connect(miHelpVersion, &QAction::triggered, this, &TMainForm::miHelpVersionClick);
}

void TMainForm::CreateToolPanel() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* topLine = new QFrame(central);
    topLine->setFrameShape(QFrame::HLine);
    topLine->setFrameShadow(QFrame::Sunken);
    layout->addWidget(topLine);

    plMenu = new QWidget(central);
    plMenu->setObjectName(QStringLiteral("plMenu"));
    auto* row = new QHBoxLayout(plMenu);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(1);
    // Makes one tool button and appends it to the row, so the order of the calls is the order from
    // left to right. The glyph name becomes part of the resource path: "SEND" loads
    // ":/bitmaps/GLYPH_SEND.bmp". Buttons start disabled and are enabled elsewhere as their
    // command becomes possible.
    auto button = [this, row](const char* name, const char* hint, const char* glyph) {
        auto* b = new QToolButton(plMenu);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(U(hint));
        b->setAccessibleName(U(hint));  // a picture alone says nothing to a screen reader
        b->setAutoRaise(true);
        b->setIcon(
            LoadGlyph(QStringLiteral(":/bitmaps/GLYPH_") + QString::fromLatin1(glyph) + QStringLiteral(".bmp")));
        b->setIconSize(QSize(20, 20));
        b->setEnabled(false);
        row->addWidget(b);
        return b;
    };
    sbSend = button("sbSend", "メッセージ送信", "SEND");
    sbRecv = button("sbRecv", "受信メッセージ", "RECV");
    sbAbsenceRequest = button("sbAbsenceRequest", "不在メッセージ", "ABSENCE_REQUEST");
    sbMenu = button("sbMenu", "メニュー", "MENU");
    sbAbsence = button("sbAbsence", "不在", "ABSENCE");
    sbAbsence->setCheckable(true);
    row->addStretch(1);
    layout->addWidget(plMenu);

    connect(sbSend, &QToolButton::clicked, this, &TMainForm::miMessageSendClick);
    // Goes through the menu action instead of a handler of its own; a disabled QAction ignores
    // trigger(), so the button can do no more than the menu item.
    connect(sbRecv, &QToolButton::clicked, miMessageRecv, &QAction::trigger);
    connect(sbAbsenceRequest, &QToolButton::clicked, this, &TMainForm::miRequestAbsenceClick);
    connect(sbMenu, &QToolButton::clicked, this, &TMainForm::miRequestMenuClick);
    connect(sbAbsence, &QToolButton::clicked, this, [this] {
        // Qt toggles a checkable button before clicked arrives. Without this line a click that
        // merely opens the menu would leave the button looking pressed although no absence was
        // chosen.
        sbAbsence->setChecked(false);
        sbAbsenceClick();
    });

    peers_ = new TPeerList(TWN, central);
    layout->addWidget(peers_->Widget(), 1);
    connect(peers_, &TPeerList::ColumnClicked, this, &TMainForm::lvLoginUserColumnClick);
    connect(peers_, &TPeerList::SelectionChanged, this, &TMainForm::lvLoginUserChange);
    connect(peers_, &TPeerList::ListChanged, this, &TMainForm::lvLoginUserChange);
    connect(peers_, &TPeerList::DoubleClicked, this, &TMainForm::lvLoginUserDblClick);
    // The absence commands become usable when the own row appears in the list, not already when
    // the login succeeds.
    connect(peers_, &TPeerList::OwnRowAdded, this, [this] {
        miOptionAbsence->menuAction()->setEnabled(true);
        sbAbsence->setEnabled(true);
    });
    setCentralWidget(central);

    sbMainStatus = new QStatusBar(this);
    sbMainStatus->setObjectName(QStringLiteral("sbMainStatus"));
    setStatusBar(sbMainStatus);
}

void TMainForm::ConnectEngine() {
    using namespace std::placeholders;
    TWN.SetDiscrimination("Tellwater2");
    TWN.SetVersion(200);
    TWN.SetSecurity(false);
    TWN.OnLogin = std::bind(&TMainForm::TWNLogin, this, _1, _2, _3, _4, _5, _6, _7, _8);
    TWN.OnLogout = std::bind(&TMainForm::TWNLogout, this, _1, _2, _3, _4, _5);
    // TWNInfoChange takes the machine name before the handle name, TWNLogin the other way round.
    // Both are strings, so the compiler would not notice if the two were mixed up.
    TWN.OnInfoChange = std::bind(&TMainForm::TWNInfoChange, this, _1, _2, _3, _4, _5, _6, _7, _8);
}

// Runs once, at the end of construction. The handlers and the port number are set before Open; the
// remaining settings are applied after it, and the automatic login comes late, when the options,
// the absence menus and the tray are ready.
void TMainForm::FormCreate() {
    // A top-level window without parent: its own taskbar entry.
    ClearRecvMessages(RecvMessages);
    TrayIconData = TTrayIconData{};
    FirstShow = true;
    ConnectEngine();

    // Start-up reads the file once, whatever it holds.
    IniFile ini(IniFileName());
    const IniFile::ReadGroup group(ini);
    TWN.SetPortNo(ReadNetworkPort(ini, Options));
    if (!ini.ReadError().empty()) ReportSettingsError(ini.FileName(), ini.ReadError(), SettingsAccess::Unasked);
    if (!TWN.Open()) {
        MessageBox(
            U("ソケットサービスを開始できませんでした。\rTCP/IPサービスが正常に動作しているか確認してください。"),
            BoxIcon::Warning);
        // started_ is still false here, so FormDestroy will return at once: no log-out, and
        // nothing written over the stored geometry. The hot keys are not registered either.
        return;
    }
    started_ = true;

    // Without a primary screen, 1024 by 768 stands in for its size.
    const QSize screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    const TWindowSettings window = ReadWindowSettings(ini, kMainWindow, screen.width(), screen.height());
    const QRect fitted = FitIntoScreen(window.Geometry.Left, window.Geometry.Top, window.Geometry.Width,
                                       window.Geometry.Height, AvailableScreenArea());
    resize(fitted.size());
    move(fitted.topLeft());
    // at() throws when there are fewer stored widths than ColCount, so ReadWindowSettings has to
    // deliver one for each column.
    for (int i = 0; i < ColCount; ++i) peers_->Widget()->setColumnWidth(i, window.Columns.at(static_cast<size_t>(i)));
    ReadSort(ini, Options);

    const TLoadedOptions loaded = ReadOptions(ini, TWN.MachineName(), Options, SoundFiles, AbsenceMessages);
    TWN.SetHandleName(loaded.HandleName);
    // Qt hides a visible window when its flags change; here the window is still being constructed
    // and has not been shown.
    if (Options.CustomizeShowTopMost) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    TWN.SetBroadcastIP(loaded.NetworkBroadcast);

    // Has to follow ReadOptions, which is handed the AbsenceMessages that the menus are built
    // from.
    BuildAbsenceMenus();
    SetTaskTrayIcon(Options.CustomizeTaskTray, "Tellwater 2", 1);
    tray_->SetRunning(true);
    // Told once; the icon appears by itself when a notification area comes up later.
    tray_->TellMissingTray();
    tray_->SetUpVisibility();
    // The handler is a toggle; with the engine not yet announced it takes the branch that logs in.
    if (Options.CustomizeStartLogin) miMessageOnlineClick();
    // 0x4D and 0x52 are the letters M and R. Both registrations are tried before anything is
    // reported, so that one line can name both keys.
    const bool showKey = hotKeys_->RegisterHotKey(kHotKeyShow, MOD_CONTROL | MOD_ALT, 0x4D);
    const bool recvKey = hotKeys_->RegisterHotKey(kHotKeyRecv, MOD_CONTROL | MOD_ALT, 0x52);
    // Told once, so that a key that does nothing (Wayland, or another program holds it)
    // is not a mystery.
    if ((!showKey || !recvKey) && ReportHotKeyFailures)
        AddEventMessage(HotKeyNotice(!showKey, !recvKey));
    else if (showKey && recvKey && OnXServerOfWaylandSession())
        AddEventMessage(WaylandHotKeyNotice());
}

// Lists just the keys that failed: (true, false) names Ctrl+Alt+M alone, (true, true) names both
// with a separator between them. With two false arguments the list would be empty, so the caller
// asks for the notice only after a failure.
std::string HotKeyNotice(bool showKeyMissing, bool recvKeyMissing) {
    std::string keys;
    if (showKeyMissing) keys += Sjis("Ctrl+Alt+M（メイン ウィンドウの表示）");
    if (showKeyMissing && recvKeyMissing) keys += Sjis("、");
    if (recvKeyMissing) keys += Sjis("Ctrl+Alt+R（受信メッセージ）");
    return Sjis("【ホットキー】 ") + keys + Sjis(" は使えません（Wayland か、ほかのプログラムが使用中）");
}

std::string WaylandHotKeyNotice() {
    return Sjis(
        "【ホットキー】 Wayland のセッションでは、Ctrl+Alt+M（メイン ウィンドウの表示）と "
        "Ctrl+Alt+R（受信メッセージ）はこのプログラムのウィンドウを選択しているときだけ使えます");
}

// Takes back what FormCreate set up. Logout comes before Close because it needs the engine open,
// and the geometry is read while the window and its columns still exist.
void TMainForm::FormDestroy() {
    if (!started_) return;
    hotKeys_->UnregisterHotKey(kHotKeyRecv);
    hotKeys_->UnregisterHotKey(kHotKeyShow);
    TWN.Logout();
    TWN.Close();
    SetTaskTrayIcon(false, std::string(), 0);
    WriteGeometryAndColumns(SettingsAccess::Unasked);
    started_ = false;
    tray_->SetRunning(false);
}

// Leaves out the hot keys, the tray icon and TWN.Close. Clearing started_ makes a later
// FormDestroy return at once, so there is no second log-out and no second write.
void TMainForm::EndWithoutDisplay() {
    if (!started_) return;
    TWN.Logout();
    WriteGeometryAndColumns(SettingsAccess::Untold);
    started_ = false;
}

void TMainForm::WriteGeometryAndColumns(SettingsAccess access) {
    // A minimised or hidden window takes its size from normalGeometry, the size it has when
    // restored. The position comes from x() and y(), which include the window frame as move() in
    // FormCreate does, while width and height exclude it as resize() does.
    const QRect frame = isMinimized() || isHidden() ? normalGeometry() : geometry();
    TWindowSettings window;
    window.Geometry = {x(), y(), frame.width(), frame.height()};
    for (int i = 0; i < ColCount; ++i) window.Columns.push_back(peers_->Widget()->columnWidth(i));
    WriteSettings(
        [&window](IniFile& ini) {
            KeepStoredPlaceWhereUnknown(ini, kMainWindow, window.Geometry);
            WriteWindowSettings(ini, kMainWindow, window);
        },
        access);
}

// Neither logs out nor saves: that is left to FormDestroy, which runs when the window is
// destroyed. Closed tells the listeners that the program is to end.
void TMainForm::closeEvent(QCloseEvent* event) {
    event->accept();
    QMainWindow::closeEvent(event);
    emit Closed();
}

// Switches between online and offline by Announced(), not by LoginStates(). Not announced and not
// logged in calls Login; not announced but logged in refreshes the list; announced logs out. On
// failure the user is told, and menus and list stay as they were.
void TMainForm::miMessageOnlineClick() {
    if (!TWN.Announced()) {
        // A Login whose broadcast failed leaves the engine counting itself logged in, so
        // a second Login would be refused however the network is now: announce again,
        // from an empty list, since peers may have gone meanwhile without a word.
        const bool announced = TWN.LoginStates() ? RefreshPeerList() : TWN.Login();
        if (!announced) {
            MessageBox(U("TellwaterNetworkのログインに失敗しました。\rTCP/"
                         "IPサービスが正常に動作しているか確認してください。"),
                       BoxIcon::Warning);
            return;
        }
        FollowOnlineState();
        // The entry that ends an absence is enabled by the engine's absence state, so the menus
        // are rebuilt to match it.
        BuildAbsenceMenus();
        return;
    }
    TWN.Logout();
    // An absence does not outlast going offline: the next login starts without one.
    TWN.SetAbsence(false);
    // Has to come after Logout, because it asks the engine whether it is still announced.
    FollowOnlineState();
    // The list is emptied first, so that the command states and the tray's peer submenus are
    // worked out without the old peers.
    peers_->Clear();
    lvLoginUserChange();
    tray_->RebuildTrayPeerMenus();
}

// Going online changes just the check mark; the absence commands wait for OwnRowAdded. Going
// offline disables and unchecks them in the menu and on the tool button.
void TMainForm::FollowOnlineState() {
    const bool online = TWN.Announced();
    miMessageOnline->setChecked(online);
    if (online) return;
    miOptionAbsence->menuAction()->setEnabled(false);
    miOptionAbsence->menuAction()->setChecked(false);
    sbAbsence->setEnabled(false);
    sbAbsence->setChecked(false);
}

void TMainForm::miMessageEndClick() {
    // Leads to closeEvent, also when the window is hidden, since QWidget::close() sends the event
    // either way.
    close();
}

void TMainForm::miMessageLogClick() {
    ShowLogForm();
}

void TMainForm::miOptionOptionClick() {
    ShowOptionForm(*optionTarget_);
}

void TMainForm::miHelpTopicClick() {
    OpenHelp(std::string());
}

void TMainForm::miHelpVersionClick() {
    ShowVersionForm();
}

void TMainForm::sbAbsenceClick() {
    // The point (0, height) is the button's lower left corner, turned into screen coordinates
    // because popup() expects them. popup() returns at once; the choice arrives later in
    // miOptionAbsenceClick.
    pmAbsence->popup(sbAbsence->mapToGlobal(QPoint(0, sbAbsence->height())));
}

// The tag is what FillAbsenceMenu stored with the entry: -1 ends the absence, 0 and up is an index
// into AbsenceMessages, so tag 2 uses the third message. The message is set before the absence is
// switched on, and InfoChange is called after both, when the engine's state is complete. Tray
// image and menus then follow that state.
void TMainForm::miOptionAbsenceClick(int tag) {
    if (tag < 0) {
        TWN.SetAbsence(false);
    } else {
        TWN.SetAbsenceMessage(AbsenceMessages[static_cast<size_t>(tag)].Message);
        TWN.SetAbsence(true);
    }
    TWN.InfoChange();
    tray_->SetTrayImageAfterStateChange();
    BuildAbsenceMenus();
}

void TMainForm::FillAbsenceMenu(QMenu* menu) {
    // clear() deletes the actions the menu owns and their connections with them, so rebuilding
    // does not make a click run twice.
    menu->clear();
    QAction* off = menu->addAction(U("不在解除"));
    off->setObjectName(QStringLiteral("miAbsenceOff"));
    off->setData(-1);
    off->setEnabled(TWN.Absence());
    menu->addSeparator();
    // The first empty title ends the list, even if later ones are filled: titles "A", "", "C" give
    // the single entry "A". Entries therefore have to be stored without gaps.
    for (int i = 0; i < kAbsenceKinds && !AbsenceMessages[static_cast<size_t>(i)].Title.empty(); ++i) {
        QAction* a = menu->addAction(ToQString(AbsenceMessages[static_cast<size_t>(i)].Title));
        a->setData(i);
    }
    for (QAction* a : menu->actions()) {
        // A separator carries no data, and toInt() would read that as 0, the tag of the first
        // message.
        if (a->isSeparator()) continue;
        const int tag = a->data().toInt();
        connect(a, &QAction::triggered, this, [this, tag] { miOptionAbsenceClick(tag); });
    }
}

// Needs to be called after a change of the engine's absence state or of AbsenceMessages, since the
// menus hold copies of the titles. The check mark here is the one on the submenu's entry;
// sbAbsence is not touched.
void TMainForm::BuildAbsenceMenus() {
    FillAbsenceMenu(miOptionAbsence);
    FillAbsenceMenu(pmAbsence);
    miOptionAbsence->menuAction()->setChecked(TWN.Absence());
}

void TMainForm::PutAwayAfterSend() {
    tray_->PutAwayAfterSend();
}

void TMainForm::RecvQueueEmptied() {
    SetRecvIndicators(false);
    tray_->StopBlink();
    // Image 1 is used normally and image 2 during an absence. Blinking is stopped beforehand, so
    // that the steady image is the last one set.
    SetTaskTrayIcon(Options.CustomizeTaskTray, "Tellwater 2", 1 + (TWN.Absence() ? 1 : 0));
    // The received-message window may not exist at this moment.
    if (RecvForm) RecvFormNextEnabler(false);
}

QPixmap TMainForm::TrayImage(int index) const {
    return tray_->Image(index);
}

QSystemTrayIcon* TMainForm::TrayIcon() const {
    return tray_->Icon();
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; only a show made by the program counts.
    if (!event->spontaneous()) FormShow();
}

void TMainForm::FormShow() {
    if (!FirstShow) return;
    // Cleared before the calls below, so that a further show event returns at once and the
    // first-show work is done a single time.
    FirstShow = false;
    tray_->FirstShown();
    if (started_) {
        PrepareEventWindowAhead(this);
        PrepareAnimationAhead(this);
    }
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // WindowStateChange also arrives for maximising and restoring, hence the second test.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) tray_->WindowMinimised();
}

// Each key takes the path of a mouse action on the tray icon, so key and mouse cannot drift apart:
// the show key acts as a double click, the receive key as a left press. Other ids are ignored.
void TMainForm::HotKey(int id) {
    if (id == kHotKeyShow)
        tray_->TrayCallback(TrayMouse::DoubleClick);
    else if (id == kHotKeyRecv)
        tray_->TrayCallback(TrayMouse::LeftDown);
}

// The button is connected to the action but does not mirror its enabled state, so both are set
// here together.
void TMainForm::SetRecvIndicators(bool enabled) {
    miMessageRecv->setEnabled(enabled);
    sbRecv->setEnabled(enabled);
}

}  // namespace tw
