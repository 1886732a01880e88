// The editors of the options dialog: absence kinds, direct addresses, the sound-file
// picker and test play, the memo's limit, and what each editor leaves usable.

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QToolButton>

#include "conversation/Conversation.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "tests/gui/InputMethodQuery.h"
#include "tests/gui/OptionFixture.h"

namespace tw::test {
namespace {

// A click as the window system delivers it, so a window that a modal box or dialog
// blocks does not get it.
void SystemClick(QWidget* target) {
    // The click goes to the native window, so the position is mapped into the top-level widget's
    // coordinates. windowHandle() is null until that window has been created, so the target has to
    // be showing before this is called.
    QWidget* top = target->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      target->mapTo(top, target->rect().center()));
}

// A window of the program that is neither the options dialog nor its editor.
struct OtherWindow {
    // The button has no parent, which makes it a top-level window of its own, and showing it here
    // gives SystemClick a native window to aim at. The connected lambda holds this, so the object
    // has to stay where it was built.
    OtherWindow() {
        button.setText(QStringLiteral("other"));
        button.show();
        QObject::connect(&button, &QPushButton::clicked, [this] { ++clicks; });
    }
    // Compares the counter before and after one click, so it can be asked repeatedly in a test. A
    // click swallowed by a modal window leaves the counter alone and gives false.
    bool Usable() {
        const int before = clicks;
        SystemClick(&button);
        return clicks == before + 1;
    }
    QPushButton button;
    int clicks = 0;
};

// Fixture with three known absence kinds and an open options dialog. The dialog edits its own
// working copy, WorkingAbsence(), while the shared AbsenceMessages changes only on Apply. Tests
// that change the shared table afterwards therefore delete the dialog and open it again.
class OptionEditorTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        AbsenceMessages = TAbsenceMessage{};
        const char* titles[] = {"会議", "外出", "休暇"};
        // Message i carries its index, so a test can tell whether a message moved along with its
        // title: 外出 starts in slot 1 with メッセージ1 and must still have that text after a rename or a
        // shift.
        for (int i = 0; i < 3; ++i)
            AbsenceMessages[static_cast<size_t>(i)] = {Sjis(titles[i]), Sjis("メッセージ") + std::to_string(i)};
        // The table has to be filled before this, since the dialog's list of kinds comes from it.
        // A failed ASSERT in SetUp keeps the test body from running with a null dialog.
        dialog = Open();
        ASSERT_NE(dialog, nullptr);
    }
    QStringList Kinds() const {
        QStringList out;
        for (int i = 0; i < test::Child<QComboBox>(dialog, "cbAbsence")->count(); ++i)
            out << test::Child<QComboBox>(dialog, "cbAbsence")->itemText(i);
        return out;
    }
    QStringList Addresses() const {
        QStringList out;
        for (int i = 0; i < test::Child<QListWidget>(dialog, "lbNetworkList")->count(); ++i)
            out << test::Child<QListWidget>(dialog, "lbNetworkList")->item(i)->text();
        return out;
    }
    // Opens the address editor, enters each text in turn, and returns the boxes shown.
    QStringList AddAddress(const QStringList& texts) {
        // Dropping earlier boxes makes the returned texts belong to this call alone. WithEditor
        // must be set up before the click, because the click does not return until the editor has
        // closed.
        boxes.boxes.clear();
        WithEditor([texts](TOptionEditorForm* e) {
            for (const QString& t : texts) {
                Enter(e, t);
                // An editor still visible has refused the text. The focus must then be back in the
                // edit so the user can correct it at once; an accepted text closes the editor and
                // skips the check.
                if (e->isVisible()) {
                    EXPECT_EQ(e->focusWidget(), EditOf(e)) << t.toStdString();
                }
            }
        });
        test::Child<QPushButton>(dialog, "btNetworkAdd")->click();
        return boxes.Texts();
    }
    // Has to be assigned again after every delete, because Kinds(), Addresses() and AddAddress()
    // all go through it.
    TOptionForm* dialog = nullptr;
};

TEST_F(OptionEditorTest, AddingAKindRefusesEmptyAndTakenNamesAndSelectsTheNewKind) {
    const QString empty = U8("追加する種類名を入力してください。");
    const QString taken = U8("指定された種類名は既に存在しています。");
    // This callback runs while the click on btAbsenceAdd further down is still in progress, so its
    // checks see the dialog as it is with the editor open.
    WithEditor([&](TOptionEditorForm* e) {
        EXPECT_EQ(e->windowTitle(), U8("Tellwater 2 -オプション 不在種類名追加-"));
        EXPECT_EQ(test::Child<QLabel>(e, "laPrompt")->text(), U8("追加する不在の種類名を入力してください。"));
        EXPECT_EQ(EditOf(e)->objectName(), QStringLiteral("edAbsenceAdd"));
        EXPECT_FALSE(dialog->isEnabled());
        EXPECT_FALSE(e->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_FALSE(e->windowFlags() & Qt::WindowStaysOnTopHint);
        // Two blanks count as empty, and 外出 is already in slot 1. The refusals therefore give
        // empty, empty and taken, in that order, with the editor staying open each time.
        for (const QString& t : {QString(), U8("  "), U8("外出")}) {
            Enter(e, t);
            EXPECT_TRUE(e->isVisible()) << t.toStdString();
            EXPECT_EQ(e->focusWidget(), EditOf(e));
        }
        EXPECT_EQ(boxes.Texts(), QStringList({empty, empty, taken}));
        EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
        EXPECT_EQ(Kinds().size(), 3) << "nothing changes before the editor is accepted";
        EditOf(e)->setText(U8("Lunch"));
        test::Child<QPushButton>(e, "btOk")->click();
        EXPECT_FALSE(e->isVisible());
    });
    test::Child<QPushButton>(dialog, "btAbsenceAdd")->click();
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_EQ(dialog->OpenEditor(), nullptr);
    EXPECT_EQ(Kinds(), QStringList({U8("会議"), U8("外出"), U8("休暇"), U8("Lunch")}));
    EXPECT_EQ(test::Child<QComboBox>(dialog, "cbAbsence")->currentIndex(), 3);
    EXPECT_TRUE(test::Child<QPlainTextEdit>(dialog, "mmAbsenceMessage")->isEnabled());
    EXPECT_EQ(test::Child<QPlainTextEdit>(dialog, "mmAbsenceMessage")->toPlainText(), QString());
    EXPECT_TRUE(test::Child<QPushButton>(dialog, "btUpdate")->isEnabled());
    // Slots 0 to 2 are occupied, so the new kind lands in slot 3 of the working copy, the same
    // index the combo box has just selected.
    EXPECT_EQ(dialog->WorkingAbsence()[3].Title, "Lunch");
    EXPECT_TRUE(AbsenceMessages[3].Title.empty()) << "the shared table waits for Apply";

    // Another letter case is another kind; Cancel adds nothing.
    WithEditor([](TOptionEditorForm* e) { Enter(e, U8("LUNCH")); });
    test::Child<QPushButton>(dialog, "btAbsenceAdd")->click();
    WithEditor([](TOptionEditorForm* e) {
        EditOf(e)->setText(U8("取消"));
        test::Child<QPushButton>(e, "btCancel")->click();
    });
    test::Child<QPushButton>(dialog, "btAbsenceAdd")->click();
    // Three kinds from SetUp plus Lunch and LUNCH make five; the cancelled 取消 would have been the
    // sixth.
    EXPECT_EQ(Kinds().size(), 5);
    EXPECT_EQ(Kinds().last(), U8("LUNCH"));
}

TEST_F(OptionEditorTest, RenamingAcceptsTheOwnNameAndRefusesAnothersAndIsModal) {
    OtherWindow other;
    test::Child<QComboBox>(dialog, "cbAbsence")->setCurrentIndex(1);
    // Starts as the opposite of what is expected, so the test also fails if the callback never
    // runs.
    bool othersUsable = true;
    WithEditor([&](TOptionEditorForm* e) {
        EXPECT_EQ(e->windowTitle(), U8("Tellwater 2 -オプション 不在種類名変更-"));
        EXPECT_EQ(EditOf(e)->text(), U8("外出"));
        othersUsable = other.Usable();
        Enter(e, U8("会議"));
        // Comparing the whole list shows that exactly one box has appeared so far, which means
        // opening the editor and trying the other window raised none.
        EXPECT_EQ(boxes.Texts(), QStringList{U8("指定された種類名は既に存在しています。")});
        Enter(e, QString());
        EXPECT_EQ(boxes.Texts().last(), U8("新しい種類名を入力してください。"));
        Enter(e, U8("外出"));
        EXPECT_FALSE(e->isVisible()) << "the unchanged name passes";
    });
    test::Child<QPushButton>(dialog, "btAbsenceRename")->click();
    EXPECT_FALSE(othersUsable) << "the rename dialog is modal";
    EXPECT_EQ(Kinds(), QStringList({U8("会議"), U8("外出"), U8("休暇")}));

    WithEditor([](TOptionEditorForm* e) { Enter(e, U8("出張")); });
    test::Child<QPushButton>(dialog, "btAbsenceRename")->click();
    EXPECT_EQ(Kinds(), QStringList({U8("会議"), U8("出張"), U8("休暇")}));
    EXPECT_EQ(test::Child<QComboBox>(dialog, "cbAbsence")->currentIndex(), 1);
    // Only the title may change: slot 1 keeps its index, its selection and the message it had as
    // 外出.
    EXPECT_EQ(test::Child<QPlainTextEdit>(dialog, "mmAbsenceMessage")->toPlainText(), U8("メッセージ1"));
    EXPECT_EQ(dialog->WorkingAbsence()[1].Title, Sjis("出張"));
}

TEST_F(OptionEditorTest, TheAddDialogLeavesTheRestOfTheProgramUsableAndShowOptionFormRaisesIt) {
    OtherWindow other;
    // Each flag starts at the value that would fail, so a callback that never ran cannot pass for
    // success.
    bool othersUsable = false, dialogEnabled = true, sameDialog = false;
    QWidget* editorSeen = nullptr;
    WithEditor([&](TOptionEditorForm* e) {
        othersUsable = other.Usable();
        dialogEnabled = dialog->isEnabled();
        editorSeen = e;
        // The menu item is triggered while the editor is open. It must lead back to the existing
        // dialog, so OptionForm stays the same and only one TOptionForm window is open.
        test::Child<QAction>(form.get(), "miOptionOption")->trigger();  // the menu item again
        sameDialog = OptionForm == dialog && OpenWindows<TOptionForm>().size() == 1;
        dialog->close();  // an editor's loop runs on it: it stays
        EXPECT_TRUE(dialog->isVisible());
        test::Child<QPushButton>(e, "btCancel")->click();
    });
    test::Child<QPushButton>(dialog, "btAbsenceAdd")->click();
    EXPECT_TRUE(othersUsable);
    EXPECT_FALSE(dialogEnabled);
    EXPECT_TRUE(sameDialog);
    EXPECT_NE(editorSeen, nullptr);
    EXPECT_TRUE(dialog->isEnabled());
}

TEST_F(OptionEditorTest, DeletingKindZeroMovesTheOthersDownAfterAWindowModalQuestion) {
    test::Child<QComboBox>(dialog, "cbAbsence")->setCurrentIndex(0);
    // The first answer is No, which must leave all three kinds in place. The box is inspected here
    // because it is the only one recorded so far.
    boxes.answers = {BoxResult::No};
    test::Child<QPushButton>(dialog, "btAbsenceDelete")->click();
    EXPECT_EQ(Kinds().size(), 3);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, U8("会議 を削除してもよろしいですか？"));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Question);
    EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(boxes.boxes[0].modality, BoxModality::Window);
    EXPECT_EQ(boxes.boxes[0].window, dialog);

    boxes.answers = {BoxResult::Yes};
    test::Child<QPushButton>(dialog, "btAbsenceDelete")->click();
    EXPECT_EQ(Kinds(), QStringList({U8("外出"), U8("休暇")}));
    // The slots 会議, 外出, 休暇 become 外出, 休暇, empty, with messages 1 and 2 moving along with their
    // titles. Slot 2 must be cleared as well, or 休暇 would be there twice.
    const TAbsenceMessage& w = dialog->WorkingAbsence();
    EXPECT_EQ(w[0].Title, Sjis("外出"));
    EXPECT_EQ(w[0].Message, Sjis("メッセージ1"));
    EXPECT_EQ(w[1].Message, Sjis("メッセージ2"));
    EXPECT_TRUE(w[2].Title.empty() && w[2].Message.empty());
    // Nothing is selected after a deletion, so the memo is disabled and shows a prompt in place of
    // a message, and there is no kind left for the delete button to act on.
    EXPECT_EQ(test::Child<QComboBox>(dialog, "cbAbsence")->currentIndex(), -1);
    EXPECT_FALSE(test::Child<QPlainTextEdit>(dialog, "mmAbsenceMessage")->isEnabled());
    EXPECT_FALSE(test::Child<QPushButton>(dialog, "btAbsenceDelete")->isEnabled());
    EXPECT_EQ(test::Child<QPlainTextEdit>(dialog, "mmAbsenceMessage")->toPlainText(),
              U8("不在の種類を選択してください。"));
}

TEST_F(OptionEditorTest, TheRealConfirmationBlocksOnlyTheOptionsDialog) {
    SetBoxResponder(nullptr);  // a real box this time
    OtherWindow other;
    // The check box must be on the visible page, because SystemClick aims at a place in the window
    // and not at the widget itself.
    test::Child<QTabWidget>(dialog, "pcOption")->setCurrentWidget(test::Child<QWidget>(dialog, "tsNetwork"));
    // These two checks are the baseline: clicks reach both windows while no box is open. Without
    // them, a click that missed its target would later look like a blocked one.
    ASSERT_TRUE(other.Usable());
    SystemClick(test::Child<QCheckBox>(dialog, "cbNetworkPort"));
    ASSERT_TRUE(test::Child<QCheckBox>(dialog, "cbNetworkPort")->isChecked())
        << "a click reaches the dialog while no box is open";
    test::Child<QListWidget>(dialog, "lbNetworkList")->addItem(U8("10.0.0.7"));
    test::Child<QListWidget>(dialog, "lbNetworkList")->item(0)->setSelected(true);
    bool othersUsable = false, dialogBlocked = false;
    QString text;
    Qt::WindowModality modality = Qt::NonModal;
    // Queued before the click that opens the box, because that click does not return while the box
    // is up. The timer fires inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no box";
            return;
        }
        text = box->text();
        modality = box->windowModality();
        othersUsable = other.Usable();
        // The tick is read just before the click. If it is unchanged afterwards, the box kept the
        // click away from the options dialog.
        const bool ticked = test::Child<QCheckBox>(dialog, "cbNetworkPort")->isChecked();
        SystemClick(test::Child<QCheckBox>(dialog, "cbNetworkPort"));
        dialogBlocked = test::Child<QCheckBox>(dialog, "cbNetworkPort")->isChecked() == ticked;
        // Answering the box ends its loop; until then the click on btNetworkDelete cannot return.
        box->button(QMessageBox::Yes)->click();
    });
    test::Child<QPushButton>(dialog, "btNetworkDelete")->click();
    EXPECT_EQ(text, U8("選択されているIPアドレスを削除します。よろしいですか？"));
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_TRUE(othersUsable) << "the main window and the others stay usable";
    EXPECT_TRUE(dialogBlocked);
    EXPECT_EQ(test::Child<QListWidget>(dialog, "lbNetworkList")->count(), 0);
}

TEST_F(OptionEditorTest, AddressesAreStoredNormalisedAndRefusedWhenEmptyMalformedOrThere) {
    // A leading zero means octal and a short form fills the middle with zeros: 010 is 8 and the
    // final 1 is the last byte, which gives 8.0.0.1.
    EXPECT_EQ(AddAddress({U8("010.1")}), QStringList());
    EXPECT_EQ(Addresses(), QStringList{U8("8.0.0.1")});
    EXPECT_TRUE(test::Child<QPushButton>(dialog, "btUpdate")->isEnabled());
    const QString empty = U8("追加するIPアドレスを入力してください。");
    const QString malformed = U8("IPアドレスの入力形式が正しくありません。");
    const QString there = U8("指定されたIPアドレスは既に存在しています。");
    EXPECT_EQ(AddAddress({QString(), U8("255.255.255.255"), U8("1.2.3.256"), U8(" 1.2.3.4"), U8("0x8.0.0.01"),
                          U8("10.0.0.7")}),
              QStringList({empty, malformed, malformed, malformed, there}));
    EXPECT_EQ(Addresses(), QStringList({U8("8.0.0.1"), U8("10.0.0.7")}));

    WithEditor([](TOptionEditorForm* e) {
        // Fifteen characters are just enough for the longest dotted form, four groups of three
        // digits and three dots.
        EXPECT_EQ(EditOf(e)->maxLength(), 15);
        EXPECT_EQ(InputMethodAnswers(EditOf(e)), Composes(false)) << "no input method composes an address";
        // Hexadecimal parts are accepted too: 0x0a is 10, so the edit and the list both end up
        // with 10.0.0.9.
        EditOf(e)->setText(U8("0x0a.0.0.9"));
        test::Child<QPushButton>(e, "btOk")->click();
        EXPECT_EQ(EditOf(e)->text(), U8("10.0.0.9")) << "the edit shows the normal form";
    });
    test::Child<QPushButton>(dialog, "btNetworkAdd")->click();
    EXPECT_EQ(Addresses().last(), U8("10.0.0.9"));

    dialog->btUpdateClick();
    // Apply hands the list over as a single string, in list order, with &| between the addresses
    // and none after the last.
    EXPECT_EQ(form->TWN.BroadcastIP(), "8.0.0.1&|10.0.0.7&|10.0.0.9");
}

TEST_F(OptionEditorTest, DeletingSelectedAddressesRemovesExactlyThoseAfterYes) {
    for (const char* a : {"10.0.0.5", "10.0.0.6", "10.0.0.7", "10.0.0.8", "10.0.0.9"})
        test::Child<QListWidget>(dialog, "lbNetworkList")->addItem(U8(a));
    for (int i : {0, 2, 4}) test::Child<QListWidget>(dialog, "lbNetworkList")->item(i)->setSelected(true);
    EXPECT_TRUE(test::Child<QPushButton>(dialog, "btNetworkDelete")->isEnabled());
    // Applying first turns btUpdate off, so its state after No shows that nothing was marked as
    // changed, and its state after Yes shows that the deletion was.
    dialog->btUpdateClick();
    boxes.answers = {BoxResult::No};
    test::Child<QPushButton>(dialog, "btNetworkDelete")->click();
    EXPECT_EQ(Addresses().size(), 5);
    EXPECT_FALSE(test::Child<QPushButton>(dialog, "btUpdate")->isEnabled());
    boxes.answers = {BoxResult::Yes};
    test::Child<QPushButton>(dialog, "btNetworkDelete")->click();
    EXPECT_EQ(Addresses(), QStringList({U8("10.0.0.6"), U8("10.0.0.8")}));
    EXPECT_FALSE(test::Child<QPushButton>(dialog, "btNetworkDelete")->isEnabled());
    EXPECT_TRUE(test::Child<QPushButton>(dialog, "btUpdate")->isEnabled());
    EXPECT_EQ(boxes.boxes.back().modality, BoxModality::Window);
}

TEST_F(OptionEditorTest, ListsStopWhereTheSettingsFileCouldNotGiveThemBack) {
    // Fills every slot after the three from SetUp, because the first empty title would end the
    // list early.
    for (int i = 3; i < kAbsenceKinds; ++i) AbsenceMessages[static_cast<size_t>(i)].Title = "K" + std::to_string(i);
    delete dialog;
    dialog = Open();
    EXPECT_EQ(test::Child<QComboBox>(dialog, "cbAbsence")->count(), 100);
    EXPECT_FALSE(test::Child<QPushButton>(dialog, "btAbsenceAdd")->isEnabled()) << "no 101st kind";
    // The items go straight into the list widget, past the editor and its checks, so the buttons
    // do not yet know that the limit is reached.
    for (int i = 0; i < kMaxDirectAddresses; ++i)
        test::Child<QListWidget>(dialog, "lbNetworkList")->addItem(QStringLiteral("10.1.%1.255").arg(i));
    // A selection brings the buttons up to date with the list.
    test::Child<QListWidget>(dialog, "lbNetworkList")->setCurrentRow(kMaxDirectAddresses - 1);
    EXPECT_FALSE(test::Child<QPushButton>(dialog, "btNetworkAdd")->isEnabled());
    dialog->btUpdateClick();
    EXPECT_LE(form->TWN.BroadcastIP().size(), 1023u);
    // Reading the value back from the file shows that the full list survives storage; a string cut
    // on the way would differ from the one in memory.
    EXPECT_EQ(IniFile(IniPath()).ReadString("Option", "NetworkBroadcast", ""), form->TWN.BroadcastIP());
}

TEST_F(OptionEditorTest, KindsAfterTheFirstEmptyTitleAreKeptAndAKindAddedIntoTheGapStartsEmpty) {
    // Slot 3 has no title, so the list ends there and slots 4 and 5 are hidden from the user. Its
    // leftover message must not turn up in a kind added later.
    AbsenceMessages[3] = {"", "stale"};
    AbsenceMessages[4] = {Sjis("手入力"), "after the gap"};
    AbsenceMessages[5] = {"Late", "too"};
    delete dialog;
    dialog = Open();
    EXPECT_EQ(Kinds(), QStringList({U8("会議"), U8("外出"), U8("休暇")}));
    // The change has nothing to do with absence kinds, yet applying it must still write the hidden
    // ones to the file and leave them in the shared table.
    test::Child<QLineEdit>(dialog, "edHandleName")->setText(QStringLiteral("Taro"));
    dialog->btUpdateClick();
    IniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("Option", "Absence-Title4", ""), Sjis("手入力"));
    EXPECT_EQ(ini.ReadString("Option", "Absence-Message5", ""), "too");
    EXPECT_EQ(AbsenceMessages[4].Message, "after the gap");

    // A name kept after the gap is taken; a new kind fills the gap with an empty message,
    // and the kept kinds join the list behind it.
    WithEditor([&](TOptionEditorForm* e) {
        // Late sits in hidden slot 5, so the duplicate check has to look beyond what the combo box
        // lists.
        Enter(e, QStringLiteral("Late"));
        EXPECT_TRUE(e->isVisible());
        Enter(e, QStringLiteral("Lunch"));
    });
    test::Child<QPushButton>(dialog, "btAbsenceAdd")->click();
    EXPECT_EQ(boxes.Texts(), QStringList{U8("指定された種類名は既に存在しています。")});
    EXPECT_EQ(Kinds(), QStringList({U8("会議"), U8("外出"), U8("休暇"), U8("Lunch"), U8("手入力"), U8("Late")}));
    EXPECT_EQ(test::Child<QPlainTextEdit>(dialog, "mmAbsenceMessage")->toPlainText(), QString());
    dialog->btUpdateClick();
    // The default x differs from the expected result, so an empty string here means that an empty
    // message was really stored, replacing the leftover one.
    EXPECT_EQ(IniFile(IniPath()).ReadString("Option", "Absence-Message3", "x"), "");
    EXPECT_EQ(AbsenceMessages[3].Title, "Lunch");
    EXPECT_EQ(AbsenceMessages[5].Title, "Late");

    // Deleting a listed kind moves up only the listed ones.
    AbsenceMessages[6] = {};
    // Slot 6 is the new gap and slot 7 lies behind it. Deleting slot 0 moves Late from 5 to 4 and
    // empties slot 5, while Far must stay in 7.
    AbsenceMessages[7] = {"Far", "away"};
    delete dialog;
    dialog = Open();
    test::Child<QComboBox>(dialog, "cbAbsence")->setCurrentIndex(0);
    boxes.answers.push_back(BoxResult::Yes);
    test::Child<QPushButton>(dialog, "btAbsenceDelete")->click();
    dialog->btUpdateClick();
    EXPECT_EQ(AbsenceMessages[4].Title, "Late");
    EXPECT_TRUE(AbsenceMessages[5].Title.empty());
    EXPECT_EQ(AbsenceMessages[7].Title, "Far");
}

TEST_F(OptionEditorTest, EditorsAndThePickerAreTopmostExactlyWhenTheSettingIsOn) {
    for (const bool topMost : {false, true}) {
        // The dialog is opened anew for each value, after the setting has been changed.
        delete dialog;
        Options.CustomizeShowTopMost = topMost;
        dialog = Open();
        bool editorTop = !topMost;
        WithEditor([&](TOptionEditorForm* e) { editorTop = bool(e->windowFlags() & Qt::WindowStaysOnTopHint); });
        test::Child<QPushButton>(dialog, "btAbsenceAdd")->click();
        EXPECT_EQ(editorTop, topMost);

        test::Child<QRadioButton>(dialog, "rbCustomizeSoundWave")->setChecked(true);
        bool pickerTop = !topMost, open = false;
        // A non-null marker that is never dereferenced. With the setting off the expected handle
        // is null, so the marker shows up if the timer did not run; with it on, the check of open
        // covers that case.
        QWidget* handle = reinterpret_cast<QWidget*>(1);
        QTimer::singleShot(0, [&] {
            TQuillOpenDialog* picker = dialog->QuillOpenDialog();
            open = picker->DialogOpen();
            pickerTop = bool(picker->windowFlags() & Qt::WindowStaysOnTopHint);
            handle = picker->DialogHandle();
            // Closes the picker so that the click on the search button can return. The checks
            // after it then see the picker's open state and handle reset.
            picker->reject();
        });
        test::Child<QToolButton>(dialog, "sbCustomizeSoundSearch1")->click();
        EXPECT_TRUE(open);
        EXPECT_EQ(pickerTop, topMost);
        EXPECT_EQ(handle != nullptr, topMost);
        EXPECT_FALSE(dialog->QuillOpenDialog()->DialogOpen());
        EXPECT_EQ(dialog->QuillOpenDialog()->DialogHandle(), nullptr);
    }
}

TEST_F(OptionEditorTest, ThePickerTakesAWaveFileAndTheIconOnlyBringsItForwardWhileItIsOpen) {
    const QString folder = QString::fromStdString(ProgramPath) + QStringLiteral("sounds");
    QDir().mkpath(folder);
    const QString wave = folder + QStringLiteral("/着信.WAV");
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(wave).open(QIODevice::WriteOnly);
    InjectMessage(Sjis("待っています"), "000000000001");
    QCoreApplication::sendPostedEvents();  // the turn ends: the arrival is announced
    ASSERT_TRUE(test::Child<QAction>(form.get(), "miMessageRecv")->isEnabled());
    test::Child<QRadioButton>(dialog, "rbCustomizeSoundWave")->setChecked(true);
    test::Child<QLineEdit>(dialog, "edCustomizeSoundFile2")->setText(folder);
    // Applied before the picker opens, so that btUpdate being enabled afterwards is due to the
    // chosen file alone.
    dialog->btUpdateClick();

    QString title, directory, filters;
    // Both start as true, the failing value, in case the timer callback never runs.
    bool recvOpened = true, menuShown = true;
    QTimer::singleShot(0, [&] {
        TQuillOpenDialog* picker = dialog->QuillOpenDialog();
        title = picker->windowTitle();
        directory = picker->directory().absolutePath();
        filters = picker->nameFilters().join(u'|');
        // A message is waiting, so each of these would normally have a visible effect. With the
        // picker open, neither the receive window nor the tray menu may appear.
        form->Tray().TrayCallback(TrayMouse::LeftDown);  // would open the waiting message
        form->HotKey(kHotKeyRecv);
        form->Tray().TrayCallback(TrayMouse::DoubleClick);
        form->Tray().TrayCallback(TrayMouse::RightDown);
        recvOpened = RecvForm != nullptr;
        menuShown = test::Child<QMenu>(form.get(), "pmTaskMenu")->isVisible();
        picker->selectFile(wave);
        // QFileDialog makes accept() protected, while QDialog has it public. The call is virtual,
        // so the picker's own handling of the selected file still runs.
        static_cast<QDialog*>(picker)->accept();
    });
    test::Child<QToolButton>(dialog, "sbCustomizeSoundSearch2")->click();
    EXPECT_EQ(title, U8("Tellwater 2 -サウンドファイル選択-"));
    EXPECT_EQ(directory, folder);
    EXPECT_EQ(filters, U8("WAVEファイル(*.WAV)"));
    EXPECT_FALSE(recvOpened);
    EXPECT_FALSE(menuShown);
    EXPECT_EQ(test::Child<QLineEdit>(dialog, "edCustomizeSoundFile2")->text(), wave);
    EXPECT_EQ(dialog->focusWidget(), test::Child<QLineEdit>(dialog, "edCustomizeSoundFile2"));
    EXPECT_TRUE(test::Child<QPushButton>(dialog, "btUpdate")->isEnabled());

    // Once it is closed the icon does its usual work again.
    form->Tray().TrayCallback(TrayMouse::LeftDown);
    EXPECT_NE(RecvForm, nullptr);

    // Test play takes the edit as it stands, through the sound layer.
    dialog->btUpdateClick();
    sounds.clear();
    // One path is applied and another is then only typed. Hearing just the second shows that test
    // play reads the edit and not the saved setting; the path reaches the sound layer in
    // Shift-JIS.
    test::Child<QLineEdit>(dialog, "edCustomizeSoundFile3")->setText(U8("/まだ/適用前.wav"));
    dialog->btUpdateClick();
    test::Child<QLineEdit>(dialog, "edCustomizeSoundFile3")->setText(U8("/まだ/未適用.wav"));
    test::Child<QToolButton>(dialog, "sbCustomizeSoundPlay3")->click();
    EXPECT_EQ(sounds, std::vector<std::string>{Sjis("/まだ/未適用.wav")});
}

TEST_F(OptionEditorTest, TheMemoKeepsWhatTheSettingsFileGivesBack) {
    test::Child<QComboBox>(dialog, "cbAbsence")->setCurrentIndex(0);
    QPlainTextEdit* memo = test::Child<QPlainTextEdit>(dialog, "mmAbsenceMessage");
    // 1020 bytes of single-byte text and one line break (2 bytes once stored): 1022.
    memo->setPlainText(QString(500, QLatin1Char('a')) + QStringLiteral("\n") + QString(520, QLatin1Char('b')));
    memo->moveCursor(QTextCursor::End);
    TypeText(memo, U8("あ"));  // two bytes: would make 1024
    EXPECT_EQ(memo->toPlainText().size(), 1021) << "refused whole, not half a character";
    TypeText(memo, U8("c"));
    EXPECT_EQ(memo->toPlainText().right(2), U8("bc"));
    TypeText(memo, U8("d"));
    EXPECT_EQ(memo->toPlainText().right(2), U8("bc"));

    // A paste in the middle is cut where the limit is reached; the rest stays.
    memo->setPlainText(U8("前") + QString(1000, QLatin1Char('x')) + U8("後"));
    QTextCursor at = memo->textCursor();
    at.setPosition(1);
    memo->setTextCursor(at);
    memo->insertPlainText(U8("日本語のテキストをたくさん貼り付ける"));
    // Copied before Apply, so the value read back from the file is compared with what the memo had
    // produced.
    const std::string stored = dialog->WorkingAbsence()[0].Message;
    EXPECT_LE(stored.size(), 1023u);
    EXPECT_GE(stored.size(), 1022u);
    EXPECT_EQ(memo->toPlainText().left(4), U8("前日本語"));
    EXPECT_TRUE(memo->toPlainText().endsWith(U8("x後")));

    dialog->btUpdateClick();
    TAbsenceMessage back;
    TOptions options;
    TSoundFiles files;
    ReadOptions(IniFile(IniPath()), "ME", options, files, back);
    EXPECT_EQ(back[0].Message, stored) << "what the user typed is what comes back";
}

}  // namespace
}  // namespace tw::test
