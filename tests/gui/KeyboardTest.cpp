// Windows that network input opens ask not to take the keyboard; keys that
// were down before the user gave such a window the keyboard answer nothing; a window
// opened for the user is never kept below the program's own windows on top.

#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <functional>

#include "conversation/Conversation.h"
#include "conversation/InputLineUnit.h"
#include "conversation/InputSelectUnit.h"
#include "conversation/InputTextUnit.h"
#include "conversation/RecvUnit.h"
#include "platform/KeyGuard.h"
#include "tests/gui/ConversationFixture.h"
#include "tests/gui/WaitFor.h"
#include "ui/MainWindowHost.h"

namespace tw::test {
namespace {

constexpr quint32 kReturnCode = 36;

void SendKey(QWidget* to, QEvent::Type type, Qt::Key key, quint32 nativeCode, bool repeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, nativeCode, 0, 0,
                    key == Qt::Key_Return ? QStringLiteral("\r") : QString(), repeat);
    QApplication::sendEvent(to, &event);
}

class KeyboardTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        me = &AddEngine("ME", "10.0.0.1", Sjis("自分"));
        service = &AddEngine("SERVICE", "10.0.0.9", Sjis("サービス"));
        RecordAnswers(*service);
        savedHeld = KeysHeldNow;
        KeysHeldNow = [this] { return held; };
        // The user works in a window of their own.
        user.setWindowTitle(QStringLiteral("the user's window"));
        user.show();
        user.activateWindow();
        ASSERT_TRUE(WaitFor([this] { return QApplication::activeWindow() == &user; }));
    }
    void TearDown() override {
        KeysHeldNow = savedHeld;
        user.hide();
        ConversationTest::TearDown();
    }

    size_t AnswersOnWire() {
        lan.DeliverAll();
        return answers.size();
    }

    TTellwaterNetwork* me = nullptr;
    TTellwaterNetwork* service = nullptr;
    QWidget user;
    QSet<quint32> held;
    std::function<QSet<quint32>()> savedHeld;
};

struct RemoteWindowCase {
    const char* name;
    std::function<QWidget*(TTellwaterNetwork&)> open;
};

TEST_F(KeyboardTest, WindowsTheNetworkOpensLeaveTheKeyboardAndAskForAttention) {
    const std::vector<RemoteWindowCase> cases = {
        {"line",
         [](TTellwaterNetwork& me) {
             return ShowInputLineForm(me, Sjis("サービス"), "SERVICE", "Tellwater2", "Room?", "No.", "L-1");
         }},
        {"text",
         [](TTellwaterNetwork& me) {
             return ShowInputTextForm(me, Sjis("サービス"), "SERVICE", "Tellwater2", "Tell me", "T-1");
         }},
        {"select",
         [](TTellwaterNetwork& me) {
             return ShowInputSelectForm(me, Sjis("サービス"), "SERVICE", "Tellwater2", "Pick", "yes&:no", "y&:n",
                                        "S-1");
         }},
    };
    for (const RemoteWindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> form = c.open(*me);
        ASSERT_TRUE(form);
        // Offscreen windows are activated whatever they ask, so what the window manager
        // is told is checked here; the system tests check what it does with it.
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(KeysGuarded(form));
        form->close();
    }

    // The received-message window: opened by an arrival it waits, opened by the user it
    // takes the keyboard.
    AppendRecvMessage(RecvMessages, TMessageRecvSub{"hello", "1", Sjis("サービス"), "SERVICE", "Tellwater2", "t"});
    AppendRecvMessage(RecvMessages, TMessageRecvSub{"again", "2", Sjis("サービス"), "SERVICE", "Tellwater2", "t"});
    ShowRecvForm(TOpenedBy::Network);
    ASSERT_TRUE(RecvForm);
    QPointer<QWidget> recv = RecvForm;
    EXPECT_TRUE(recv->isVisible());
    EXPECT_TRUE(recv->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(KeysGuarded(recv));
    user.activateWindow();
    ASSERT_TRUE(WaitFor([this] { return QApplication::activeWindow() == &user; }));
    ShowRecvForm(TOpenedBy::User);
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == recv; }));
}

TEST_F(KeyboardTest, AKeyDownBeforeTheWindowHadTheKeyboardAnswersNothing) {
    QPointer<TInputLineForm> form =
        ShowInputLineForm(*me, Sjis("サービス"), "SERVICE", "Tellwater2", "Room?", "No.", "L-1");
    TypeText(form->mmLine, QStringLiteral("42"));
    // The user clicks the window while the Enter that ended their own line is still down.
    held = {kReturnCode};
    form->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return form->isActiveWindow(); }));
    SendKey(form->mmLine, QEvent::KeyPress, Qt::Key_Return, kReturnCode, true);
    SendKey(form->mmLine, QEvent::KeyPress, Qt::Key_Return, kReturnCode);
    EXPECT_EQ(AnswersOnWire(), 0u);
    ASSERT_TRUE(form);
    // A repeat's release while the key is still down keeps it ignored.
    SendKey(form->mmLine, QEvent::KeyRelease, Qt::Key_Return, kReturnCode);
    SendKey(form->mmLine, QEvent::KeyPress, Qt::Key_Return, kReturnCode);
    EXPECT_EQ(AnswersOnWire(), 0u);
    // Released for good: the next Enter is the user's answer.
    held.clear();
    SendKey(form->mmLine, QEvent::KeyRelease, Qt::Key_Return, kReturnCode);
    SendKey(form->mmLine, QEvent::KeyPress, Qt::Key_Return, kReturnCode);
    ASSERT_EQ(AnswersOnWire(), 1u);
    EXPECT_EQ(answers[0].InputReturn, "42");
}

TEST_F(KeyboardTest, AWindowOpenedForTheUserJoinsTheProgramsWindowsOnTop) {
    // The event window stands on the desk, kept on top.
    QWidget desk;
    MarkDeskWindow(&desk);
    desk.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    desk.show();
    AppendRecvMessage(RecvMessages, TMessageRecvSub{"hello", "1", Sjis("サービス"), "SERVICE", "Tellwater2", "t"});
    ShowRecvForm(TOpenedBy::Network);
    ASSERT_TRUE(RecvForm);
    EXPECT_TRUE(RecvForm->windowFlags() & Qt::WindowStaysOnTopHint);
    // Without a desk window on top, nothing is put on top.
    RecvForm->close();
    desk.hide();
    AppendRecvMessage(RecvMessages, TMessageRecvSub{"more", "2", Sjis("サービス"), "SERVICE", "Tellwater2", "t"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ShowRecvForm(TOpenedBy::User);
    ASSERT_TRUE(RecvForm);
    EXPECT_FALSE(RecvForm->windowFlags() & Qt::WindowStaysOnTopHint);
}

}  // namespace
}  // namespace tw::test
