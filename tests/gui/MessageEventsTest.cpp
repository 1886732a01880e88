// The main window's handling of arrivals, open receipts, absence answers, refused menu
// requests and remote input requests, driven through the segment.

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "conversation/AbsenceUnit.h"
#include "conversation/Conversation.h"
#include "conversation/ConversationWidgets.h"
#include "conversation/InputLineUnit.h"
#include "conversation/InputMessageUnit.h"
#include "conversation/InputSelectUnit.h"
#include "conversation/InputTextUnit.h"
#include "conversation/RecvUnit.h"
#include "core/AtomicFile.h"
#include "core/LogFile.h"
#include "platform/AppEvents.h"
#include "tests/gui/MainFormFixture.h"
#include "ui/MessageLog.h"

namespace tw::test {
namespace {

// The tests pass this through U8() and compare the whole box text with it, so the lone \r line
// breaks and the full stops count as much as the words.
const char* const kOverflowText =
    "最大受信待機数をオーバーしました。\r一番古い待機メッセージが消去され、新しく受信したメッセージが待機されます。"
    "\r\r削除されたメッセージの内容を知りたい場合はログを参照してください。";

// Adds two shortcuts to the fixture. FillQueue writes straight into the receive queue and so
// raises no box, sound or log entry; InjectRequest builds the raw text of a request and sends it
// in by the network side, so the window's own handling runs.
class MessageEventsTest : public MainFormTest {
protected:
    // Takes up kRecvMessageSlots places with old0, old1 and so on, IDs numbered alike. The numbers
    // let a test read off what was dropped: with old1 at the head, exactly old0 has gone. The
    // queue should be empty beforehand, or the numbering no longer matches the positions.
    void FillQueue() {
        for (int i = 0; i < kRecvMessageSlots; ++i)
            AppendRecvMessage(RecvMessages,
                              {"old" + std::to_string(i), "ID" + std::to_string(i), "h", "PEERA", "Tellwater2", "t"});
    }
    // From the service program at 10.0.0.9 (known to nobody's peer table but its own).
    void InjectRequest(const std::string& type, const std::string& fields) {
        // The common front part names the sender as handle, machine and group; the caller's fields
        // follow it, themselves joined by &|. Text outside ASCII has to be passed through Sjis()
        // first, as the handle is here.
        Inject("TWMESSAGE:" + type + "&|10.0.0.1&|Tellwater2&|" + Sjis("窓口") + "&|SERVICE&|Svc&|" + fields);
    }
};

// One arrival is played with the event notice on and then off. The expectations are the same in
// both passes except for the event text, which shows that EventRecv governs the notice alone and
// not the log, sound or indicators.
TEST_F(MessageEventsTest, ArrivalQueuesAnnouncesLogsSoundsAndBlinks) {
    for (const bool eventRecv : {true, false}) {
        SCOPED_TRACE(eventRecv);
        // What the first pass left behind is undone here. Otherwise a button still enabled or a
        // timer still blinking would satisfy the second pass without the new arrival having done
        // anything.
        ClearRecvMessages(RecvMessages);
        form->SetRecvIndicators(false);
        form->Tray().StopBlink();
        if (EventForm) EventForm->close();
        // A deferred deletion waits for the event loop, so it is carried out by hand; the second
        // pass must not find the first pass's notice in an old event window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sounds.clear();
        Options.EventRecv = eventRecv;
        Options.CustomizeLog = true;
        Options.CustomizeSoundKind = 2;
        SoundFiles[2] = "arrive.wav";
        // The log file keeps growing over both passes, so the test compares with this count and
        // not with 1.
        const size_t logBefore = Count(LogFileBytes(), Sjis("【メッセージ受信】"));

        ASSERT_FALSE(peerA->SendMessage(Sjis("こんにちは\r\n二行"), "ME", "Tellwater2").empty());
        lan.DeliverAll();
        // Delivery alone puts the message in the queue; the sound, notice and log entry follow
        // when the turn ends. Without this call the expectations below would run too early.
        EndTurn();

        ASSERT_EQ(RecvQueueCount(RecvMessages), 1);
        EXPECT_EQ(RecvMessages[0].Message, Sjis("こんにちは\r\n二行"));
        EXPECT_EQ(RecvMessages[0].HandleName, Sjis("相手A"));
        EXPECT_EQ(RecvMessages[0].MachineName, "PEERA");
        EXPECT_TRUE(test::Child<QToolButton>(form.get(), "sbRecv")->isEnabled());
        EXPECT_TRUE(test::Child<QAction>(form.get(), "miMessageRecv")->isEnabled());
        EXPECT_TRUE(test::Child<QTimer>(form.get(), "tmTaskAnimation")->isActive());
        EXPECT_EQ(sounds, std::vector<std::string>{"arrive.wav"});
        EXPECT_EQ(EventText().find(Sjis("【メッセージ受信】 相手A")) != std::string::npos, eventRecv);
        const std::string log = LogFileBytes();
        EXPECT_EQ(Count(log, Sjis("【メッセージ受信】")), logBefore + 1);
        // Checks the layout of the entry as one piece: sender and recipient as handle<machine>, a
        // blank line, then the body with its own \r\n kept.
        EXPECT_NE(log.find(Sjis("≪送信者≫ 相手A<PEERA>\r\n≪受信者≫ ME<ME>\r\n\r\nこんにちは\r\n二行\r\n")),
                  std::string::npos);
        // Without automatic receiving the message just waits. No window opens, so the sender gets
        // no open receipt yet.
        EXPECT_EQ(RecvForm, nullptr);
        EXPECT_EQ(OpenChecksOnWire(), 0u);
    }
}

// Messages that arrive in one event-loop turn are all confirmed before the window does
// anything about them; then each is announced, and they are logged in one rewrite of
// the file, newest on top, the viewer hearing of each in its order.
TEST_F(MessageEventsTest, ArrivalsOfOneTurnAreConfirmedFirstAndLoggedInOneRewrite) {
    Options.CustomizeLog = true;
    Options.CustomizeSoundKind = 2;
    SoundFiles[2] = "arrive.wav";
    std::vector<size_t> confirmedAtSound;
    // Notes at each sound how many confirmations have gone out by then. Three sounds that all see
    // 3 prove the order; confirming and announcing message by message would give 1, 2, 3.
    SetSoundRecorder([&](int, const std::string&) {
        confirmedAtSound.push_back(lan.SentContaining("TWMESSAGE:MESSAGE_OK&|").size());
    });
    std::vector<std::string> viewer;
    const QMetaObject::Connection viewerLink =
        QObject::connect(&AppEvents(), &TAppEvents::LogEntryWritten,
                         [&viewer](uint8_t, const std::string&, const std::string&, const std::string&,
                                   const std::string& message) { viewer.push_back(message); });
    int rewrites = 0;
    // The counter is raised before it is compared, so the hook returns true and lets the
    // replacement go on while counting it. A false would make the write fail.
    SetFileReplaceHook([&rewrites](const std::string&) { return ++rewrites > 0; });
    const std::string before = LogFileBytes();
    ASSERT_FALSE(peerA->SendMessage("one", "ME", "Tellwater2").empty());
    ASSERT_FALSE(peerB->SendMessage("two", "ME", "Tellwater2").empty());
    ASSERT_FALSE(peerA->SendMessage("three", "ME", "Tellwater2").empty());
    lan.DeliverAll();
    // The three messages are in the queue before the turn ends, so what is measured afterwards is
    // purely the announcing and logging.
    EXPECT_EQ(RecvQueueCount(RecvMessages), 3);
    EndTurn();
    // The hook and the connection hold references to locals of this test and have to be gone
    // before those are.
    SetFileReplaceHook(nullptr);
    QObject::disconnect(viewerLink);

    EXPECT_EQ(confirmedAtSound, (std::vector<size_t>{3, 3, 3}));
    EXPECT_EQ(Count(EventText(), Sjis("【メッセージ受信】")), 3u);
    EXPECT_TRUE(test::Child<QToolButton>(form.get(), "sbRecv")->isEnabled());
    EXPECT_TRUE(test::Child<QTimer>(form.get(), "tmTaskAnimation")->isActive());
    EXPECT_EQ(rewrites, 1);
    EXPECT_EQ(viewer, (std::vector<std::string>{"one", "two", "three"}));
    const std::vector<TLogEntry> entries = ParseLog(LogFileBytes());
    // Counted against the entries that were there before. The new ones stand at index 0 to 2,
    // newest first, while the viewer heard of them oldest first.
    ASSERT_EQ(entries.size(), ParseLog(before).size() + 3);
    EXPECT_EQ(entries[0].Message, "three");
    EXPECT_EQ(entries[1].Message, "two");
    EXPECT_EQ(entries[1].Sender, Sjis("相手B<PEERB>"));
    EXPECT_EQ(entries[2].Message, "one");
}

// With no receive window open, the first message is shown at the end of the turn and leaves the
// queue, so the button and the blinking go off again. The second finds the window in use and stays
// queued behind btNext.
TEST_F(MessageEventsTest, AutoReceiveOpensTheWindowAndTheNextMessageWaits) {
    Options.CustomizeAutoRecv = true;
    const std::string first = peerA->SendMessage("first", "ME", "Tellwater2");
    lan.DeliverAll();
    EndTurn();
    // Showing the message sends an open receipt; this second delivery carries it to the peer,
    // which fills opened with machine and message ID.
    lan.DeliverAll();
    ASSERT_NE(RecvForm, nullptr);
    EXPECT_EQ(RecvForm->mmRecvMessage->toPlainText(), QStringLiteral("first"));
    EXPECT_TRUE(RecvQueueEmpty(RecvMessages));
    EXPECT_EQ(opened, std::vector<std::string>{"PEERA:" + first});
    EXPECT_FALSE(RecvForm->btNext->isEnabled());
    EXPECT_FALSE(test::Child<QToolButton>(form.get(), "sbRecv")->isEnabled());
    EXPECT_FALSE(test::Child<QTimer>(form.get(), "tmTaskAnimation")->isActive());

    const std::string second = peerB->SendMessage("second", "ME", "Tellwater2");
    lan.DeliverAll();
    EndTurn();
    EXPECT_EQ(RecvForm->mmRecvMessage->toPlainText(), QStringLiteral("first"));
    EXPECT_EQ(RecvQueueCount(RecvMessages), 1);
    EXPECT_TRUE(RecvForm->btNext->isEnabled());
    // The waiting message has not been seen, so its sender has no receipt yet. It goes out with
    // the click on btNext below.
    EXPECT_EQ(opened.size(), 1u);

    QTest::mouseClick(RecvForm->btNext, Qt::LeftButton);
    lan.DeliverAll();
    EXPECT_EQ(RecvForm->mmRecvMessage->toPlainText(), QStringLiteral("second"));
    EXPECT_EQ(RecvForm->gbSender->laMachine->text(), U8("（PEERB <Tellwater2>）"));
    EXPECT_FALSE(RecvForm->btNext->isEnabled());
    EXPECT_EQ(opened.back(), "PEERB:" + second);
}

// Starts from a full queue, so one arrival is enough to overflow. The count stays at
// kRecvMessageSlots: old0 leaves, old1 moves to index 0 and the new message takes the last index.
TEST_F(MessageEventsTest, The257thMessageWarnsAndDropsTheOldestWithoutReceipt) {
    FillQueue();
    InjectMessage("newest", "NEWID");
    EXPECT_EQ(boxes.Texts(), QStringList{U8(kOverflowText)});
    EXPECT_TRUE(boxes.boxes.back().fromNetwork);
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(RecvQueueCount(RecvMessages), kRecvMessageSlots);
    EXPECT_EQ(RecvMessages[0].Message, "old1");
    EXPECT_EQ(RecvMessages[kRecvMessageSlots - 1].Message, "newest");
    EXPECT_EQ(OpenChecksOnWire(), 0u);
}

// Only the arrival that finds every slot taken warns and drops, and only the oldest,
// however many messages were read before the queue filled.
TEST_F(MessageEventsTest, TheOverflowWarningAndDropDependOnlyOnTheFillLevel) {
    const struct {
        // readBefore messages are appended and removed again before the waiting ones are queued.
        // With 300, more have passed through than there are slots, so an overflow test that
        // counted arrivals instead of waiting messages would be caught.
        int readBefore;
        int waiting;
    } cases[] = {{0, 0}, {0, 1}, {0, 255}, {0, 256}, {37, 255}, {37, 256}, {300, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.readBefore) + " read, " + std::to_string(c.waiting) + " waiting");
        ClearRecvMessages(RecvMessages);
        boxes.boxes.clear();
        for (int i = 0; i < c.readBefore; ++i) {
            AppendRecvMessage(RecvMessages, {"read", "R", "h", "PEERA", "Tellwater2", "t"});
            RemoveRecvHead(RecvMessages);
        }
        for (int i = 0; i < c.waiting; ++i)
            AppendRecvMessage(RecvMessages,
                              {"old" + std::to_string(i), "ID" + std::to_string(i), "h", "PEERA", "Tellwater2", "t"});
        // The wire record is not cleared between cases, so the number of receipts is compared with
        // its value just before the arrival.
        const size_t openChecks = OpenChecksOnWire();
        InjectMessage("newest", "NEWID");
        const bool overflow = c.waiting == kRecvMessageSlots;
        EXPECT_EQ(boxes.Texts(), overflow ? QStringList{U8(kOverflowText)} : QStringList{});
        // With 255 waiting the arrival takes the last slot, giving 256 and no box. With 256
        // waiting the sum of 257 is cut back to 256, since one message was dropped.
        const int count = std::min(c.waiting + 1, kRecvMessageSlots);
        ASSERT_EQ(RecvQueueCount(RecvMessages), count);
        EXPECT_EQ(RecvMessages[0].Message, c.waiting == 0 ? "newest" : overflow ? "old1" : "old0");
        // With nothing waiting, count - 2 would be -1. With 256 waiting it is 254, where old255
        // now stands after moving down by one.
        if (c.waiting > 0) {
            EXPECT_EQ(RecvMessages[count - 2].Message, "old" + std::to_string(c.waiting - 1));
        }
        EXPECT_EQ(RecvMessages[count - 1].Message, "newest");
        EXPECT_EQ(RecvMessages[count - 1].MessageID, "NEWID");
        EXPECT_EQ(OpenChecksOnWire(), openChecks) << "a dropped message sends no receipt";
    }
}

// The fill level can change while the overflow box is open, so it must be looked at again
// afterwards. Showing old0 leaves 255, and the new message makes 256. A drop without a second look
// would leave old2 at the head and 255 in the queue.
TEST_F(MessageEventsTest, AFreeSlotIsLookedForAgainAfterTheOverflowBox) {
    FillQueue();
    // The user shows the oldest message while the box is open.
    boxes.onBox = [](const BoxRequest&) { ShowRecvForm(); };
    InjectMessage("newest", "NEWID");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(RecvQueueCount(RecvMessages), kRecvMessageSlots);
    EXPECT_EQ(RecvMessages[0].Message, "old1");  // old0 was shown, nothing was dropped
    EXPECT_EQ(RecvMessages[kRecvMessageSlots - 2].Message, "old255");
    EXPECT_EQ(RecvMessages[kRecvMessageSlots - 1].Message, "newest");
    EXPECT_EQ(OpenChecksOnWire(), 1u);
}

// Four nested arrivals plus the outer one make five, each finding the queue full. Five old
// messages are therefore dropped, old0 to old4, but boxes are opened just up to
// kMaxNetworkBoxDepth.
TEST_F(MessageEventsTest, NestedOverflowsStopOpeningBoxesAtTheBound) {
    FillQueue();
    int more = 4;
    boxes.onBox = [&](const BoxRequest&) {
        if (more > 0) {
            // Lowered before the injection, because a box opened by that message runs this same
            // handler again. The names thus count down from nested3 to nested0 as the nesting
            // deepens.
            --more;
            InjectMessage("nested" + std::to_string(more), "N" + std::to_string(more));
        }
    };
    InjectMessage("outer", "OUTER");
    EXPECT_EQ(static_cast<int>(boxes.boxes.size()), kMaxNetworkBoxDepth);
    EXPECT_EQ(RecvQueueCount(RecvMessages), kRecvMessageSlots);
    std::vector<std::string> tail;
    for (int i = kRecvMessageSlots - 5; i < kRecvMessageSlots; ++i) tail.push_back(RecvMessages[i].Message);
    // The fifth arrives with four boxes open: it is queued without one. The innermost
    // handler finishes first.
    EXPECT_EQ(tail, (std::vector<std::string>{"nested0", "nested1", "nested2", "nested3", "outer"}));
    EXPECT_EQ(RecvMessages[0].Message, "old5");
}

// An answer with text opens a window for that peer; an empty one gives a box and leaves the open
// windows alone. The check itself merely sends the question, and the answer comes with DeliverAll.
TEST_F(MessageEventsTest, AbsenceAnswersOpenWindowsAndNothingGivesABox) {
    peerA->SetAbsence(true);
    peerA->SetAbsenceMessage(Sjis("会議中です\r\n15時まで"));
    peerB->SetAbsence(true);
    peerB->SetAbsenceMessage("Lunch");
    ASSERT_TRUE(form->TWN.AbsenceCheck("PEERA", "Tellwater2"));
    ASSERT_TRUE(form->TWN.AbsenceCheck("PEERB", "Tellwater2"));
    lan.DeliverAll();
    const auto windows = OpenWindows<TAbsenceForm>();
    ASSERT_EQ(windows.size(), 2u);
    QStringList texts;
    for (TAbsenceForm* w : windows) texts << w->mmAbsenceMessage->toPlainText();
    // Sorted so that the comparison does not depend on the order in which the windows are listed.
    // The \r\n of the message shows as \n in the text control.
    texts.sort();
    EXPECT_EQ(texts, QStringList({QStringLiteral("Lunch"), U8("会議中です\n15時まで")}));
    EXPECT_TRUE(boxes.boxes.empty());

    peerB->SetAbsenceMessage("");
    ASSERT_TRUE(form->TWN.AbsenceCheck("PEERB", "Tellwater2"));
    lan.DeliverAll();
    EXPECT_EQ(boxes.Texts(), QStringList{U8("相手B の不在メッセージはありません。")});
    // Raised by a peer's answer: it must not take the keyboard from what the user does.
    EXPECT_TRUE(boxes.boxes.back().fromNetwork);
    EXPECT_EQ(OpenWindows<TAbsenceForm>().size(), 2u);
}

// The refusal comes back from the peer as an answer and is shown in a box under its handle name.
// The open receipt goes into the event text instead, although SOMEID belongs to no message sent in
// this test.
TEST_F(MessageEventsTest, RefusedMenuRequestAndOpenReceiptAreAnnounced) {
    ASSERT_TRUE(form->TWN.MenuCheck("PEERA", "Tellwater2"));
    lan.DeliverAll();
    EXPECT_EQ(boxes.Texts(), QStringList{U8("相手A へのメニューリクエストの受け付けが拒否されました。\r"
                                            "相手側がメニューをサポートしていないか、メニューの受付が停止されてい"
                                            "ます。")});
    EXPECT_TRUE(boxes.boxes.back().fromNetwork);

    ASSERT_TRUE(peerA->OpenCheck("SOMEID", "ME", "Tellwater2"));
    lan.DeliverAll();
    EXPECT_NE(EventText().find(Sjis("【メッセージ開封】 相手A")), std::string::npos);
}

// Four kinds of request, one window of each. Fields are split at &| and list items at &:, so the
// select request yields the items A and B with the return values 1 and 2, matched by position.
TEST_F(MessageEventsTest, EachRequestOpensItsWindowWithItsValues) {
    InjectRequest("INPUT_LINE", "L1&|" + Sjis("名前は？") + "&|" + Sjis("氏名"));
    InjectRequest("INPUT_TEXT", "T1&|" + Sjis("感想をどうぞ"));
    InjectRequest("INPUT_SELECT", "S1&|" + Sjis("どれ？") + "&|A&:B&|1&:2");
    // A notice carries no identifier: its text follows the sender directly, where the three
    // requests above put L1, T1 and S1.
    Inject("TWMESSAGE:INPUT_MESSAGE&|10.0.0.1&|Tellwater2&|" + Sjis("窓口") + "&|SERVICE&|Svc&|" + Sjis("お知らせ"));

    const auto lines = OpenWindows<TInputLineForm>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->laMessage->text(), U8("名前は？"));
    EXPECT_EQ(lines[0]->plLine->text(), U8("氏名"));
    EXPECT_EQ(lines[0]->gbControl->laHandle->text(), U8("窓口"));
    EXPECT_EQ(lines[0]->gbControl->laMachine->text(), U8("（SERVICE <Svc>）"));
    const auto texts = OpenWindows<TInputTextForm>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->laMessage->text(), U8("感想をどうぞ"));
    const auto selects = OpenWindows<TInputSelectForm>();
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0]->laMessage->text(), U8("どれ？"));
    EXPECT_EQ(selects[0]->lbSelect->count(), 2);
    EXPECT_EQ(selects[0]->ReturnValues(), (std::vector<std::string>{"1", "2"}));
    const auto notices = OpenWindows<TInputMessageForm>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->mmRecvMessage->toPlainText(), U8("お知らせ"));
    EXPECT_EQ(notices[0]->gbSender->laMachine->text(), U8("（SERVICE <Svc>）"));
    EXPECT_TRUE(notices[0]->StatusBar->currentMessage().endsWith(U8(" 受信")));
}

// Two requests from one machine get a window each, and the answer must carry the identifier of its
// own request, Q2 and not Q1. After that the number of windows is pushed to its limit.
TEST_F(MessageEventsTest, LineRequestsOpenSeparateWindowsAndAFloodIsBounded) {
    // PEERA's engine plays the service: it is in the peer table, so answers reach it.
    RecordAnswers(*peerA);
    const std::string from = "&|" + Sjis("相手A") + "&|PEERA&|Tellwater2&|";
    Inject("TWMESSAGE:INPUT_LINE&|10.0.0.1&|Tellwater2" + from + "Q1&|first?&|A", "10.0.0.2");
    Inject("TWMESSAGE:INPUT_LINE&|10.0.0.1&|Tellwater2" + from + "Q2&|second?&|B", "10.0.0.2");
    auto windows = OpenWindows<TInputLineForm>();
    ASSERT_EQ(windows.size(), 2u);
    // The windows may be listed in either order, so the second request is recognised by its preset
    // value B.
    TInputLineForm* second = windows[0]->plLine->text() == QStringLiteral("B") ? windows[0] : windows[1];
    TypeText(second->mmLine, QStringLiteral("yes"));
    QTest::keyClick(second->mmLine, Qt::Key_Return);
    // Carries out the answered window's deferred deletion before the wire is emptied and the
    // windows are counted again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    lan.DeliverAll();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].InputDiscrimination, "Q2");
    EXPECT_EQ(answers[0].InputReturn, "yes");
    EXPECT_EQ(answers[0].MachineName, "ME");

    for (int i = 0; i < 100; ++i) InjectRequest("INPUT_LINE", "F" + std::to_string(i) + "&|flood&|x");
    // The unanswered Q1 window is part of this total, so windows from different senders share one
    // limit. Requests beyond it are dropped without a box.
    EXPECT_EQ(static_cast<int>(OpenWindows<TInputLineForm>().size()), kMaxRemoteWindows);
    EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
}  // namespace tw::test
