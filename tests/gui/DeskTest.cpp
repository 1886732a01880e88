// What a user at the desk meets on a busy day: the received-message window closing
// while the next message is asked for, notices dropped at the flood bounds, the event
// window over a long day, the tray's send submenu with a full office, the window icons,
// the send window's focus, help that cannot be opened and the tray's own menu.

#include <unistd.h>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "conversation/Conversation.h"
#include "conversation/InputLineUnit.h"
#include "conversation/RecvUnit.h"
#include "conversation/SendUnit.h"
#include "core/IniFile.h"
#include "platform/NotShownUnit.h"
#include "shell/VersionUnit.h"
#include "tests/gui/MainFormFixture.h"
#include "tests/gui/WaitFor.h"
#include "ui/HelpFile.h"

namespace tw::test {
namespace {

class DeskTest : public MainFormTest {};

// This process's resident memory in bytes, from /proc/self/statm (0 when unreadable).
size_t ResidentBytes() {
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Bounds the growth of this process's resident memory for the length of a test. A
// watcher samples it every few milliseconds: past `marginBytes` Exceeded() says so, and
// past twice that the process ends, so that a flood that grows without bound fails the
// test instead of taking the machine. Resident memory, not address space: what a library
// reserves and never touches differs between releases and machines.
class ResidentGrowthBound {
public:
    explicit ResidentGrowthBound(size_t marginBytes) : start_(ResidentBytes()), margin_(marginBytes), peak_(start_) {
        watcher_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!stop_) {
                const size_t now = ResidentBytes();
                if (now > peak_.load()) peak_ = now;
                if (now > start_ + 2 * margin_) {
                    std::fprintf(stderr, "resident memory grew by %zu MiB, past twice the bound of %zu MiB\n",
                                 (now - start_) >> 20, margin_ >> 20);
                    std::_Exit(1);
                }
                wake_.wait_for(lock, std::chrono::milliseconds(2));
            }
        });
    }
    ~ResidentGrowthBound() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        watcher_.join();
    }
    bool Active() const { return start_ > 0; }
    size_t PeakGrowth() const { return peak_.load() - start_; }
    bool Exceeded() const { return PeakGrowth() > margin_; }

private:
    const size_t start_;
    const size_t margin_;
    std::atomic<size_t> peak_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread watcher_;
};

// The LOGIN datagrams of `count` copies whose handle names are `handleBytes` long, as
// they would reach the main window's socket.
std::vector<std::pair<std::string, std::string>> LoginsOf(int count, size_t handleBytes) {
    FakeLan lan;
    lan.fault = [](const FakeLan::Sent&) { return Fault::Drop; };
    std::vector<std::unique_ptr<TTellwaterNetwork>> copies;
    for (int i = 0; i < count; ++i) {
        auto& host = lan.AddHost("PC" + std::to_string(i),
                                 "10.2." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1));
        auto twn = std::make_unique<TTellwaterNetwork>(host);
        twn->SetDiscrimination("Tellwater2");
        twn->SetHandleName(std::string(handleBytes, static_cast<char>('a' + i % 26)));
        EXPECT_TRUE(twn->Open());
        EXPECT_TRUE(twn->Login());
        copies.push_back(std::move(twn));
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& sent : lan.sent)
        out.emplace_back(sent.bytes, std::to_string(sent.fromIPv4 >> 24) + "." +
                                         std::to_string((sent.fromIPv4 >> 16) & 255) + "." +
                                         std::to_string((sent.fromIPv4 >> 8) & 255) + "." +
                                         std::to_string(sent.fromIPv4 & 255));
    return out;
}

void NextTurn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST_F(DeskTest, TheNextMessageIsShownWhenTheWindowIsClosingAsItIsAskedFor) {
    // Alt+C and Ctrl+Alt+R at once. The mnemonic presses "閉じる(&C)" and releases it
    // 100 ms later, so the next message may be filled in before the click lands; a
    // click or close() in the same turn leaves a window that is deleted only afterwards.
    enum class Close { Mnemonic, Click, Call };
    for (const Close how : {Close::Mnemonic, Close::Click, Close::Call}) {
        SCOPED_TRACE(static_cast<int>(how));
        const std::string first = peerA->SendMessage("first", "ME", "Tellwater2");
        const std::string second = peerA->SendMessage("second", "ME", "Tellwater2");
        lan.DeliverAll();
        QCoreApplication::sendPostedEvents();  // the turn ends: the arrivals are announced
        opened.clear();
        ShowRecvForm();
        ASSERT_NE(RecvForm, nullptr);
        TRecvForm* closing = RecvForm;
        if (how == Close::Mnemonic)
            closing->btClose->animateClick();
        else if (how == Close::Click)
            QTest::mouseClick(closing->btClose, Qt::LeftButton);
        else
            closing->close();
        form->HotKey(kHotKeyRecv);
        QPointer<TRecvForm> watched(closing);
        EXPECT_TRUE(WaitFor([&] { return !watched || !watched->btClose->isDown(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        lan.DeliverAll();

        EXPECT_EQ(opened, (std::vector<std::string>{"PEERA:" + first, "PEERA:" + second}));
        const auto windows = OpenWindows<TRecvForm>();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0], RecvForm);
        EXPECT_EQ(windows[0]->mmRecvMessage->toPlainText(), QStringLiteral("second"));
        CloseAllWindows();
        EXPECT_EQ(RecvForm, nullptr);
    }
}

// What the window may add to resident memory for 254 lines of 60,000 bytes (15 MB of
// text): a few times the text, far from a copy of the whole window per line.
constexpr size_t kHugeLoginsGrowth = size_t{512} << 20;

TEST_F(DeskTest, LoginsWithHugeHandleNamesStayWithinMemoryAndEveryLineIsShown) {
    // 254 further copies (the table holds 256 with this one and PEERA, PEERB) with
    // 60,000-byte handle names; each line costs its own length, not the whole window's.
    Options.EventOtherLogin = true;
    Options.EventOtherAbsence = true;
    const auto logins = LoginsOf(TTellwaterNetwork::kLoginUsers - 3, 60000);
    const size_t before = Count(EventText(), Sjis("【ログイン】 "));
    // Painting hands image work to Qt's thread pool, one thread per core, and each pool
    // thread fills a malloc arena of its own: without a fixed count the memory used
    // would grow with the machine's cores, not with the window.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int poolThreads = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    const auto restorePool = qScopeGuard([&] { pool->setMaxThreadCount(poolThreads); });
    ResidentGrowthBound bound(kHugeLoginsGrowth);
    ASSERT_TRUE(bound.Active());
    // The socket hands them over a turn at a time, as they arrive: the window is
    // updated between them.
    std::string last;
    for (const auto& [bytes, from] : logins) {
        if (from != last) {
            lan.DeliverAll();
            NextTurn();
            last = from;
        }
        ASSERT_FALSE(bound.Exceeded()) << "resident memory grew by " << (bound.PeakGrowth() >> 20) << " MiB";
        lan.Inject(*self, bytes, from);
    }
    lan.DeliverAll();
    NextTurn();
    ASSERT_NE(EventForm, nullptr);
    EventForm->grab();  // painted, as on a screen
    // A peer's absence change after the burst: one more line in the full window.
    peerA->SetAbsence(true);
    peerA->InfoChange();
    lan.DeliverAll();
    NextTurn();
    ASSERT_TRUE(test::WaitFor([] { return EventForm && !EventForm->ViewPending(); }));
    EventForm->grab();
    EXPECT_LE(bound.PeakGrowth(), kHugeLoginsGrowth)
        << "resident memory grew by " << (bound.PeakGrowth() >> 20) << " MiB";

    ASSERT_NE(EventForm, nullptr);
    const std::string login = Sjis("【ログイン】 ");
    EXPECT_EQ(Count(EventText(), login + std::string(60000, 'a')), 10u);  // copies 0, 26, ..., 234
    const QString shown = EventForm->ShownText();
    EXPECT_EQ(Count(EventText(), login), before + TTellwaterNetwork::kLoginUsers - 3);
    EXPECT_EQ(shown.count(QStringLiteral("【ログイン】 ")), static_cast<qsizetype>(Count(EventText(), login)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("【不在】 相手A")));
    EXPECT_EQ(test::Child<QTreeWidget>(form.get(), "lvLoginUser")->topLevelItemCount(),
              TTellwaterNetwork::kLoginUsers);
}

TEST_F(DeskTest, TheEventWindowKeepsALongDayButNotWithoutBound) {
    // Past the bound in lines, and separately in bytes, the oldest lines go, in the
    // record and in the view alike.
    for (size_t i = 0; i <= TEventForm::kMaxLines; ++i) AddEventMessage("line" + std::to_string(i));
    NextTurn();
    ASSERT_NE(EventForm, nullptr);
    EXPECT_EQ(EventForm->LineCount(), TEventForm::kMaxLines);
    EXPECT_NE(EventText().find("line1\r"), std::string::npos);
    EXPECT_EQ(EventText().find("line0\r"), std::string::npos);
    EXPECT_EQ(EventForm->scMessage->document()->blockCount(), static_cast<int>(TEventForm::kMaxLines));
    EXPECT_TRUE(EventForm->ShownText().endsWith(QString::number(TEventForm::kMaxLines)));
    delete EventForm;

    // Every row of the view may go in one update: one line shown, then more lines in one
    // turn than the window keeps.
    AddEventMessage("first");
    ASSERT_TRUE(test::WaitFor([] { return EventForm && !EventForm->ViewPending(); }));
    ASSERT_TRUE(EventForm->ShownText().endsWith(QStringLiteral("first")));
    for (size_t i = 0; i < TEventForm::kMaxLines; ++i) AddEventMessage("next" + std::to_string(i));
    ASSERT_TRUE(test::WaitFor([] { return !EventForm->ViewPending(); }));
    EXPECT_EQ(EventForm->LineCount(), TEventForm::kMaxLines);
    EXPECT_EQ(EventForm->scMessage->document()->blockCount(), static_cast<int>(TEventForm::kMaxLines));
    const QString shown = EventForm->ShownText();
    EXPECT_FALSE(shown.contains(QStringLiteral("first")));
    EXPECT_TRUE(shown.startsWith(ToQString(EventText().substr(0, EventText().find('\r')))))
        << shown.left(80).toStdString();
    delete EventForm;

    const size_t lineBytes = 100000;
    const size_t lines = TEventForm::kMaxTextBytes / lineBytes + 5;
    for (size_t i = 0; i < lines; ++i) {
        AddEventMessage(std::to_string(i) + ":" + std::string(lineBytes, 'x'));
        if (i % 50 == 0) NextTurn();  // some lines reach the view before they are dropped
    }
    NextTurn();
    const size_t kept = EventForm->LineCount();
    EXPECT_LT(kept, lines);
    EXPECT_LE(EventText().size(), TEventForm::kMaxTextBytes + kept);
    EXPECT_EQ(EventForm->scMessage->document()->blockCount(), static_cast<int>(kept));
    // The view's first row is the oldest line kept.
    EXPECT_TRUE(EventForm->ShownText().startsWith(ToQString(EventText().substr(0, 40))));
}

TEST_F(DeskTest, AnEventWindowOpenedMinimisedStoresItsNormalPlace) {
    delete EventForm;  // the one the fixture's logins opened; it writes its geometry
    {
        IniFile ini(IniPath());
        ini.WriteInteger("EventWindow", "Left", 100);
        ini.WriteInteger("EventWindow", "Top", 120);
        ini.WriteBool("EventWindow", "WindowNormal", false);
    }
    Options.EventShowCenter = false;
    AddEventMessage("hello");
    NextTurn();
    ASSERT_NE(EventForm, nullptr);
    ASSERT_TRUE(EventForm->isMinimized());
    // What a window manager reports for an iconified window is not where it stands.
    EventForm->move(105, 125);
    delete EventForm;
    const IniFile ini(IniPath());
    EXPECT_EQ(ini.ReadInteger("EventWindow", "Left", -1), 100);
    EXPECT_EQ(ini.ReadInteger("EventWindow", "Top", -1), 120);
    EXPECT_FALSE(ini.ReadBool("EventWindow", "WindowNormal", true));
}

TEST_F(DeskTest, AFullOfficeInTheTraySubmenuIsSplitIntoGroupsInTableOrder) {
    // 253 more peers fill the table to 256; one of them absent, one with a long name.
    auto logins = LoginsOf(TTellwaterNetwork::kLoginUsers - 3, 3);
    for (const auto& [bytes, from] : logins) lan.Inject(*self, bytes, from);
    lan.DeliverAll();
    peerB->SetAbsence(true);
    peerB->InfoChange();
    lan.DeliverAll();
    form->FlushPeerList();
    ASSERT_EQ(form->TWN.LoginCount(), TTellwaterNetwork::kLoginUsers);

    std::vector<QAction*> items;
    const QList<QAction*> groups = test::Child<QMenu>(form.get(), "miTaskSend")->actions();
    ASSERT_EQ(groups.size(), 9);  // 8 of 30 and one of 16
    for (QAction* group : groups) {
        ASSERT_NE(group->menu(), nullptr) << group->text().toStdString();
        const QList<QAction*> inGroup = group->menu()->actions();
        EXPECT_LE(inGroup.size(), 30);
        EXPECT_EQ(group->text(), QStringLiteral("%1 - %2").arg(items.size() + 1).arg(items.size() + inGroup.size()));
        for (QAction* a : inGroup) items.push_back(a);
    }
    ASSERT_EQ(static_cast<int>(items.size()), TTellwaterNetwork::kLoginUsers);
    for (int i = 0; i < TTellwaterNetwork::kLoginUsers; ++i) {
        TTWN_LoginUserInformation info;
        form->TWN.GetLoginUser(i, info);
        SCOPED_TRACE(info.MachineName);
        EXPECT_EQ(items[i]->text(), ToQString(info.HandleName + "<" + info.MachineName + ">"));
        const QImage mark = items[i]->icon().pixmap(11, 11).toImage();
        EXPECT_EQ(mark, form->Tray().PeerMenuBitmap(info.Absence ? 1 : 0).toImage().convertToFormat(mark.format()));
    }
    // A peer in the last group is reached like any other.
    QAction* last = items.back();
    last->trigger();
    const auto sendWindows = OpenWindows<TSendForm>();
    ASSERT_EQ(sendWindows.size(), 1u);
    TTWN_LoginUserInformation lastInfo;
    form->TWN.GetLoginUser(TTellwaterNetwork::kLoginUsers - 1, lastInfo);
    EXPECT_EQ(sendWindows[0]->laMachine->text(),
              ToQString("\x81\x69" + lastInfo.MachineName + " <Tellwater2>\x81\x6A"));
}

TEST_F(DeskTest, ATrayItemShowsAShortenedHandleButStillReachesItsPeer) {
    peerA->SetHandleName(std::string(5000, 'h') + "&x");
    peerA->InfoChange();
    lan.DeliverAll();
    form->FlushPeerList();
    QAction* item = nullptr;
    for (QAction* a : test::Child<QMenu>(form.get(), "miTaskSend")->actions())
        if (a->text().endsWith(QStringLiteral("<PEERA>"))) item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString(64, QLatin1Char('h')) + QChar(0x2026) + QStringLiteral("<PEERA>"));
    item->trigger();
    const auto sendWindows = OpenWindows<TSendForm>();
    ASSERT_EQ(sendWindows.size(), 1u);
    EXPECT_EQ(sendWindows[0]->laMachine->text(), QStringLiteral("（PEERA <Tellwater2>）"));
}

TEST_F(DeskTest, OnlineWorksAgainOnceTheNetworkIsBackAfterAFailedLogin) {
    const QString failure =
        U8("TellwaterNetworkのログインに失敗しました。\rTCP/IPサービスが正常に動作しているか確認してください。");
    test::Child<QAction>(form.get(), "miMessageOnline")->trigger();  // offline
    ASSERT_FALSE(test::Child<QAction>(form.get(), "miMessageOnline")->isChecked());
    self->sendFails = true;
    test::Child<QAction>(form.get(), "miMessageOnline")->trigger();
    EXPECT_EQ(boxes.Texts(), QStringList{failure});
    EXPECT_FALSE(test::Child<QAction>(form.get(), "miMessageOnline")->isChecked());

    self->sendFails = false;
    lan.ClearSent();
    test::Child<QAction>(form.get(), "miMessageOnline")->trigger();
    EXPECT_EQ(boxes.Texts(), QStringList{failure});  // no second warning
    EXPECT_TRUE(test::Child<QAction>(form.get(), "miMessageOnline")->isChecked());
    EXPECT_EQ(lan.SentContaining("TWMESSAGE:LOGIN&|").size(), 1u);
    lan.DeliverAll();
    form->FlushPeerList();
    EXPECT_EQ(test::Child<QTreeWidget>(form.get(), "lvLoginUser")->topLevelItemCount(),
              3);  // itself, PEERA and PEERB answered
}

TEST_F(DeskTest, ARefreshThatGetsOutAfterAFailedLoginPutsTheCopyOnline) {
    auto* online = test::Child<QAction>(form.get(), "miMessageOnline");
    online->trigger();  // offline
    self->sendFails = true;
    online->trigger();
    ASSERT_FALSE(online->isChecked());
    self->sendFails = false;
    test::Child<QAction>(form.get(), "miOptionRefresh")->trigger();
    // The peers heard the LOGIN: the copy is online, and the mark says so.
    EXPECT_TRUE(online->isChecked());
    lan.DeliverAll();
    form->FlushPeerList();
    EXPECT_TRUE(test::Child<QToolButton>(form.get(), "sbAbsence")->isEnabled());
    // So the next click logs out rather than announcing once more.
    lan.ClearSent();
    online->trigger();
    EXPECT_FALSE(online->isChecked());
    EXPECT_EQ(lan.SentContaining("TWMESSAGE:LOGOUT&|").size(), 1u);
    EXPECT_TRUE(lan.SentContaining("TWMESSAGE:LOGIN&|").empty());
}

TEST_F(DeskTest, OnlineAfterAFailedLoginListsOnlyThePeersThatAnswer) {
    test::Child<QAction>(form.get(), "miMessageOnline")->trigger();  // offline
    self->sendFails = true;
    test::Child<QAction>(form.get(), "miMessageOnline")->trigger();
    ASSERT_FALSE(test::Child<QAction>(form.get(), "miMessageOnline")->isChecked());
    // The engine still hears the segment: PEERA is listed, then goes away without a word.
    peerA->InfoChange();
    lan.DeliverAll();
    form->FlushPeerList();
    auto* list = test::Child<QTreeWidget>(form.get(), "lvLoginUser");
    ASSERT_EQ(list->findItems(QStringLiteral("PEERA"), Qt::MatchExactly, ColMachine).size(), 1);
    lan.fault = [](const FakeLan::Sent& s) { return s.from == "PEERA" ? Fault::Drop : Fault::Deliver; };

    self->sendFails = false;
    test::Child<QAction>(form.get(), "miMessageOnline")->trigger();
    ASSERT_TRUE(test::Child<QAction>(form.get(), "miMessageOnline")->isChecked());
    lan.DeliverAll();
    form->FlushPeerList();
    EXPECT_EQ(list->findItems(QStringLiteral("PEERA"), Qt::MatchExactly, ColMachine).size(), 0);
    EXPECT_EQ(list->topLevelItemCount(), 2);  // itself and PEERB answered
}

TEST_F(DeskTest, EveryWindowAndTheAboutLogoShowTheProgramsIcon) {
    const QIcon program = QApplication::windowIcon();
    ASSERT_FALSE(program.isNull());
    const QImage expected = program.pixmap(16, 16).toImage();
    ShowVersionForm();
    AddEventMessage("x");
    peerA->SendMessage("hello", "ME", "Tellwater2");
    lan.DeliverAll();
    ShowRecvForm();
    NextTurn();
    for (QWidget* w : {static_cast<QWidget*>(VersionForm), static_cast<QWidget*>(EventForm),
                       static_cast<QWidget*>(RecvForm), static_cast<QWidget*>(form.get())}) {
        ASSERT_NE(w, nullptr);
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(w->windowIcon().pixmap(16, 16).toImage(), expected);
    }
    // The logo is painted with something in it, not left blank.
    auto* logo = VersionForm->findChild<QWidget*>(QStringLiteral("pbLogo"));
    ASSERT_NE(logo, nullptr);
    const QImage painted = logo->grab().toImage();
    const QRgb background = painted.pixel(painted.width() - 1, painted.height() - 1);
    int differing = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) differing += painted.pixel(x, y) != background;
    EXPECT_GT(differing, 20);
}

TEST_F(DeskTest, TheSendWindowGivesTheMemoTheFocusWhateverTheRecipients) {
    for (const char* machines : {"PEERA", "PEERA&|PEERB", "PEERA&|PEERB&|PEERA"}) {
        SCOPED_TRACE(machines);
        ShowSendForm("", machines, "Tellwater2&|Tellwater2&|Tellwater2");
        const auto windows = OpenWindows<TSendForm>();
        ASSERT_EQ(windows.size(), 1u);
        TSendForm* send = windows[0];
        // The activations that earlier windows' showing left queued go first, so that
        // none of them takes the activation back.
        NextTurn();
        send->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == send; }));
        EXPECT_EQ(send->focusWidget(), send->mmSendMessage);
        // Typed text lands in the memo.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
        EXPECT_EQ(send->mmSendMessage->toPlainText(), QStringLiteral("abc"));
        CloseAllWindows();
    }
}

TEST_F(DeskTest, TheTrayIconCarriesItsMenuWhoseFirstItemBringsTheHiddenWindowBack) {
    // Hosts that show only the icon's own menu and never report a double click still
    // bring back a window hidden to the tray, with the mouse alone.
    SystemTrayAvailable = [] { return true; };
    Options.CustomizeTaskTray = true;
    Options.CustomizeTaskBar = true;
    EXPECT_EQ(form->TrayIcon()->contextMenu(), test::Child<QMenu>(form.get(), "pmTaskMenu"));
    const QList<QAction*> items = test::Child<QMenu>(form.get(), "pmTaskMenu")->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0]->text(), U8("メインウィンドウの表示(&W)"));
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2], test::Child<QAction>(form.get(), "miTaskOption"));  // the rest as before

    form->show();
    form->Tray().SysCommand(SC_MINIMIZE);
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->isHidden());
    items[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(DeskTest, HelpWithoutAPageOrABrowserSaysSoAndNamesThePath) {
    std::vector<QUrl> opened;
    bool browser = false;
    const auto savedOpener = HelpUrlOpener;
    HelpUrlOpener = [&](const QUrl& url) {
        opened.push_back(url);
        return browser;
    };
    const QString page = QString::fromStdString(ProgramPath) + QStringLiteral("help/index.html");

    test::Child<QAction>(form.get(), "miHelpTopic")->trigger();  // no page beside the program
    EXPECT_EQ(boxes.Texts(), QStringList{U8("ヘルプファイルが見つかりません。\r") + page});
    EXPECT_TRUE(opened.empty());

    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(ProgramPath) + QStringLiteral("help")));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    boxes.boxes.clear();
    test::Child<QAction>(form.get(), "miTaskHelp")->trigger();  // a page, but nothing opens it
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(page));
    EXPECT_EQ(boxes.Texts(),
              QStringList{U8("ヘルプを表示できませんでした。ブラウザが使えるか確認してください。\r") + page});
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);

    browser = true;
    boxes.boxes.clear();
    test::Child<QAction>(form.get(), "miHelpTopic")->trigger();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(boxes.boxes.empty());
    HelpUrlOpener = savedOpener;
}

class NotShownTest : public DeskTest {
protected:
    void SetUp() override {
        DeskTest::SetUp();
        NotShownQuietMs = 0;  // the next turn ends the burst
        delete EventForm;
    }
    void TearDown() override {
        NotShownQuietMs = 1000;
        DeskTest::TearDown();
    }
    std::vector<std::string> NotShownLines() const {
        std::vector<std::string> out;
        const std::string text = EventText();
        const std::string mark = Sjis("【未表示】 ");
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            const size_t end = text.find('\r', at);
            out.push_back(text.substr(at + mark.size(), end == std::string::npos ? end : end - at - mark.size()));
        }
        return out;
    }
    static std::string Tail() { return Sjis("（同時に表示できる数の上限のため、表示しませんでした）"); }
};

TEST_F(NotShownTest, RequestsPastTheWindowBoundAreCountedInOneLine) {
    for (int i = 0; i < 100; ++i)
        Inject("TWMESSAGE:INPUT_LINE&|10.0.0.1&|Tellwater2&|svc&|SERVICE&|Svc&|F" + std::to_string(i) + "&|q&|x");
    Inject("TWMESSAGE:INPUT_MESSAGE&|10.0.0.1&|Tellwater2&|svc&|SERVICE&|Svc&|notice");
    EXPECT_EQ(OpenWindows<TInputLineForm>().size(), static_cast<size_t>(kMaxRemoteWindows));
    EXPECT_TRUE(NotShownLines().empty());  // not yet: the burst may go on
    ASSERT_TRUE(WaitFor([this] { return NotShownLines().size() == 1; }));
    EXPECT_EQ(NotShownLines()[0], Sjis("一行入力リクエスト画面 36 件") + Tail());
    NextTurn();
    EXPECT_EQ(NotShownLines().size(), 1u);  // once per burst

    Inject("TWMESSAGE:INPUT_LINE&|10.0.0.1&|Tellwater2&|svc&|SERVICE&|Svc&|G&|q&|x");
    ASSERT_TRUE(WaitFor([this] { return NotShownLines().size() == 2; }));  // a new burst
    EXPECT_EQ(NotShownLines()[1], Sjis("一行入力リクエスト画面 1 件") + Tail());
}

TEST_F(NotShownTest, BoxesPastTheNestingBoundAreCountedOnceTheyAreOver) {
    boxes.onBox = [this](const BoxRequest&) {
        // Each refusal's box lets the next one in; with four open, three come at once.
        const int next = MessageBoxDepth() == kMaxNetworkBoxDepth ? 3 : 1;
        for (int i = 0; i < next; ++i) ASSERT_TRUE(form->TWN.MenuCheck("PEERA", "Tellwater2"));
        lan.DeliverAll();
    };
    ASSERT_TRUE(form->TWN.MenuCheck("PEERA", "Tellwater2"));
    lan.DeliverAll();
    EXPECT_EQ(static_cast<int>(boxes.boxes.size()), kMaxNetworkBoxDepth);
    ASSERT_TRUE(WaitFor([this] { return NotShownLines().size() == 1; }));
    EXPECT_EQ(NotShownLines()[0], Sjis("メニュー拒否の通知 3 件") + Tail());
}

}  // namespace
}  // namespace tw::test
