// Windows that show text from the network keep their designed size whatever its length:
// long names are elided within the window and stay whole behind the label; a long
// message wraps inside its area.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>

#include "conversation/AbsenceUnit.h"
#include "conversation/Conversation.h"
#include "conversation/ConversationWidgets.h"
#include "conversation/InputLineUnit.h"
#include "conversation/InputMessageUnit.h"
#include "conversation/InputSelectUnit.h"
#include "conversation/InputTextUnit.h"
#include "conversation/RecvUnit.h"
#include "conversation/SendUnit.h"
#include "core/Settings.h"
#include "platform/MessageBox.h"
#include "tests/gui/MainFormFixture.h"

namespace tw::test {
namespace {

// The texts a hostile peer chooses: one long word each, so nothing can wrap them.
const std::string kLongHandle(30000, 'H');
// The lengths count bytes, and each text is plain ASCII, so they are character counts too.
const std::string kLongMachine(3000, 'M');
const std::string kLongKind(3000, 'K');
const std::string kLongDescription(3000, 'D');
// With no space to break at, the message fits its area only if the label breaks inside the word.
const std::string kLongMessage(20000, 'W');

// Each opener shows one kind of window filled with the long texts and returns an Opened record, so
// one loop can apply the same checks to windows of unrelated types. Request and Received build the
// record for the two common label layouts.
class RemoteTextTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        // The engine on whose behalf the request and send windows are opened.
        me = &AddEngine("ME", "10.0.0.1", Sjis("自分"));
    }

    // The window with every remote text shown, and the one-line labels holding them.
    struct Opened {
        QWidget* window = nullptr;
        int designedWidth = 0;
        std::vector<std::pair<QLabel*, std::string>> labels;  // label, the text it must hold
        QLabel* message = nullptr;                            // the wrapping message label, if any
    };

    // Built with the program's own formatter, so the expected text follows its format of machine
    // name and kind.
    static std::string MachineLabel() { return MachineLabelText(kLongMachine, kLongKind); }

    // A template, since it reads laMessage and gbControl from whichever request form it is given.
    template <class Form>
    Opened Request(Form* form) {
        Opened o{form, kDesignedWidth, {}, form->laMessage};
        o.labels = {{form->gbControl->laHandle, kLongHandle}, {form->gbControl->laMachine, MachineLabel()}};
        return o;
    }
    // Leaves the message label null, which skips the wrapping checks: these windows hold their
    // text in an edit, not in a label.
    static Opened Received(QWidget* window, TPeerBox* box, int designedWidth) {
        return Opened{window, designedWidth, {{box->laHandle, kLongHandle}, {box->laMachine, MachineLabel()}}, {}};
    }

    TTellwaterNetwork* me = nullptr;
};

TEST_F(RemoteTextTest, LongRemoteTextsKeepEveryWindowAtItsDesignedSize) {
    // The openers run one by one inside the loop, so each window opens only after the one before
    // has been closed.
    const std::vector<std::pair<const char*, std::function<Opened()>>> windows = {
        {"one line",
         [&] {
             auto* f =
                 ShowInputLineForm(*me, kLongHandle, kLongMachine, kLongKind, kLongMessage, kLongDescription, "L-1");
             Opened o = Request(f);
             // The description is a third one-line label here, beside the handle and machine that
             // Request lists.
             o.labels.emplace_back(f->plLine, kLongDescription);
             return o;
         }},
        {"text",
         [&] { return Request(ShowInputTextForm(*me, kLongHandle, kLongMachine, kLongKind, kLongMessage, "T-1")); }},
        {"selection",
         [&] {
             // The long choice text is not among the labels checked, so it is tested only through
             // the size of the window.
             return Request(ShowInputSelectForm(*me, kLongHandle, kLongMachine, kLongKind, kLongMessage,
                                                std::string(3000, 'C') + "&:b", "1&:2", "S-1"));
         }},
        {"notice",
         [&] {
             // Machine and kind come before the handle here, while the absence window takes the
             // handle first. All are strings, so the compiler would not notice a swap.
             ShowInputMessageForm(kLongMachine, kLongKind, kLongHandle, kLongMessage, "t");
             auto* f = OpenWindows<TInputMessageForm>().at(0);
             return Received(f, f->gbSender, kNoticeDesignedWidth);
         }},
        {"absence",
         [&] {
             ShowAbsenceForm(kLongHandle, kLongMachine, kLongKind, kLongMessage, "t");
             auto* f = OpenWindows<TAbsenceForm>().at(0);
             return Received(f, f->gbSender, kDesignedWidth);
         }},
        {"received",
         [&] {
             AppendRecvMessage(RecvMessages, {kLongMessage, "MID", kLongHandle, kLongMachine, kLongKind, "t"});
             ShowRecvForm();
             return Received(RecvForm, RecvForm->gbSender, kDesignedWidth);
         }},
        {"send",
         [&] {
             // Reports every peer as found under the long handle, so no listed peer is needed.
             auto lookup = [](const std::string&, const std::string&, std::string& handle) {
                 handle = kLongHandle;
                 return true;
             };
             auto* f = OpenSendForm(*me, lookup, std::string(), kLongMachine, kLongKind);
             return Opened{f, kDesignedWidth, {{f->laHandle, kLongHandle}, {f->laMachine, MachineLabel()}}, {}};
         }},
    };
    for (const auto& [name, open] : windows) {
        SCOPED_TRACE(name);
        const Opened o = open();
        ASSERT_NE(o.window, nullptr);
        // Elision depends on the label's real width, which is settled only once the window is on
        // screen and its pending layout events have run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(o.window));
        QCoreApplication::processEvents();
        EXPECT_EQ(o.window->width(), o.designedWidth);
        // The hint is checked as well as the actual width, because a layout that asks for more
        // room would make the window grow at a later resize.
        EXPECT_LE(o.window->minimumSizeHint().width(), o.designedWidth);
        EXPECT_LE(o.window->minimumSizeHint().height(), kDesignedHeight);
        for (const auto& [label, text] : o.labels) {
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_LE(label->width(), o.window->width());
            // The whole text stays with the label: elided on screen, in the tooltip and
            // on the clipboard by the context menu.
            EXPECT_EQ(label->text(), ToQString(text));
            auto* remote = qobject_cast<TRemoteTextLabel*>(label);
            ASSERT_NE(remote, nullptr);
            // U+2026 is the ellipsis that ends an elided text.
            EXPECT_TRUE(remote->ShownText().endsWith(QChar(0x2026)));
            EXPECT_LE(remote->fontMetrics().horizontalAdvance(remote->ShownText()), label->contentsRect().width());
            // Only the start is compared, since a long tooltip is wrapped and bounded. Twenty
            // bytes of the machine label are its double-byte bracket and 18 letters, so no
            // character is split.
            EXPECT_TRUE(remote->ToolTipText().startsWith(ToQString(text.substr(0, 20))));
            const QList<QAction*> actions = label->actions();
            ASSERT_EQ(actions.size(), 1);
            EXPECT_EQ(label->contextMenuPolicy(), Qt::ActionsContextMenu);
            actions[0]->trigger();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), ToQString(text));
        }
        if (o.message) {
            // Wrapped inside the area: no wider than its viewport, scrolled vertically.
            const QScrollArea* area = qobject_cast<QScrollArea*>(o.message->parentWidget()->parentWidget());
            // A scroll area puts its widget inside the viewport, so the area is the label's
            // grandparent.
            ASSERT_NE(area, nullptr);
            EXPECT_LE(o.message->width(), area->viewport()->width());
            EXPECT_EQ(o.message->text(), ToQString(kLongMessage));
            // A range above zero means that the wrapped text is taller than the area.
            EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        }
        // The openers that use at(0) rely on finding no window from an earlier case.
        CloseAllWindows();
    }
}

// The counterpart of the long texts: a label with enough room shows its text unchanged and offers
// no tooltip.
TEST_F(RemoteTextTest, ShortTextsShowWholeWithoutTooltip) {
    auto* f = ShowInputLineForm(*me, Sjis("サービス"), "SERVICE", "Tellwater2", "Hi", Sjis("氏名"), "L-1");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    for (QLabel* label : {f->gbControl->laHandle, f->gbControl->laMachine, f->plLine}) {
        SCOPED_TRACE(label->objectName().toStdString());
        auto* remote = qobject_cast<TRemoteTextLabel*>(label);
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(remote->ShownText(), label->text());
        EXPECT_TRUE(remote->ToolTipText().isEmpty());
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
}

TEST_F(RemoteTextTest, TheTooltipOfALongNameIsWrappedAndBounded) {
    auto* f = ShowInputLineForm(*me, kLongHandle, "SERVICE", "Tellwater2", "Hi", Sjis("氏名"), "L-1");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    auto* handle = qobject_cast<TRemoteTextLabel*>(f->gbControl->laHandle);
    ASSERT_NE(handle, nullptr);
    // Sending the help event directly shows the tooltip without a mouse or the hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), handle->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(handle, &help);
    const QString shown = QToolTip::text();
    EXPECT_EQ(shown, handle->ToolTipText());
    const QStringList lines = shown.split(QLatin1Char('\n'));
    EXPECT_GT(lines.size(), 1);
    // At 24 lines of up to 81 characters the tooltip holds at most 1944 characters, not counting
    // line breaks, of a name of 30000.
    EXPECT_LE(lines.size(), 24);
    for (const QString& line : lines) EXPECT_LE(line.size(), 81);
    // The tooltip is shared by the whole application, so it must not stay up for later tests.
    QToolTip::hideText();
}

class RemoteNameInMainWindowTest : public MainFormTest {};

TEST_F(RemoteNameInMainWindowTest, TrayMenuItemsAndBoxesShowALongNameCutShort) {
    TTellwaterNetwork& longName = AddEngine("LONG", "10.0.0.7", kLongHandle);
    // Brings the new peer into the main window before its menu is searched.
    form->FlushPeerList();
    QAction* item = nullptr;
    // The item is found by the bytes in its data, because its visible text is cut short.
    for (QAction* a : test::Child<QMenu>(form.get(), "miTaskSend")->actions())
        if (a->data().toByteArray().toStdString() == kLongHandle + "<LONG>") item = a;
    ASSERT_NE(item, nullptr) << "the item keeps the whole name";
    // For this peer that makes 64 + 1 + 6 = 71 characters.
    EXPECT_LE(item->text().size(), 72);  // at most 64 bytes of each name, "…" and "<LONG>"
    EXPECT_TRUE(item->text().startsWith(QStringLiteral("HHHH")));
    EXPECT_LE(test::Child<QMenu>(form.get(), "miTaskSend")->sizeHint().width(),
              QGuiApplication::primaryScreen()->size().width());

    // A box naming the peer: as the program shows it, not through the test's responder.
    const BoxResponder recorder = SetBoxResponder(nullptr);
    QSize shown;
    // Queued before the box opens, this runs inside the box's own loop. It must close the box, or
    // the MessageBox call below would not return.
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            shown = box->size();
            box->close();
        }
    });
    MessageBox(ToQString(kLongHandle) + U8(" の不在メッセージはありません。"), BoxIcon::Warning);
    // Puts the test's responder back, so later boxes are answered without being shown.
    SetBoxResponder(recorder);
    // A default QSize is invalid, so this fails if the timer found no box to measure.
    ASSERT_TRUE(shown.isValid());
    EXPECT_LE(shown.width(), QGuiApplication::primaryScreen()->size().width());
    EXPECT_LE(shown.height(), QGuiApplication::primaryScreen()->size().height());
    longName.Logout();
}

}  // namespace
}  // namespace tw::test
