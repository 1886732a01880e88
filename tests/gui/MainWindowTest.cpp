// The main window on a fake segment: start-up, the peer list and its commands, going
// offline, the absence menus, the tray image while blinking, and minimising.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <set>

#include "conversation/Conversation.h"
#include "core/IniFile.h"
#include "network/TellwaterNetwork.h"
#include "platform/ErrorReport.h"
#include "platform/QtText.h"
#include "platform/Sound.h"
#include "shell/EventUnit.h"
#include "shell/MainUnit.h"
#include "tests/gui/FindChild.h"
#include "tests/gui/WaitFor.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/FakeLan.h"
#include "ui/SubUnit.h"

namespace tw {
namespace {

// Texts seen in widgets and boxes are compared as QString through U. Names and messages that go to
// the engine, the settings file or the event record pass through Sjis instead, so an expectation
// has to use the helper that fits the side it checks.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Another copy (or a service program) on the segment.
struct Peer {
    // Kind, version, handle and menu flag are set before Open. The constructor does not log in, so
    // the peer stays unannounced until AddPeer calls Login. The host is taken by reference and
    // must outlive the engine.
    Peer(test::FakeHost& host, const std::string& handle, const std::string& kind = "Tellwater2", bool menu = false)
        : engine(host) {
        engine.SetDiscrimination(kind);
        engine.SetVersion(200);
        engine.SetHandleName(handle);
        engine.SetMenu(menu);
        engine.Open();
    }
    TTellwaterNetwork engine;
};

// Runs one real TMainForm against peers that share its fake segment. Packets, boxes, sounds and
// tray availability are replaced by recorders or switches. A test writes its settings, calls
// Start, acts through widgets or peers, calls Settle and then checks widgets, recorded traffic,
// boxes or the event text. lan and dir are declared before form and peers, so they are destroyed
// after them.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash matters because file names are appended directly, as in Ini().
        ProgramPath = dir.path().toStdString() + "/";
        // Options and AbsenceMessages are globals that survive from one test to the next in the
        // same process, so both go back to their defaults before a window reads its settings.
        Options = TOptions{};
        AbsenceMessages = TAbsenceMessage{};
        // The recorder captures this fixture, which is why TearDown has to take it out again
        // before the fixture goes.
        SetSoundRecorder([this](int, const std::string& path) { sounds.push_back(path); });
        savedTray = SystemTrayAvailable;
        // The value is read when the window asks, not here, so a test can set trayAvailable after
        // SetUp as long as it does so before Start.
        SystemTrayAvailable = [this] { return trayAvailable; };
        self = &lan.AddHost("PC-MAIN", "10.0.0.1");
        // The reporter remembers which files it has told of. Without this, an earlier test could
        // silence a box that a later one expects.
        ForgetReportedSettingsErrors();
    }
    void TearDown() override {
        // The window goes first, while the segment, the other engines and the sound recorder still
        // exist. Windows it leaves behind, such as the event window, are deleted next, so that no
        // global form pointer carries a window into the following test.
        form.reset();
        peers.clear();
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;
        SetSoundRecorder(nullptr);
        SystemTrayAvailable = savedTray;
    }

    // The assignment builds the new window before it destroys an old one. Tests that start twice
    // therefore call form.reset() first, so that the old window has closed and written its
    // geometry before the new one reads the settings.
    void Start() {
        form = std::make_unique<TMainForm>(*self);
        Settle();
    }
    // The order counts: packets are delivered first, then the Qt events they queued are run, and
    // last the window's peer list is flushed so that rows can be read at once. The check on form
    // allows a call after the window has been closed.
    void Settle() {
        lan.DeliverAll();
        QCoreApplication::processEvents();
        if (form) form->FlushPeerList();
    }
    // Adds a host, opens an engine on it, logs it in and settles, so its row can be checked on
    // return. The reference stays valid while more peers are added, since the vector moves the
    // unique_ptr and not the Peer. It ends with peers.clear().
    Peer& AddPeer(const std::string& machine, const std::string& address, const std::string& handle,
                  const std::string& kind = "Tellwater2", bool menu = false) {
        peers.push_back(std::make_unique<Peer>(lan.AddHost(machine, address), handle, kind, menu));
        peers.back()->engine.Login();
        Settle();
        return *peers.back();
    }
    // A client that has logged in and then announced its absence.
    Peer& AddAbsentPeer(const std::string& machine, const std::string& address, const std::string& handle) {
        Peer& peer = AddPeer(machine, address, handle);
        peer.engine.SetAbsence(true);
        // There is no Settle after this announcement. The caller has to settle, or add another
        // peer, before it looks for the absent state in the window.
        peer.engine.InfoChange();
        return peer;
    }
    QTreeWidget* List() const { return test::Child<QTreeWidget>(form.get(), "lvLoginUser"); }
    // Gives null when no row has this machine name, which is how the tests check that a peer has
    // gone. Tests look the row up again after a change instead of keeping the pointer, because
    // rows may be removed or replaced.
    QTreeWidgetItem* Row(const QString& machine) const {
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            if (List()->topLevelItem(i)->text(ColMachine) == machine) return List()->topLevelItem(i);
        return nullptr;
    }
    // The texts come from top to bottom as displayed, so comparing the list checks the sort order
    // as well as the contents.
    QStringList Column(int column) const {
        QStringList out;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) out << List()->topLevelItem(i)->text(column);
        return out;
    }
    // Replaces the whole selection. Names without a row are ignored, and an empty set leaves
    // nothing selected.
    void Select(const std::set<QString>& machines) {
        List()->clearSelection();
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = List()->topLevelItem(i);
            item->setSelected(machines.count(item->text(ColMachine)) != 0);
        }
    }
    // The event window does not exist until the first line is added. An empty string is returned
    // until then, so a search for a line simply fails.
    std::string EventText() const { return EventForm ? EventForm->MessageText() : std::string(); }
    QStringList MenuTexts(QMenu* menu) const {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) out << a->text();
        return out;
    }
    // The text must match exactly. Null means that the menu has no such item.
    QAction* FindAction(QMenu* menu, const QString& text) const {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    // The path is built at the call, so it follows a test that changes ProgramPath.
    IniFile Ini() const { return IniFile(ProgramPath + "Tellwater2.INI"); }
    // To be called before Start. File 0 is heard at another user's login and file 1 at a logout,
    // and the recorder receives the names just as they are written here.
    void WriteSoundSettings() {
        IniFile ini = Ini();
        ini.WriteInteger("Option", "CustomizeSoundKind", 2);
        ini.WriteString("Option", "CustomizeSoundFile0", "login.wav");
        ini.WriteString("Option", "CustomizeSoundFile1", "logout.wav");
        ini.WriteString("Option", "CustomizeSoundFile2", "arrived.wav");
    }

    QTemporaryDir dir;
    test::FakeLan lan;
    test::FakeHost* self = nullptr;
    test::BoxRecorder boxes;
    std::vector<std::string> sounds;
    bool trayAvailable = false;
    std::function<bool()> savedTray;
    std::unique_ptr<TMainForm> form;
    std::vector<std::unique_ptr<Peer>> peers;
};

TEST_F(MainWindowTest, StartWithoutSettingsFileLogsInWithTheMachineNameAndShowsTheOwnRow) {
    Start();
    ASSERT_TRUE(form->Started());
    EXPECT_EQ(form->windowTitle(), U("Tellwater 2"));
    EXPECT_EQ(form->TWN.HandleName(), "PC-MAIN");
    EXPECT_EQ(form->TWN.Discrimination(), "Tellwater2");
    EXPECT_EQ(form->TWN.Version(), 200);
    EXPECT_FALSE(form->TWN.Security());
    EXPECT_EQ(form->TWN.PortNo(), 51000);
    EXPECT_TRUE(form->TWN.LoginStates());
    EXPECT_TRUE(test::Child<QAction>(form.get(), "miMessageOnline")->isChecked());

    // The only host on the segment is the window's own, so the single row has to come from its own
    // login.
    ASSERT_EQ(List()->topLevelItemCount(), 1);
    QTreeWidgetItem* own = List()->topLevelItem(0);
    EXPECT_EQ(own->text(ColHandle), U("PC-MAIN"));
    EXPECT_EQ(own->text(ColState), U("オンライン"));
    EXPECT_EQ(own->text(ColKind), U("メッセージ"));
    EXPECT_EQ(own->text(ColDiscrimination), U("Tellwater2"));
    EXPECT_EQ(own->text(ColAddress), U("10.0.0.1"));
    EXPECT_TRUE(test::Child<QMenu>(form.get(), "miOptionAbsence")->menuAction()->isEnabled());
    EXPECT_TRUE(test::Child<QToolButton>(form.get(), "sbAbsence")->isEnabled());
    EXPECT_EQ(EventForm, nullptr) << "the own login gives no event line";
    EXPECT_TRUE(boxes.boxes.empty());
    // The log viewer and the options dialog are part of every build.
    EXPECT_TRUE(test::Child<QAction>(form.get(), "miMessageLog")->isEnabled());
    EXPECT_TRUE(test::Child<QAction>(form.get(), "miTaskLog")->isEnabled());
    EXPECT_TRUE(test::Child<QAction>(form.get(), "miOptionOption")->isEnabled());
    EXPECT_TRUE(test::Child<QAction>(form.get(), "miTaskOption")->isEnabled());
    // Nothing is written while running.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ProgramPath) + QStringLiteral("Tellwater2.INI")));
    // Both log commands open the one viewer.
    test::Child<QAction>(form.get(), "miMessageLog")->trigger();
    QWidget* viewer = LogForm;
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), U("Tellwater 2 -ログビューア-"));
    test::Child<QAction>(form.get(), "miTaskLog")->trigger();
    EXPECT_EQ(LogForm, viewer);
}

TEST_F(MainWindowTest, SettingsFileChoosesPortHandleAndAbsenceKinds) {
    IniFile ini = Ini();
    ini.WriteBool("Option", "NetworkPort", false);
    ini.WriteInteger("Option", "NetworkPortNo", 52000);
    ini.WriteString("Option", "HandleName", Sjis("山田"));
    ini.WriteString("Option", "Absence-Title0", Sjis("会議"));
    // The pair &| marks a line break within a stored message. After loading, it has become \r\n,
    // as the check on AbsenceMessages[0] shows.
    ini.WriteString("Option", "Absence-Message0", Sjis("会議中&|15時まで"));
    ini.WriteString("Option", "Absence-Title1", Sjis("昼食"));
    // Titles 0, 1 and 3 are written and 2 is left out. The menus end at the first missing title,
    // so they offer two kinds and title 3 does not appear.
    ini.WriteString("Option", "Absence-Title3", Sjis("使われない"));
    Start();
    EXPECT_EQ(form->TWN.PortNo(), 51000) << "without NetworkPort the standard port is used";
    EXPECT_EQ(form->TWN.HandleName(), Sjis("山田"));
    EXPECT_EQ(AbsenceMessages[0].Message, Sjis("会議中\r\n15時まで"));
    for (QMenu* menu :
         {test::Child<QMenu>(form.get(), "miOptionAbsence"), test::Child<QMenu>(form.get(), "pmAbsence")})
        EXPECT_EQ(MenuTexts(menu), (QStringList{U("不在解除"), U("会議"), U("昼食")}));
}

TEST_F(MainWindowTest, AnotherCopysLoginAbsenceReturnAndLogoutGiveRowsEventLinesAndSounds) {
    WriteSoundSettings();
    Start();
    EXPECT_TRUE(sounds.empty()) << "the own login plays no sound";
    Peer& taro = AddPeer("PC-TARO", "10.0.0.2", Sjis("太郎"));
    QTreeWidgetItem* row = Row(U("PC-TARO"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(ColHandle), U("太郎"));
    EXPECT_EQ(row->text(ColState), U("オンライン"));
    EXPECT_NE(EventText().find(Sjis("【ログイン】 太郎")), std::string::npos);
    // The view shows the same line as the record keeps.
    ASSERT_TRUE(test::WaitFor([] { return EventForm && !EventForm->ViewPending(); }));
    EXPECT_TRUE(EventForm->ShownText().endsWith(U("【ログイン】 太郎"))) << EventForm->ShownText().toStdString();
    EXPECT_EQ(sounds, (std::vector<std::string>{"login.wav"}));
    // One entry is for PC-MAIN itself and one for PC-TARO. The own machine is a possible addressee
    // too.
    ASSERT_EQ(test::Child<QMenu>(form.get(), "miTaskSend")->actions().size(), 2);

    taro.engine.SetAbsence(true);
    taro.engine.InfoChange();
    Settle();
    EXPECT_EQ(Row(U("PC-TARO"))->text(ColState), U("不在"));
    EXPECT_NE(EventText().find(Sjis("【不在】 太郎")), std::string::npos);

    taro.engine.SetAbsence(false);
    // The end of the absence and the new handle travel in one InfoChange. The event line below
    // already carries the new handle, so the change is applied to the row's data before the line
    // is written.
    taro.engine.SetHandleName(Sjis("太郎2"));
    taro.engine.InfoChange();
    Settle();
    EXPECT_EQ(Row(U("PC-TARO"))->text(ColHandle), U("太郎2"));
    EXPECT_NE(EventText().find(Sjis("【不在解除】 太郎2")), std::string::npos);
    EXPECT_EQ(sounds.size(), 1u) << "changes play no sound";

    taro.engine.Logout();
    Settle();
    EXPECT_EQ(Row(U("PC-TARO")), nullptr);
    EXPECT_NE(EventText().find(Sjis("【ログアウト】 太郎2")), std::string::npos);
    ASSERT_TRUE(test::WaitFor([] { return EventForm && !EventForm->ViewPending(); }));
    EXPECT_TRUE(EventForm->ShownText().endsWith(U("【ログアウト】 太郎2"))) << EventForm->ShownText().toStdString();
    EXPECT_EQ(sounds, (std::vector<std::string>{"login.wav", "logout.wav"}));
    EXPECT_EQ(MenuTexts(test::Child<QMenu>(form.get(), "miTaskSend")), (QStringList{U("PC-MAIN<PC-MAIN>")}));
}

// The two switches cover event lines alone. With both off, no line is added, so the event window
// is not even created, while the sounds for the same login and logout are still played.
TEST_F(MainWindowTest, EventSwitchesOffKeepRowsButDropLinesNotSounds) {
    WriteSoundSettings();
    IniFile ini = Ini();
    ini.WriteBool("Option", "EventOtherLogin", false);
    ini.WriteBool("Option", "EventOtherLogout", false);
    Start();
    Peer& taro = AddPeer("PC-TARO", "10.0.0.2", "taro");
    taro.engine.Logout();
    Settle();
    EXPECT_EQ(EventForm, nullptr);
    EXPECT_EQ(sounds, (std::vector<std::string>{"login.wav", "logout.wav"}));
}

TEST_F(MainWindowTest, HeaderClicksSortAndAreWrittenAtOnceAndSurviveARestart) {
    // A fixed handle gives the own row a known place among alpha, bravo and charlie. Otherwise it
    // would carry the machine name.
    Ini().WriteString("Option", "HandleName", "main");
    Start();
    AddPeer("PC-B", "10.0.0.9", "bravo");
    AddPeer("PC-C", "10.0.0.10", "alpha");
    AddPeer("PC-D", "10.0.0.11", "charlie");
    EXPECT_EQ(Column(ColHandle), (QStringList{U("alpha"), U("bravo"), U("charlie"), U("main")}));
    // Emitting the header's signal has the effect of a mouse click. The list already sorts upwards
    // by handle, so a click on that same column turns the order round.
    List()->header()->sectionClicked(ColHandle);
    EXPECT_EQ(Column(ColHandle), (QStringList{U("main"), U("charlie"), U("bravo"), U("alpha")}));

    // A click on a different column sorts upwards again, even though the last order was downwards.
    // The column index 5 and SortUpper true reach the file immediately.
    List()->header()->sectionClicked(ColAddress);
    EXPECT_EQ(Ini().ReadInteger("MainWindow", "SortIndex", -1), 5);
    EXPECT_TRUE(Ini().ReadBool("MainWindow", "SortUpper", false));
    EXPECT_EQ(Column(ColAddress), (QStringList{U("10.0.0.1"), U("10.0.0.10"), U("10.0.0.11"), U("10.0.0.9")}))
        << "addresses sort as text";

    List()->header()->sectionClicked(ColAddress);
    EXPECT_FALSE(Ini().ReadBool("MainWindow", "SortUpper", true));
    EXPECT_EQ(Column(ColAddress), (QStringList{U("10.0.0.9"), U("10.0.0.11"), U("10.0.0.10"), U("10.0.0.1")}));

    // A new row is sorted in, too.
    AddPeer("PC-E", "10.0.0.5", "echo");
    // Downwards by text the last parts run 9, 5, 11, 10, 1, so the new address ending in 5 belongs
    // in second place and not at the end.
    EXPECT_EQ(Column(ColAddress).first(), U("10.0.0.9"));
    EXPECT_EQ(Column(ColAddress).at(1), U("10.0.0.5"));

    form.reset();
    peers.clear();
    // Clearing the global after the old window has closed means that the sort column and direction
    // found below can come only from the settings file.
    Options = TOptions{};
    Start();
    EXPECT_EQ(Options.SortIndex, 5);
    EXPECT_FALSE(Options.SortUpper);
    List()->header()->sectionClicked(ColMachine);
    EXPECT_EQ(Ini().ReadInteger("MainWindow", "SortIndex", -1), 4);
    EXPECT_TRUE(Ini().ReadBool("MainWindow", "SortUpper", false));
}

TEST_F(MainWindowTest, CommandsFollowTheSelection) {
    Start();
    AddAbsentPeer("PC-ABS", "10.0.0.2", "absent");
    AddPeer("PC-HERE", "10.0.0.3", "here");
    AddPeer("PC-SVC", "10.0.0.4", "service", "Gateway", true);
    AddPeer("PC-SVC2", "10.0.0.5", "service2", "Gateway", true);
    Settle();

    // Which machines are selected, and which of the three commands must then be enabled. The menu
    // action and the tool button of a command are expected to agree.
    struct Case {
        std::set<QString> selected;
        bool send, menu, absenceRequest;
    };
    // Send needs at least one selected user who can receive messages, so a service beside a client
    // does not block it. The menu request needs a single selected service, and two services
    // disable it. The absence request needs a single selected user who is absent.
    const Case cases[] = {
        {{U("PC-SVC")}, false, true, false},
        {{U("PC-ABS")}, true, false, true},
        {{U("PC-HERE")}, true, false, false},
        {{U("PC-ABS"), U("PC-SVC")}, true, false, false},
        {{U("PC-SVC"), U("PC-SVC2")}, false, false, false},
        {{}, false, false, false},
    };
    for (const Case& c : cases) {
        Select(c.selected);
        const QString what = QStringList(c.selected.begin(), c.selected.end()).join(QLatin1Char(','));
        EXPECT_EQ(test::Child<QAction>(form.get(), "miMessageSend")->isEnabled(), c.send) << what.toStdString();
        EXPECT_EQ(test::Child<QToolButton>(form.get(), "sbSend")->isEnabled(), c.send) << what.toStdString();
        EXPECT_EQ(test::Child<QAction>(form.get(), "miRequestMenu")->isEnabled(), c.menu) << what.toStdString();
        EXPECT_EQ(test::Child<QToolButton>(form.get(), "sbMenu")->isEnabled(), c.menu) << what.toStdString();
        EXPECT_EQ(test::Child<QAction>(form.get(), "miRequestAbsence")->isEnabled(), c.absenceRequest)
            << what.toStdString();
        EXPECT_EQ(test::Child<QToolButton>(form.get(), "sbAbsenceRequest")->isEnabled(), c.absenceRequest)
            << what.toStdString();
    }
}

TEST_F(MainWindowTest, DoubleClickPrefersAbsenceRequestThenSendThenMenu) {
    Start();
    AddAbsentPeer("PC-ABS", "10.0.0.2", "absent");
    AddPeer("PC-SVC", "10.0.0.4", "service", "Gateway", true);
    Settle();

    // The logins above have already sent packets. Clearing the record before each double click
    // leaves just the traffic that this click causes.
    lan.ClearSent();
    Select({U("PC-ABS")});
    form->lvLoginUserDblClick();
    EXPECT_EQ(lan.SentContaining("TWMESSAGE:HUZAI_CHECK&|10.0.0.2&|Tellwater2").size(), 1u);
    EXPECT_TRUE(lan.SentContaining("TWMESSAGE:MENU_CHECK").empty());

    lan.ClearSent();
    // A service takes no messages, so the double click falls through to the menu request.
    Select({U("PC-SVC")});
    form->lvLoginUserDblClick();
    EXPECT_EQ(lan.SentContaining("TWMESSAGE:MENU_CHECK&|10.0.0.4&|Gateway").size(), 1u);
    EXPECT_TRUE(lan.SentContaining("TWMESSAGE:HUZAI_CHECK").empty());

    lan.ClearSent();
    Select({});
    form->lvLoginUserDblClick();
    EXPECT_TRUE(lan.sent.empty());
}

TEST_F(MainWindowTest, SendWithAServiceSelectedWarnsAndOpensTheWindowForTheOthers) {
    Start();
    AddPeer("PC-HERE", "10.0.0.3", "here");
    AddPeer("PC-SVC", "10.0.0.4", "service", "Gateway", true);
    Select({U("PC-HERE"), U("PC-SVC")});
    ASSERT_TRUE(test::Child<QAction>(form.get(), "miMessageSend")->isEnabled());
    // The warning is taken by the box recorder, so the trigger returns without anyone having to
    // press a button.
    test::Child<QAction>(form.get(), "miMessageSend")->trigger();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, U("メッセージ受信に対応していないユーザが選択されています。\r"
                                     "該当ユーザは自動的にメッセージ送信対象から除かれます。"));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
    int sendWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("tw::TSendForm")) ++sendWindows;
    EXPECT_EQ(sendWindows, 1);
}

TEST_F(MainWindowTest, RefreshEmptiesTheListAndTheAnswersRefillIt) {
    WriteSoundSettings();
    Start();
    AddPeer("PC-B", "10.0.0.2", "bravo");
    AddPeer("PC-C", "10.0.0.3", "charlie");
    ASSERT_EQ(List()->topLevelItemCount(), 3);
    sounds.clear();
    test::Child<QAction>(form.get(), "miOptionRefresh")->trigger();
    // The answers to the refresh are still waiting on the segment, so the list is empty here. The
    // Settle below delivers them.
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    Settle();
    EXPECT_EQ(List()->topLevelItemCount(), 3);
    // Three rows return but two sounds are heard, one for bravo and one for charlie, because the
    // own row plays none.
    EXPECT_EQ(sounds.size(), 2u) << "the returning rows are new rows";
}

TEST_F(MainWindowTest, GoingOfflineClearsEverythingAndLogsOut) {
    Start();
    AddAbsentPeer("PC-ABS", "10.0.0.2", "absent");
    AddPeer("PC-SVC", "10.0.0.4", "service", "Gateway", true);
    Settle();
    form->miOptionAbsenceClick(-1);
    lan.ClearSent();

    test::Child<QAction>(form.get(), "miMessageOnline")->trigger();
    Settle();
    EXPECT_FALSE(test::Child<QAction>(form.get(), "miMessageOnline")->isChecked());
    EXPECT_FALSE(form->TWN.LoginStates());
    EXPECT_EQ(lan.SentContaining("TWMESSAGE:LOGOUT").size(), 1u);
    EXPECT_EQ(List()->topLevelItemCount(), 0);
    // An emptied submenu gets one placeholder item instead of being left without entries, and that
    // item is disabled so that it cannot be chosen.
    EXPECT_EQ(MenuTexts(test::Child<QMenu>(form.get(), "miTaskSend")), QStringList{U("（なし）")});
    EXPECT_EQ(MenuTexts(test::Child<QMenu>(form.get(), "miTaskMenu")), QStringList{U("（なし）")});
    EXPECT_FALSE(test::Child<QMenu>(form.get(), "miTaskSend")->actions().first()->isEnabled());
    EXPECT_FALSE(test::Child<QMenu>(form.get(), "miOptionAbsence")->menuAction()->isEnabled());
    EXPECT_FALSE(test::Child<QToolButton>(form.get(), "sbAbsence")->isEnabled());
    EXPECT_FALSE(form->TWN.Absence());
    EXPECT_FALSE(test::Child<QAction>(form.get(), "miMessageSend")->isEnabled());

    test::Child<QAction>(form.get(), "miMessageOnline")->trigger();
    Settle();
    EXPECT_TRUE(test::Child<QAction>(form.get(), "miMessageOnline")->isChecked());
    // The two other engines stayed logged in while the window was offline. Both answer the new
    // login, which gives three rows together with the own one.
    EXPECT_EQ(List()->topLevelItemCount(), 3);
    EXPECT_TRUE(test::Child<QMenu>(form.get(), "miOptionAbsence")->menuAction()->isEnabled());
}

TEST_F(MainWindowTest, AbsenceMenusFollowTheOwnState) {
    IniFile ini = Ini();
    ini.WriteString("Option", "Absence-Title0", Sjis("会議"));
    ini.WriteString("Option", "Absence-Message0", Sjis("会議中です"));
    Start();
    Peer& other = AddPeer("PC-B", "10.0.0.2", "bravo");
    // The items are looked up afresh at each call, so the checks do not rely on pointers from
    // before a menu was changed.
    auto offItems = [this] {
        return std::vector<QAction*>{FindAction(test::Child<QMenu>(form.get(), "miOptionAbsence"), U("不在解除")),
                                     FindAction(test::Child<QMenu>(form.get(), "pmAbsence"), U("不在解除"))};
    };
    for (QAction* a : offItems()) {
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->isEnabled());
    }
    // The absence is chosen in one menu and ended in the other further down. After each step both
    // menus must agree, since they show the same state.
    FindAction(test::Child<QMenu>(form.get(), "pmAbsence"), U("会議"))->trigger();
    Settle();
    EXPECT_TRUE(form->TWN.Absence());
    EXPECT_EQ(form->TWN.AbsenceMessage(), Sjis("会議中です"));
    for (QAction* a : offItems()) EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(Row(U("PC-MAIN"))->text(ColState), U("不在"));
    EXPECT_EQ(Row(U("PC-MAIN"))->icon(ColHandle).pixmap(16).toImage(), form->Peers().LoginUserImage(2).toImage())
        << "own kind shows the absent image";
    EXPECT_EQ(EventText().find(Sjis("【不在】")), std::string::npos) << "the own absence gives no event line";

    // The peer sees the absence through its own peer table.
    TTWN_LoginUserInformation info;
    // Stays false if PC-MAIN is missing from the other engine's table, so the check covers both
    // the entry and its absence flag.
    bool seen = false;
    for (int i = 0; i < other.engine.LoginCount(); ++i) {
        other.engine.GetLoginUser(i, info);
        if (info.MachineName == "PC-MAIN") seen = info.Absence;
    }
    EXPECT_TRUE(seen);

    FindAction(test::Child<QMenu>(form.get(), "miOptionAbsence"), U("不在解除"))->trigger();
    Settle();
    EXPECT_FALSE(form->TWN.Absence());
    for (QAction* a : offItems()) EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(Row(U("PC-MAIN"))->text(ColState), U("オンライン"));
}

TEST_F(MainWindowTest, TraySubmenusMarkAbsentPeersAndAskThemForTheirAbsenceMessage) {
    Start();
    AddAbsentPeer("PC-ABS", "10.0.0.2", "absent");
    AddPeer("PC-SVC", "10.0.0.4", "svc", "Gateway", true);
    Settle();
    // Items are labelled handle<machine>, which keeps users with the same handle apart.
    QAction* item = FindAction(test::Child<QMenu>(form.get(), "miTaskSend"), U("absent<PC-ABS>"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->icon().pixmap(11).toImage(), form->Tray().PeerMenuBitmap(1).toImage());
    EXPECT_EQ(
        FindAction(test::Child<QMenu>(form.get(), "miTaskSend"), U("PC-MAIN<PC-MAIN>"))->icon().pixmap(11).toImage(),
        form->Tray().PeerMenuBitmap(0).toImage());
    EXPECT_EQ(MenuTexts(test::Child<QMenu>(form.get(), "miTaskMenu")), QStringList{U("svc<PC-SVC>")});

    lan.ClearSent();
    // Choosing an absent user in the send submenu sends a query for the absence message, as a
    // double click on the row does.
    item->trigger();
    EXPECT_EQ(lan.SentContaining("TWMESSAGE:HUZAI_CHECK&|10.0.0.2").size(), 1u);
    lan.ClearSent();
    FindAction(test::Child<QMenu>(form.get(), "miTaskMenu"), U("svc<PC-SVC>"))->trigger();
    EXPECT_EQ(lan.SentContaining("TWMESSAGE:MENU_CHECK&|10.0.0.4").size(), 1u);
}

// The row's icon says the kind of client: this program online or absent, the two
// other known kinds, anything else.
TEST_F(MainWindowTest, PeerIconFollowsTheClientKind) {
    Start();
    // The kind is compared with regard to case: Fen gives image 3, while fen counts as unknown and
    // gives 0. For Tellwater2 the absence flag decides between image 1 and image 2.
    const struct {
        const char* machine;
        const char* kind;
        bool absent;
        int image;
    } cases[] = {
        {"PC-A", "Tellwater2", false, 1}, {"PC-B", "Tellwater2", true, 2}, {"PC-C", "Fen", false, 3},
        {"PC-D", "Corvina", false, 4},    {"PC-E", "Other", false, 0},     {"PC-F", "fen", false, 0},
    };
    int address = 20;
    for (const auto& c : cases) {
        Peer& peer = AddPeer(c.machine, "10.0.0." + std::to_string(address++), c.machine, c.kind);
        if (c.absent) {
            peer.engine.SetAbsence(true);
            peer.engine.InfoChange();
            Settle();
        }
    }
    // The icons are checked in a second pass, after the last login, so a later peer that disturbed
    // the icon of an earlier row would be noticed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_NE(Row(U(c.machine)), nullptr);
        EXPECT_EQ(Row(U(c.machine))->icon(ColHandle).pixmap(16).toImage(),
                  form->Peers().LoginUserImage(c.image).toImage());
    }
}

// The tip field holds 64 bytes with its terminating zero.
TEST_F(MainWindowTest, TrayTipIsCutTo63Bytes) {
    Start();
    // The lengths lie around the limit: 62 and 63 bytes are kept whole, 64 loses its last byte and
    // 200 is cut to 63. The text is plain ASCII, so bytes and characters count the same.
    for (const size_t length : {size_t{1}, size_t{62}, size_t{63}, size_t{64}, size_t{200}}) {
        SCOPED_TRACE(length);
        const std::string tip(length, 'x');
        SetTaskTrayIcon(true, tip, 1);
        EXPECT_EQ(TrayIconData.szTip, tip.substr(0, 63));
        EXPECT_EQ(form->TrayIcon()->toolTip(), ToQString(tip.substr(0, 63)));
    }
}

// The first tick after StartBlink keeps image 1 and the second shows the empty image 0. An absence
// chosen at that moment is remembered but not drawn, and the third tick brings image 2 instead of
// going back to 1.
TEST_F(MainWindowTest, AbsenceChoiceDuringTheEmptyBlinkPhaseWaitsForTheNextTick) {
    Options.CustomizeTaskTray = true;
    IniFile ini = Ini();
    ini.WriteBool("Option", "CustomizeTaskTray", true);
    ini.WriteString("Option", "Absence-Title0", Sjis("外出"));
    Start();
    EXPECT_EQ(TrayIconData.cbSize, 88);
    EXPECT_EQ(TrayIconData.image, 1);
    EXPECT_EQ(TrayIconData.szTip, "Tellwater 2");

    form->Tray().StartBlink();
    form->Tray().tmTaskAnimationTimer();
    EXPECT_EQ(TrayIconData.image, 1);
    form->Tray().tmTaskAnimationTimer();
    EXPECT_EQ(TrayIconData.image, 0);
    form->miOptionAbsenceClick(0);
    EXPECT_EQ(TrayIconData.image, 0) << "the empty phase is left alone";
    form->Tray().tmTaskAnimationTimer();
    EXPECT_EQ(TrayIconData.image, 2);
    // The argument -1 ends the absence, while 0 and above choose the absence kind with that
    // number.
    form->miOptionAbsenceClick(-1);
    EXPECT_EQ(TrayIconData.image, 1) << "outside the empty phase the image changes at once";

    form->Tray().StopBlink();
    form->miOptionAbsenceClick(0);
    EXPECT_EQ(TrayIconData.image, 2);
    EXPECT_EQ(form->TrayIcon()->icon().pixmap(16).toImage(), form->TrayImage(2).toImage());
}

TEST_F(MainWindowTest, BusyPortWarnsAndEndsWithoutWritingTheSettingsFile) {
    self->portBusy = true;
    // The window is built directly and not through Start, because Start would go on to deliver
    // packets and flush the list of a window that has not started.
    form = std::make_unique<TMainForm>(*self);
    EXPECT_FALSE(form->Started());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, U("ソケットサービスを開始できませんでした。\r"
                                     "TCP/IPサービスが正常に動作しているか確認してください。"));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
    // Closing a window that did not start must neither write its geometry nor send a logout,
    // because it has no login to take back.
    form.reset();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(ProgramPath) + QStringLiteral("Tellwater2.INI")));
    EXPECT_TRUE(lan.SentContaining("TWMESSAGE:LOGOUT").empty());
}

TEST_F(MainWindowTest, ClosingLogsOutAndWritesTheGeometry) {
    Start();
    form->resize(600, 400);
    form->move(30, 40);
    test::Child<QTreeWidget>(form.get(), "lvLoginUser")->setColumnWidth(ColAddress, 123);
    lan.ClearSent();
    // Destroying the window is what closes it here: one logout is sent and the geometry is written
    // to the file.
    form.reset();
    EXPECT_EQ(lan.SentContaining("TWMESSAGE:LOGOUT").size(), 1u);
    EXPECT_EQ(Ini().ReadInteger("MainWindow", "Width", 0), 600);
    EXPECT_EQ(Ini().ReadInteger("MainWindow", "Height", 0), 400);
    EXPECT_EQ(Ini().ReadInteger("MainWindow", "Left", 0), 30);
    // The number in the key is the column index, so Columns5 holds the width of the address
    // column.
    EXPECT_EQ(Ini().ReadInteger("MainWindow", "Columns5", 0), 123);
    // The default none comes back because the key is missing. Closing stores the window's layout
    // and leaves the options section alone.
    EXPECT_EQ(Ini().ReadString("Option", "HandleName", "none"), "none") << "options are not written";

    Start();
    EXPECT_EQ(form->size(), QSize(600, 400));
    EXPECT_EQ(form->pos(), QPoint(30, 40));
    EXPECT_EQ(List()->columnWidth(ColAddress), 123) << "the next start restores the stored widths";
    EXPECT_EQ(List()->columnWidth(ColHandle), 150);
}

// Files that are not settings files: the program starts at once with every default
// and says which file it could not read.
TEST_F(MainWindowTest, UnusableSettingsFileStartsWithTheDefaultsAndTheErrorBox) {
#if !defined(__SANITIZE_ADDRESS__)
    // A reader that tried to take in the whole of /dev/zero would meet a failed allocation instead
    // of using up the machine's memory. AddressSanitizer reserves a huge address range of its own,
    // so the limit is left out of such builds.
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    // The bound is 4 GiB, that is 4 << 30 or 4294967296 bytes, which needs a type wider than 32
    // bits. Keeping the old hard limit allows the soft limit to be put back at the end.
    const rlimit bounded{rlim_t{4} << 30, limit.rlim_max};
    setrlimit(RLIMIT_AS, &bounded);
#endif
    alarm(60);  // a start blocked on a FIFO fails instead of hanging
    const std::string ini = ProgramPath + "Tellwater2.INI";
    // Each entry creates a different obstacle under the settings file's name. An ASSERT inside one
    // of these lambdas returns from the lambda alone, not from the test.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0); }},
        {"link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", ini.c_str()), 0); }},
        {"17 MB",
         [&] {
             // The file begins with a valid handle and is then stretched with zeros to 17 << 20,
             // or 17825792 bytes. Finding PC-MAIN as the handle below shows that the file was
             // refused as a whole and not read up to some point.
             Ini().WriteString("Option", "HandleName", "big");
             ASSERT_EQ(truncate(ini.c_str(), 17 << 20), 0);
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        // Takes away what the previous case left under the name. For the link this removes the
        // link itself and not its target.
        QFile::remove(QString::fromStdString(ini));
        make();
        // The cases share one path, and a file is reported once per run. Without forgetting, the
        // second and third case would show no box.
        ForgetReportedSettingsErrors();
        boxes.boxes.clear();
        Start();
        EXPECT_TRUE(form->Started());
        EXPECT_EQ(form->TWN.HandleName(), "PC-MAIN");
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Error);
        EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("Tellwater2.INI")))
            << boxes.boxes[0].text.toStdString();
        EXPECT_TRUE(boxes.boxes[0].text.endsWith(QLatin1Char('.')));
        form.reset();
        Settle();
    }
    // A pending alarm would end the process during some later test.
    alarm(0);
#if !defined(__SANITIZE_ADDRESS__)
    setrlimit(RLIMIT_AS, &limit);
#endif
}

// One reporter for refused writes: what the user asked for is told each time, what
// the program writes on its own (geometry on closing) once per file and run.
TEST_F(MainWindowTest, RefusedSettingsWritesAreToldNamingTheFileOncePerRunUnlessAsked) {
    Start();
    // Changed after Start, so loading went normally. From here on, writes go to a directory that
    // does not exist and are refused.
    ProgramPath = dir.path().toStdString() + "/missing/";
    List()->header()->sectionClicked(ColAddress);
    List()->header()->sectionClicked(ColAddress);
    // Both clicks are requests by the user to store the sort order, so each refusal gets its own
    // box and the once-per-run rule does not apply.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    for (const BoxRequest& box : boxes.boxes) {
        EXPECT_EQ(box.icon, BoxIcon::Error);
        EXPECT_TRUE(box.text.contains(QStringLiteral("missing/Tellwater2.INI"))) << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith(QLatin1Char('.')));
    }
    AddEventMessage("a");
    // Deleting the event window makes it store its geometry unasked. This first refusal raises the
    // count from two to three. The second event window and the main window then fail on the same
    // file without another box.
    delete EventForm;
    EXPECT_EQ(boxes.boxes.size(), 3u) << "the first unasked write is told";
    AddEventMessage("b");
    delete EventForm;
    form.reset();
    EXPECT_EQ(boxes.boxes.size(), 3u) << "later ones of the same file are not";
}

TEST_F(MainWindowTest, AnErrorFromAMalformedPacketShowsTheErrorBoxWithAFullStop) {
    Start();
    Peer& taro = AddPeer("PC-TARO", "10.0.0.2", "taro");
    // Take the peer's information change off the wire and spoil its version field.
    lan.ClearSent();
    // The packet is still recorded in lan.sent although it is dropped, so its bytes can be altered
    // while the window does not see the correct one.
    lan.fault = [](const test::FakeLan::Sent&) { return test::Fault::Drop; };
    taro.engine.InfoChange();
    lan.fault = nullptr;
    ASSERT_EQ(lan.sent.size(), 1u);
    std::string bytes = lan.sent[0].bytes;
    const size_t version = bytes.find("&|200&|");
    ASSERT_NE(version, std::string::npos);
    // Adding 2 skips the separator &| and the three digits are replaced by three characters. The
    // packet keeps its length and its other fields, so the version is the one thing wrong with it.
    bytes.replace(version + 2, 3, "2x0");
    lan.sent.clear();
    lan.Inject(*self, bytes, "10.0.0.2");
    Settle();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Error);
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QLatin1Char('.')));
}

TEST_F(MainWindowTest, GeneralErrorTextGetsAFullStopOnlyWhenItLacksOne) {
    ShowGeneralError("Bad number");
    ShowGeneralError("Done.");
    // The Japanese full stop counts as an ending too, so no second one is added after it.
    ShowGeneralError(Sjis("完了。"));
    EXPECT_EQ(boxes.Texts(), (QStringList{U("Bad number."), U("Done."), U("完了。")}));
}

TEST_F(MainWindowTest, MinimiseHidesOnlyInTrayOnlyModeWithATrayAndTheShowKeyBringsItBack) {
    struct Case {
        bool taskTray, taskBar, trayExists;
        bool hides;
    };
    // Hiding needs both options on and a tray that exists. With any of the three missing, the
    // window is minimised the normal way, since without a tray icon a hidden window could not be
    // clicked back.
    const Case cases[] = {
        {true, true, true, true},
        {true, false, true, false},
        {false, true, true, false},
        {true, true, false, false},
    };
    for (const Case& c : cases) {
        trayAvailable = c.trayExists;
        Start();
        // Set after Start, because these values are to apply whatever was loaded from the
        // settings.
        Options.CustomizeTaskTray = c.taskTray;
        Options.CustomizeTaskBar = c.taskBar;
        form->show();
        form->Tray().SysCommand(SC_MINIMIZE);
        QCoreApplication::processEvents();
        EXPECT_EQ(form->isHidden(), c.hides) << c.taskTray << c.taskBar << c.trayExists;
        EXPECT_EQ(form->isMinimized(), !c.hides) << c.taskTray << c.taskBar << c.trayExists;
        // The key must work from both results, bringing back a hidden window as well as a
        // minimised one.
        form->HotKey(kHotKeyShow);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isMinimized());
        form.reset();
    }
}

TEST_F(MainWindowTest, StartHiddenShowsOnlyTheIconInTrayOnlyModeAndMinimisesOtherwise) {
    trayAvailable = true;
    IniFile ini = Ini();
    ini.WriteBool("Option", "CustomizeTaskTray", true);
    ini.WriteBool("Option", "CustomizeTaskBar", true);
    ini.WriteBool("Option", "CustomizeStartFormHide", true);
    Start();
    EXPECT_TRUE(form->StartsHidden());
    form.reset();

    // Changing the file is enough, since the next Start reads the options again. With the tray out
    // of use there would be no icon to return by, so the window is shown and ends up minimised.
    ini.WriteBool("Option", "CustomizeTaskTray", false);
    Start();
    EXPECT_FALSE(form->StartsHidden());
    form->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isMinimized());
}

TEST_F(MainWindowTest, ShowRecvKeyOpensTheNextMessageOnlyWhileOneWaits) {
    Start();
    Peer& taro = AddPeer("PC-TARO", "10.0.0.2", "taro");
    // With no message waiting the key does nothing, so no receive window appears.
    form->HotKey(kHotKeyRecv);
    EXPECT_EQ(RecvForm, nullptr);
    taro.engine.SendMessage("hello", "PC-MAIN", "Tellwater2");
    Settle();
    ASSERT_TRUE(test::Child<QAction>(form.get(), "miMessageRecv")->isEnabled());
    lan.ClearSent();
    // The key has to work while the main window is hidden, as it may be when the program sits in
    // the tray.
    form->hide();
    form->HotKey(kHotKeyRecv);
    Settle();
    EXPECT_NE(RecvForm, nullptr);
    EXPECT_EQ(lan.SentContaining("TWMESSAGE:OPEN_CHECK").size(), 1u);
    // The one waiting message has been taken, so the receive commands go off again and the blink
    // timer stops with them.
    EXPECT_FALSE(test::Child<QAction>(form.get(), "miMessageRecv")->isEnabled());
    EXPECT_FALSE(test::Child<QToolButton>(form.get(), "sbRecv")->isEnabled());
    EXPECT_FALSE(test::Child<QTimer>(form.get(), "tmTaskAnimation")->isActive());
}

TEST_F(MainWindowTest, AMissingNotificationAreaIsToldOnceAtStartWhileTheTrayIsInUse) {
    // This switch is static and shared by the whole process. It is put back to false at the end so
    // that other tests without a tray get no extra event line.
    TTaskTray::ReportMissingTray = true;
    const struct {
        bool taskTray, trayExists, told;
    } cases[] = {
        {true, false, true},
        {true, true, false},
        {false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.taskTray << c.trayExists);
        trayAvailable = c.trayExists;
        Ini().WriteBool("Option", "CustomizeTaskTray", c.taskTray);
        Start();
        // Going offline and online again does not repeat it.
        test::Child<QAction>(form.get(), "miMessageOnline")->trigger();
        test::Child<QAction>(form.get(), "miMessageOnline")->trigger();
        Settle();
        const std::string text = EventText();
        size_t count = 0;
        // Counts each occurrence of the tag in the record. Starting again one position after the
        // last match finds the next one and ends at npos.
        for (size_t at = text.find(Sjis("【タスクトレイ】")); at != std::string::npos;
             at = text.find(Sjis("【タスクトレイ】"), at + 1))
            ++count;
        EXPECT_EQ(count, c.told ? 1u : 0u) << text;
        form.reset();
        // Discards the record of this case. Its line would otherwise be counted again in the next
        // one.
        delete EventForm;
    }
    TTaskTray::ReportMissingTray = false;
}

TEST_F(MainWindowTest, AHostsClickBringsTheHiddenWindowWhenNothingWaitsAndOpensTheMessageWhenOneDoes) {
    // Hosts of StatusNotifierItems report a click and never a double click.
    trayAvailable = true;
    Options.CustomizeTaskTray = true;
    Options.CustomizeTaskBar = true;
    Start();
    form->hide();
    // The press on its own does nothing visible here. The window is shown when Activate arrives,
    // which is the event that stands for a completed click.
    form->Tray().TrayCallback(TrayMouse::LeftDown);
    EXPECT_TRUE(form->isHidden()) << "an XEmbed tray's button-down alone does not show it";
    form->Tray().TrayCallback(TrayMouse::Activate);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());

    Peer& taro = AddPeer("PC-TARO", "10.0.0.2", "taro");
    taro.engine.SendMessage("hello", "PC-MAIN", "Tellwater2");
    Settle();
    form->hide();
    // The same click now has a message to open. It opens the receive window and leaves the main
    // window hidden, so waiting messages come before showing the list.
    form->Tray().TrayCallback(TrayMouse::Activate);
    Settle();
    EXPECT_NE(RecvForm, nullptr);
    EXPECT_TRUE(form->isHidden()) << "a waiting message is what the click opens";
}

TEST_F(MainWindowTest, TheIconMadeAgainForANewHostShowsTheCurrentImageAndMenu) {
    trayAvailable = true;
    Ini().WriteBool("Option", "CustomizeTaskTray", true);
    Ini().WriteString("Option", "Absence-Title0", Sjis("外出"));
    Start();
    form->miOptionAbsenceClick(0);
    QSystemTrayIcon* before = form->TrayIcon();
    ASSERT_NE(before, nullptr);
    // QPointer turns null when its object is deleted, so the check after the renewal does not have
    // to touch the old icon.
    QPointer<QSystemTrayIcon> old(before);
    form->Tray().RenewTrayIcon();
    EXPECT_TRUE(old.isNull()) << "the icon made before the host came up is gone";
    ASSERT_NE(form->TrayIcon(), nullptr);
    EXPECT_TRUE(form->TrayIcon()->isVisible());
    // The new icon takes over the present state: the absence chosen above still shows as image 2,
    // and the menu is attached again.
    EXPECT_EQ(TrayIconData.image, 2);
    EXPECT_EQ(form->TrayIcon()->icon().pixmap(16).toImage(), form->TrayImage(2).toImage());
    EXPECT_EQ(form->TrayIcon()->contextMenu(), test::Child<QMenu>(form.get(), "pmTaskMenu"));

    // With the tray not in use a new host changes nothing.
    Options.CustomizeTaskTray = false;
    // Takes the icon out of use first, so that the renewal below has nothing to replace and must
    // leave the same hidden object in place.
    SetTaskTrayIcon(false, std::string(), 0);
    QSystemTrayIcon* unused = form->TrayIcon();
    form->Tray().RenewTrayIcon();
    EXPECT_EQ(form->TrayIcon(), unused);
    EXPECT_FALSE(form->TrayIcon()->isVisible());
}

}  // namespace
}  // namespace tw
