// The remote input request windows: what they show, their refusals, and the answers
// that reach the requester over the segment.

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>

#include "conversation/Conversation.h"
#include "conversation/ConversationWidgets.h"
#include "conversation/InputLineUnit.h"
#include "conversation/InputMessageUnit.h"
#include "conversation/InputSelectUnit.h"
#include "conversation/InputTextUnit.h"
#include "core/IniFile.h"
#include "tests/gui/ConversationFixture.h"

namespace tw::test {
namespace {

// Two engines share the fixture's segment: SERVICE stands for the requester, ME for the machine
// whose user is asked. A test opens a window on ME, works it with mouse and keys, then delivers
// the segment's traffic and reads in `answers` what reached SERVICE.
class InputWindowsTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        me = &AddEngine("ME", "10.0.0.1", Sjis("自分"));
        service = &AddEngine("SERVICE", "10.0.0.9", Sjis("サービス"));
        RecordAnswers(*service);
        // Dropped so that later checks of the sent traffic see only what the test itself causes,
        // not the setup.
        lan.ClearSent();
    }

    // The last argument identifies the request: it comes back as InputDiscrimination in the
    // answer, which is how a requester can tell answers apart.
    TInputLineForm* Line(const std::string& description = Sjis("氏名")) {
        return ShowInputLineForm(*me, Sjis("サービス"), "SERVICE", "Tellwater2", Sjis("お名前は？\r\n二行目"),
                                 description, "L-7");
    }
    TInputTextForm* Text() {
        return ShowInputTextForm(*me, Sjis("サービス"), "SERVICE", "Tellwater2", "Tell me", "T-3");
    }
    TInputSelectForm* Select(const std::string& list, const std::string& returns) {
        return ShowInputSelectForm(*me, Sjis("サービス"), "SERVICE", "Tellwater2", "Pick", list, returns, "S-1");
    }

    // Answers that went out on the segment, delivered.
    size_t AnswersOnWire() {
        // Delivery comes first, so after this call `answers` is filled as well and a test can
        // check both the count and the contents.
        lan.DeliverAll();
        return lan.SentContaining("TWMESSAGE:INPUT_RETURN").size();
    }

    // Closed windows are deleted through a deferred delete, which a test without a running event
    // loop has to carry out itself. Until then a QPointer to a closed window is not null, so call
    // this before checking whether a window is gone.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TTellwaterNetwork* me = nullptr;
    TTellwaterNetwork* service = nullptr;
};

TEST_F(InputWindowsTest, LineWindowShowsTheRequestAndAnswersOnEnter) {
    // A QPointer, because the window deletes itself once it has answered; a plain pointer would
    // dangle at the check after Flush.
    QPointer<TInputLineForm> form = Line();
    EXPECT_EQ(form->windowTitle(), U8("Tellwater 2 -通信制御-"));
    EXPECT_EQ(form->gbControl->laHandle->text(), U8("サービス"));
    EXPECT_EQ(form->gbControl->laMachine->text(), U8("（SERVICE <Tellwater2>）"));
    // The CR LF of the request is shown as a single line feed.
    EXPECT_EQ(form->laMessage->text(), U8("お名前は？\n二行目"));
    EXPECT_EQ(form->plLine->text(), U8("氏名"));
    EXPECT_EQ(form->StatusBar->currentMessage(), U8("残り 255Byte 送信可能"));

    TypeText(form->mmLine, U8("山田"));
    // The limit counts Shift_JIS bytes, not characters: two characters of two bytes each leave 255
    // - 4 = 251.
    EXPECT_EQ(form->StatusBar->currentMessage(), U8("残り 251Byte 送信可能"));
    QTest::keyClick(form->mmLine, Qt::Key_Return);
    Flush();
    EXPECT_TRUE(form.isNull());
    ASSERT_EQ(AnswersOnWire(), 1u);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].InputDiscrimination, "L-7");
    EXPECT_EQ(answers[0].InputReturn, Sjis("山田"));
    EXPECT_EQ(answers[0].MachineName, "ME");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(InputWindowsTest, LineWindowRefusesWithItsDescription) {
    struct Case {
        const char* name;
        std::string description;
        std::string line;
        const char* box;
    };
    // The separators are refused because the line has to travel inside a message that uses them.
    // The last case shows that the check looks at Shift_JIS bytes: 表 is 0x95 0x5C, so with the bar
    // after it the bytes contain 0x5C 0x7C, the same pair as a typed backslash and bar.
    const Case cases[] = {
        {"empty", Sjis("氏名"), "", "氏名を入力してください。"},
        {"empty, no description", "", "", "を入力してください。"},
        {"field separator", Sjis("氏名"), "a&|b", "氏名に「&|」を含めることはできません。"},
        {"list separator", Sjis("氏名"), "a&:b", "氏名に「&:」を含めることはできません。"},
        {"line break", Sjis("氏名"), "a\\|b", "氏名に「\\|」を含めることはできません。"},
        {"trail byte 0x5C then |", Sjis("氏名"), Sjis("表|"), "氏名に「\\|」を含めることはできません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        QPointer<TInputLineForm> form = Line(c.description);
        form->mmLine->setText(ToQString(c.line));
        // Focus is moved off the edit first; otherwise the later check that a refusal puts it back
        // there would prove little.
        form->btCancel->setFocus();
        QTest::mouseClick(form->btSend, Qt::LeftButton);
        Flush();
        ASSERT_FALSE(form.isNull());
        ASSERT_EQ(boxes.Texts(), QStringList{U8(c.box)});
        EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
        EXPECT_EQ(form->focusWidget(), form->mmLine);
        // A refusal leaves the text as it was, so the user can correct it.
        EXPECT_EQ(FromQString(form->mmLine->text()), c.line);
        form->close();
    }
    EXPECT_EQ(AnswersOnWire(), 0u);
}

TEST_F(InputWindowsTest, TextWindowRefusesAndAnswersWithCrLf) {
    struct Case {
        const char* text;
        const char* box;
    };
    const Case cases[] = {
        {"", "テキストを入力してください。"},
        {"x&|y", "テキストに「&|」を含めることはできません。"},
        {"x&:y", "テキストに「&:」を含めることはできません。"},
        {"x\\|y", "テキストに「\\|」を含めることはできません。"},
    };
    // One window serves all the refusals and the final answer, since a refusal leaves it open.
    QPointer<TInputTextForm> form = Text();
    EXPECT_EQ(form->StatusBar->currentMessage(), U8("残り 1024Byte 送信可能"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        boxes.boxes.clear();
        SetMemoText(form->mmText, c.text);
        QTest::mouseClick(form->btSend, Qt::LeftButton);
        ASSERT_EQ(boxes.Texts(), QStringList{U8(c.box)});
        EXPECT_EQ(form->focusWidget(), form->mmText);
    }
    EXPECT_EQ(AnswersOnWire(), 0u);

    boxes.boxes.clear();
    // The last refused text is still in the memo and would be refused again.
    form->mmText->clear();
    TypeText(form->mmText, U8("一"));
    QTest::keyClick(form->mmText, Qt::Key_Return);
    TypeText(form->mmText, U8("b"));
    // The line break counts as the two bytes it is sent as: 2 for 一, 2 for CR LF and 1 for b make
    // 5, and 1024 - 5 = 1019.
    EXPECT_EQ(form->StatusBar->currentMessage(), U8("残り 1019Byte 送信可能"));
    QTest::mouseClick(form->btSend, Qt::LeftButton);
    Flush();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(boxes.boxes.empty());
    lan.DeliverAll();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].InputDiscrimination, "T-3");
    // The memo holds a bare line feed; the requester gets CR LF.
    EXPECT_EQ(answers[0].InputReturn, Sjis("一\r\nb"));
}

TEST_F(InputWindowsTest, SelectionAnswersTheReturnValueOfTheChosenEntry) {
    // Choices and return values are two lists paired by position: row 2 is C, so the answer is "3"
    // and not the text of the entry.
    QPointer<TInputSelectForm> form = Select("A&:B&:C", "1&:2&:3");
    ASSERT_EQ(form->lbSelect->count(), 3);
    EXPECT_EQ(form->lbSelect->item(0)->text(), U8("A"));
    EXPECT_EQ(form->lbSelect->currentRow(), 0);
    EXPECT_TRUE(form->lbSelect->item(0)->isSelected());
    form->lbSelect->setCurrentRow(2);
    QTest::keyClick(form->lbSelect, Qt::Key_Return);
    Flush();
    EXPECT_TRUE(form.isNull());
    lan.DeliverAll();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].InputDiscrimination, "S-1");
    EXPECT_EQ(answers[0].InputReturn, "3");
}

TEST_F(InputWindowsTest, SelectionListsEndAtAnEmptyChoiceAndShortReturnsAreEmpty) {
    struct Case {
        const char* list;
        const char* returns;
        int choose;
        int count;
        const char* answer;
    };
    // Return values beyond the choices are ignored: in the last case z has no entry, and row 1
    // still answers y.
    const Case cases[] = {
        {"A&:B&:C", "1", 2, 3, ""},        // more choices than return values
        {"A&:&:C", "1&:2&:3", 0, 1, "1"},  // an empty choice ends the list
        {"A&:B", "x&:y&:z", 1, 2, "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // Each case expects exactly one answer, so the previous one must go.
        answers.clear();
        TInputSelectForm* form = Select(c.list, c.returns);
        ASSERT_EQ(form->lbSelect->count(), c.count);
        QListWidgetItem* item = form->lbSelect->item(c.choose);
        form->lbSelect->setCurrentItem(item);
        // Double-click answers too.
        const QRect r = form->lbSelect->visualItemRect(item);
        QTest::mouseClick(form->lbSelect->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        // A single click followed by a double-click must still give one answer in all, not one for
        // each.
        QTest::mouseDClick(form->lbSelect->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        Flush();
        EXPECT_TRUE(OpenWindows<TInputSelectForm>().empty());
        lan.DeliverAll();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].InputReturn, c.answer);
    }
}

TEST_F(InputWindowsTest, SelectionWithoutChoicesCannotBeAnswered) {
    QPointer<TInputSelectForm> form = Select("", "1&:2");
    EXPECT_EQ(form->lbSelect->count(), 0);
    EXPECT_FALSE(form->btSend->isEnabled());
    // Return on the list is a second way to answer, so the disabled button alone would not prove
    // that nothing can be sent.
    QTest::keyClick(form->lbSelect, Qt::Key_Return);
    Flush();
    EXPECT_FALSE(form.isNull());
    EXPECT_EQ(AnswersOnWire(), 0u);
}

TEST_F(InputWindowsTest, OfflineRefusesEveryAnsweringWindow) {
    me->Logout();
    lan.DeliverAll();
    // Traffic caused by logging out is delivered and forgotten before the windows are tried.
    lan.ClearSent();
    TInputLineForm* line = Line();
    // Each of the first three windows gets input that would be accepted online, so being offline
    // is the only reason left to refuse it.
    line->mmLine->setText(QStringLiteral("x"));
    TInputTextForm* text = Text();
    SetMemoText(text->mmText, "x");
    TInputSelectForm* select = Select("A", "1");
    // Being offline is told before anything else, even with no entry selected.
    TInputSelectForm* unselected = Select("A&:B", "1&:2");
    unselected->lbSelect->clearSelection();
    for (QPushButton* send : {line->btSend, text->btSend, select->btSend, unselected->btSend})
        QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(boxes.Texts(), QStringList({OfflineText(), OfflineText(), OfflineText(), OfflineText()}));
    // All four windows stay open after the refusal: one line, one text and two selection windows.
    EXPECT_EQ(OpenWindows<TInputLineForm>().size() + OpenWindows<TInputTextForm>().size() +
                  OpenWindows<TInputSelectForm>().size(),
              4u);
    EXPECT_EQ(AnswersOnWire(), 0u);
}

// Text is entered and choices are offered before the windows are left, so an answer sent by
// mistake would have something to carry. No question is asked on the way out either.
TEST_F(InputWindowsTest, CancelAndTheCloseBoxSendNothing) {
    TInputLineForm* line = Line();
    line->mmLine->setText(QStringLiteral("typed"));
    QTest::mouseClick(line->btCancel, Qt::LeftButton);
    TInputTextForm* text = Text();
    SetMemoText(text->mmText, "typed");
    text->close();  // the close box
    TInputSelectForm* select = Select("A&:B", "1&:2");
    QTest::mouseClick(select->btCancel, Qt::LeftButton);
    TInputSelectForm* closed = Select("A", "1");
    closed->close();
    Flush();
    EXPECT_TRUE(OpenWindows<TInputLineForm>().empty());
    EXPECT_TRUE(OpenWindows<TInputTextForm>().empty());
    EXPECT_TRUE(OpenWindows<TInputSelectForm>().empty());
    EXPECT_EQ(AnswersOnWire(), 0u);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(InputWindowsTest, NoticeWindowShowsTheTextAndTimeAndAnswersNothing) {
    ShowInputMessageForm("SERVICE", "Tellwater2", Sjis("サービス"), Sjis("お知らせ\r\n<b>です</b>"),
                         Sjis("2026年01月05日 午前 9時03分07秒"));
    const auto windows = OpenWindows<TInputMessageForm>();
    ASSERT_EQ(windows.size(), 1u);
    TInputMessageForm* form = windows[0];
    EXPECT_EQ(form->windowTitle(), U8("Tellwater 2 -通信制御-"));
    EXPECT_EQ(form->gbSender->title(), U8("送信元"));
    EXPECT_EQ(form->gbSender->laHandle->text(), U8("サービス"));
    // The tags appear as typed: a memo that took the text as HTML would have dropped them from its
    // plain text.
    EXPECT_EQ(form->mmRecvMessage->toPlainText(), U8("お知らせ\n<b>です</b>"));
    EXPECT_TRUE(form->mmRecvMessage->isReadOnly());
    EXPECT_EQ(form->StatusBar->currentMessage(), U8("2026年01月05日 午前 9時03分07秒 受信"));
    QTest::mouseClick(form->btClose, Qt::LeftButton);
    Flush();
    EXPECT_TRUE(OpenWindows<TInputMessageForm>().empty());
    // Stricter than counting answers: nothing whatsoever may have been sent.
    EXPECT_TRUE(lan.sent.empty());
}

TEST_F(InputWindowsTest, SplitterHeightIsReadAndWritten) {
    {
        // The settings have to be in the file before the window opens, since it takes its heights
        // from there; the inner scope ends this IniFile first.
        IniFile ini(IniPath());
        ini.WriteInteger("InputTextWindow", "Spliter", 90);
        ini.WriteInteger("InputTextWindow", "Height", 320);
    }
    TInputTextForm* text = Text();
    EXPECT_EQ(text->mmText->height(), 90);
    // The upper part gains the 20 pixels that the lower one loses (90 - 20 = 70), so the total is
    // unchanged and the splitter has no need to rescale the sizes.
    text->Splitter->setSizes({text->Splitter->sizes()[0] + 20, 70});
    // Read while the window still exists; Flush deletes it below.
    const int lower = text->mmText->height();
    text->close();
    TInputSelectForm* select = Select("A", "1");
    EXPECT_EQ(select->lbSelect->height(), 64);  // the designed height
    select->close();
    Flush();
    const IniFile ini(IniPath());
    EXPECT_EQ(ini.ReadInteger("InputTextWindow", "Spliter", -1), lower);
    EXPECT_EQ(lower, 70);
    // Written on closing even though no value was stored and the splitter was never moved.
    EXPECT_EQ(ini.ReadInteger("InputSelectWindow", "Spliter", -1), 64);
    EXPECT_EQ(ini.ReadInteger("InputTextWindow", "Height", -1), 320);
}

TEST_F(InputWindowsTest, RemoteWindowsAreBoundedPerKind) {
    // More requests than the bound allows; those past it open no window and return null, which the
    // next checks rely on.
    for (int i = 0; i < 100; ++i) Line();
    EXPECT_EQ(static_cast<int>(OpenWindows<TInputLineForm>().size()), kMaxRemoteWindows);
    EXPECT_EQ(Line(), nullptr);
    // Another kind has its own bound, and a closed window makes room again.
    EXPECT_NE(Text(), nullptr);
    // Closing one window and flushing its deletion frees one place, so the next request gets a
    // window again.
    OpenWindows<TInputLineForm>()[0]->close();
    Flush();
    EXPECT_NE(Line(), nullptr);
}

}  // namespace
}  // namespace tw::test
