// What a user at the desk meets on a busy day: the received-message window closing
// while the next message is asked for, notices dropped at the flood bounds, the event
// window over a long day, the tray's send submenu with a full office, the window icons,
// the send window's focus, help that cannot be opened and the tray's own menu.

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "conversation/Conversation.h"
#include "conversation/RecvUnit.h"
#include "tests/gui/MainFormFixture.h"

namespace tw::test {
namespace {

class DeskTest : public MainFormTest {};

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
        QTRY_VERIFY(!watched || !watched->btClose->isDown());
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

}  // namespace
}  // namespace tw::test
