// The received-message window and the absence-message window: what they show, reply
// with and without quoting, and their lifetime.

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "conversation/AbsenceUnit.h"
#include "conversation/Conversation.h"
#include "conversation/ConversationWidgets.h"
#include "conversation/RecvUnit.h"
#include "conversation/SendUnit.h"
#include "core/IniFile.h"
#include "tests/gui/MainFormFixture.h"

namespace tw::test {
namespace {

// Drives the received-message and absence-message windows through real clicks and checks what they
// show, what they leave queued and which send window they open. Messages enter the shared
// RecvMessages queue through Queue, and ShowRecvForm takes the front one out into the single
// RecvForm. A click on reply or send then opens a send window, which OnlySendForm finds. Closed
// windows are destroyed only at Flush, so the tests call it before checking that a window is gone.
class RecvWindowTest : public MainFormTest {
protected:
    // The message ID is "MID" plus the first three bytes of the text, so "later" gets "MIDlat".
    // Texts that start with the same three bytes share an ID.
    void Queue(const std::string& text, const std::string& handle = Sjis("相手A"),
               const std::string& machine = "PEERA") {
        AppendRecvMessage(RecvMessages, {text, "MID" + text.substr(0, 3), handle, machine, "Tellwater2",
                                         Sjis("2026年01月05日 午後 1時05分09秒")});
    }
    // Null means either no send window or more than one, so a non-null result also proves that no
    // second window was opened.
    static TSendForm* OnlySendForm() {
        const auto forms = OpenWindows<TSendForm>();
        return forms.size() == 1 ? forms[0] : nullptr;
    }
    // Delivers pending deferred deletes by hand, because Qt otherwise holds them back until
    // control returns to an event loop.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(RecvWindowTest, ShowsTheHeadAsPlainTextAndSendsItsReceipt) {
    // A handle that looks like markup would be rendered as rich text by a label left on automatic
    // format, hence the check for PlainText.
    Queue(Sjis("一行目\r\n二行目"), "<img src=x>");
    // The second message keeps the queue non-empty, which is what enables the Next button and
    // leaves a count of 1.
    Queue("later");
    ShowRecvForm();
    lan.DeliverAll();
    ASSERT_NE(RecvForm, nullptr);
    EXPECT_EQ(RecvForm->windowTitle(), U8("Tellwater 2 -受信メッセージ-"));
    EXPECT_EQ(RecvForm->gbSender->title(), U8("送信元"));
    EXPECT_EQ(RecvForm->gbSender->laHandle->text(), QStringLiteral("<img src=x>"));
    EXPECT_EQ(RecvForm->gbSender->laHandle->textFormat(), Qt::PlainText);
    EXPECT_EQ(RecvForm->gbSender->laMachine->text(), U8("（PEERA <Tellwater2>）"));
    EXPECT_EQ(RecvForm->mmRecvMessage->toPlainText(), U8("一行目\n二行目"));
    EXPECT_TRUE(RecvForm->mmRecvMessage->isReadOnly());
    EXPECT_EQ(RecvForm->StatusBar->currentMessage(), U8("2026年01月05日 午後 1時05分09秒 受信"));
    EXPECT_TRUE(RecvForm->btNext->isEnabled());
    EXPECT_EQ(RecvQueueCount(RecvMessages), 1);
    // Three bytes cut the second double-byte character in half, so the expected ID is taken from
    // the encoded bytes. There is one entry because "later" has not been shown yet.
    EXPECT_EQ(opened, std::vector<std::string>{"PEERA:MID" + Sjis("一行目").substr(0, 3)});
}

TEST_F(RecvWindowTest, ReplyQuotesTheSelectionOrTheWholeTextOrNothing) {
    struct Case {
        const char* name;
        bool quoting;
        bool selectSecondLine;
        const char* memo;
    };
    // The last case selects text as well, to show that the option wins over a selection. The
    // whole-text case needs the selection of the case before it to be gone.
    const Case cases[] = {
        {"selection", true, true, "> second"},
        {"whole text", true, false, "> first\n> second"},
        {"quoting off", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options.CustomizeRecvWithMessage = c.quoting;
        Queue("first\r\nsecond", Sjis("相手B"), "PEERB");
        ShowRecvForm();
        if (c.selectSecondLine) {
            QTextCursor cursor = RecvForm->mmRecvMessage->textCursor();
            // The line break counts as one position in the document: "first" covers 0 to 4, the
            // break is 5, and "second" runs from 6 to 12.
            cursor.setPosition(6);
            cursor.setPosition(12, QTextCursor::KeepAnchor);
            RecvForm->mmRecvMessage->setTextCursor(cursor);
        }
        QTest::mouseClick(RecvForm->btReturn, Qt::LeftButton);
        TSendForm* send = OnlySendForm();
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(send->mmSendMessage->toPlainText(), U8(c.memo));
        EXPECT_EQ(send->laMachine->text(), U8("（PEERB <Tellwater2>）"));
        EXPECT_EQ(send->laHandle->text(), U8("相手B"));  // from the main window's peer list
        EXPECT_NE(RecvForm, nullptr);                    // reply-hide is off
        // The send window must be gone before the next case, or OnlySendForm would find two and
        // return null.
        send->close();
        Flush();
    }
}

TEST_F(RecvWindowTest, ReplyHideClosesTheWindowWithoutShowingTheNext) {
    Options.CustomizeReplyHide = true;
    Queue("one");
    Queue("two");
    ShowRecvForm();
    QTest::mouseClick(RecvForm->btReturn, Qt::LeftButton);
    Flush();
    // A null RecvForm together with "two" still queued shows that the window closed instead of
    // moving on to the next message.
    EXPECT_EQ(RecvForm, nullptr);
    EXPECT_NE(OnlySendForm(), nullptr);
    EXPECT_EQ(RecvQueueCount(RecvMessages), 1);
    EXPECT_EQ(RecvMessages[0].Message, "two");
}

TEST_F(RecvWindowTest, ClosingAndReopeningMakesANewWindowAtTheStoredPlace) {
    Queue("one");
    Queue("two");
    ShowRecvForm();
    // A guarded pointer turns null when the window is destroyed, so the check after Flush does not
    // touch freed memory.
    QPointer<TRecvForm> first = RecvForm;
    first->setGeometry(30, 40, 360, 290);
    QTest::mouseClick(first->btClose, Qt::LeftButton);
    Flush();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(RecvForm, nullptr);
    // The default of -1 cannot be mistaken for a stored width, so 360 proves that closing wrote
    // the geometry.
    EXPECT_EQ(IniFile(IniPath()).ReadInteger("RecvWindow", "Width", -1), 360);
    EXPECT_EQ(RecvQueueCount(RecvMessages), 1);  // the shown message does not come back

    ShowRecvForm();
    ASSERT_NE(RecvForm, nullptr);
    EXPECT_EQ(RecvForm->geometry(), QRect(30, 40, 360, 290));
    EXPECT_EQ(RecvForm->mmRecvMessage->toPlainText(), QStringLiteral("two"));
    EXPECT_FALSE(RecvForm->btNext->isEnabled());
}

TEST_F(RecvWindowTest, AbsenceWindowShowsTheAnswerAndOpensASendWindow) {
    ShowAbsenceForm(Sjis("相手A"), "PEERA", "Tellwater2", Sjis("外出中\r\n夕方戻ります"),
                    Sjis("2026年01月05日 午前 9時00分00秒"));
    const auto windows = OpenWindows<TAbsenceForm>();
    ASSERT_EQ(windows.size(), 1u);
    TAbsenceForm* absence = windows[0];
    EXPECT_EQ(absence->windowTitle(), U8("Tellwater 2 -不在メッセージ-"));
    EXPECT_EQ(absence->mmAbsenceMessage->toPlainText(), U8("外出中\n夕方戻ります"));
    EXPECT_EQ(absence->StatusBar->currentMessage(), U8("2026年01月05日 午前 9時00分00秒 受信"));
    EXPECT_EQ(absence->gbSender->laMachine->text(), U8("（PEERA <Tellwater2>）"));
    QTest::mouseClick(absence->btSend, Qt::LeftButton);
    TSendForm* send = OnlySendForm();
    ASSERT_NE(send, nullptr);
    // Unlike a reply to a received message, the answer is not quoted.
    EXPECT_EQ(send->mmSendMessage->toPlainText(), QString());
    EXPECT_EQ(send->laHandle->text(), U8("相手A"));
    EXPECT_TRUE(absence->isVisible());
    // Neither showing the absence answer nor opening the send window puts anything on the segment.
    EXPECT_TRUE(lan.sent.empty());
}

TEST_F(RecvWindowTest, SendHidePutsTheMainWindowAwayAfterSending) {
    struct Case {
        bool tray, taskBar;
        bool hidden;
    };
    // Tray on with the taskbar entry kept tells "both on" from "tray on" alone.
    for (const Case c :
         {Case{false, false, false}, Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << "tray " << c.tray << ", taskbar " << c.taskBar);
        // Replaces the platform's answer, so the result does not depend on whether the desktop
        // running the test has a tray.
        SystemTrayAvailable = [] { return true; };
        Options.CustomizeSendHide = true;
        Options.CustomizeTaskTray = c.tray;
        Options.CustomizeTaskBar = c.taskBar;
        // The round before left the main window hidden or minimized, so each round starts from a
        // normal window.
        form->showNormal();
        ShowSendForm("", "PEERA", "Tellwater2");
        TSendForm* send = OnlySendForm();
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(send->laHandle->text(), U8("相手A"));
        SetMemoText(send->mmSendMessage, "bye");
        QTest::mouseClick(send->btSend, Qt::LeftButton);
        Flush();
        EXPECT_EQ(OnlySendForm(), nullptr);
        // Only both options together hide the window; the other three combinations minimize it.
        if (c.hidden)
            EXPECT_FALSE(form->isVisible());
        else
            EXPECT_TRUE(form->isMinimized());
    }
}

// The send window asks the peer list for the recipient's handle name by the exact
// bytes of (machine name, kind), so names that are not valid CP932 are found too, and
// the log names the receiver by the bytes behind the name shown.
TEST_F(RecvWindowTest, SendWindowFindsAListedPeerByItsExactBytes) {
    // The space ends the hex escape; a digit directly after \x80 would be read as part of it.
    const std::string machine = "PC\x80 1";
    const std::string handle = "Hana\x80";
    AddEngine(machine, "10.0.0.4", handle);
    Options.CustomizeLog = true;
    ShowSendForm("", machine, "Tellwater2");
    TSendForm* send = OnlySendForm();
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->laHandle->text(), ToQString(handle));
    ShowSendForm("", machine, "Other");
    // Two send windows are open now, so OnlySendForm would return null and the new one is found by
    // skipping the first.
    for (TSendForm* other : OpenWindows<TSendForm>()) {
        if (other == send) continue;
        EXPECT_EQ(other->laHandle->text(), U8("-ハンドル名 不明-")) << "the kind counts";
        other->close();
    }
    Flush();
    SetMemoText(send->mmSendMessage, "hi");
    QTest::mouseClick(send->btSend, Qt::LeftButton);
    Flush();
    EndTurn();  // the turn ends: the log entry is written
    EXPECT_NE(LogFileBytes().find(Sjis("≪受信者≫ ") + handle + "<" + machine + ">\r\n"), std::string::npos)
        << LogFileBytes();
}

}  // namespace
}  // namespace tw::test
