// Hot keys that cannot be registered are named once, in the event window, at start.

#include "shell/EventUnit.h"
#include "shell/MainUnit.h"
#include "tests/gui/ConversationFixture.h"
#include "tests/gui/FindChild.h"

namespace tw::test {
namespace {

class HotKeyNoticeTest : public ConversationTest {
protected:
    void TearDown() override {
        CloseAllWindows();
        form.reset();
        for (QWidget* w : QApplication::topLevelWidgets()) delete w;  // the event window too
        ConversationTest::TearDown();
    }
    std::string EventText() const { return EventForm ? cp932::ToUtf8(EventForm->MessageText()) : std::string(); }
    std::unique_ptr<TMainForm> form;
};

TEST_F(HotKeyNoticeTest, KeysThatCannotBeHadAreNamedOnceAtStart) {
    // The offscreen platform has no X11, so neither key can be had, as on Wayland.
    TMainForm::ReportHotKeyFailures = true;
    form = std::make_unique<TMainForm>(lan.AddHost("ME", "10.0.0.1"));
    lan.DeliverAll();
    ASSERT_TRUE(form->Started());
    const std::string text = EventText();
    EXPECT_NE(
        text.find("【ホットキー】 Ctrl+Alt+M（メイン ウィンドウの表示）、Ctrl+Alt+R（受信メッセージ） は使えません"),
        std::string::npos)
        << text;
    // Going offline and online again does not repeat it.
    test::Child<QAction>(form.get(), "miMessageOnline")->trigger();
    test::Child<QAction>(form.get(), "miMessageOnline")->trigger();
    lan.DeliverAll();
    EXPECT_EQ(Count(EventText(), "【ホットキー】"), 1u);
}

TEST(HotKeyNoticeText, NamesOnlyTheMissingKeys) {
    EXPECT_EQ(
        cp932::ToUtf8(HotKeyNotice(true, false)),
        "【ホットキー】 Ctrl+Alt+M（メイン ウィンドウの表示） は使えません（Wayland か、ほかのプログラムが使用中）");
    EXPECT_EQ(cp932::ToUtf8(HotKeyNotice(false, true)),
              "【ホットキー】 Ctrl+Alt+R（受信メッセージ） は使えません（Wayland か、ほかのプログラムが使用中）");
}

}  // namespace
}  // namespace tw::test
