// The options dialog: opening it, its checks, what Apply puts into effect and writes,
// and what Cancel, the close box and OK do.

#include <gtest/gtest.h>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QWindow>

#include "core/AtomicFile.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "options/OptionBinding.h"
#include "shell/EventUnit.h"
#include "tests/gui/OptionFixture.h"
#include "tests/support/OptionKeyNames.h"
#include "ui/Widgets.h"

namespace tw::test {
namespace {

// Takes the place of the desktop's browser for the help page.
class HelpRecorder : public QObject {
    Q_OBJECT
public:
    // From here on QDesktopServices hands file URLs to Open. Qt finds that slot by its name, so
    // the class needs Q_OBJECT and the slot must keep the spelling given here.
    HelpRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // The handler is registered for the whole process and would outlast the object, so it is taken
    // away again with it.
    ~HelpRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // The URLs in the order they were asked for; tests read the topic from the fragment.
    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened << url; }
};

// Counts the hide and activation events a window receives.
class WindowEvents : public QObject {
public:
    // Watches from the moment of construction, so the window should have settled first; events
    // from its opening would otherwise be counted too.
    explicit WindowEvents(QWidget* w) { w->installEventFilter(this); }
    int hides = 0, activations = 0;

protected:
    // Returning false lets the event go on to the window, so watching does not alter what is being
    // tested.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide) ++hides;
        if (e->type() == QEvent::WindowActivate) ++activations;
        return false;
    }
};

// Opens the dialog, compares its first state with the shared settings, then asks for it a second
// time through the tray menu. The second request must give back the same window, with an edit not
// yet applied still in it.
TEST_F(OptionTest, OpensFromBothMenusFilledFromTheStateWithApplyDisabledAndIsRaisedTheSecondTime) {
    ASSERT_TRUE(test::Child<QAction>(form.get(), "miOptionOption")->isEnabled());
    ASSERT_TRUE(test::Child<QAction>(form.get(), "miTaskOption")->isEnabled());
    TOptionForm* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), U8("Tellwater 2 -オプション-"));
    EXPECT_EQ(test::Child<THeaderStrip>(dialog, "pnHeader")->text(), U8("　オプション"));
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
    // Equal minimum and maximum sizes are what make the dialog's size fixed; the buttons ruled out
    // above would have no use.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Centred on the primary screen by the widget's own size, with integer division, so an odd
    // remainder rounds down in the same way on both sides.
    EXPECT_EQ(dialog->pos(),
              QPoint((screen.width() - dialog->width()) / 2, (screen.height() - dialog->height()) / 2));

    QStringList tabs;
    for (int i = 0; i < test::Child<QTabWidget>(dialog, "pcOption")->count(); ++i)
        tabs << test::Child<QTabWidget>(dialog, "pcOption")->tabText(i);
    EXPECT_EQ(tabs, QStringList({U8("プロファイル"), U8("不在"), U8("イベント"), U8("カスタマイズ"), U8("効果"),
                                 U8("ネットワーク")}));
    EXPECT_EQ(test::Child<QTabWidget>(dialog, "pcOption")->currentWidget(),
              test::Child<QWidget>(dialog, "tsProfile"));
    EXPECT_EQ(test::Child<QLineEdit>(dialog, "edHandleName")->text(), U8("ME"));
    EXPECT_EQ(test::Child<QLineEdit>(dialog, "edMachineName")->text(), U8("ME"));
    EXPECT_EQ(test::Child<QLineEdit>(dialog, "edIPAddress")->text(), U8("10.0.0.1"));
    EXPECT_TRUE(test::Child<QLineEdit>(dialog, "edMachineName")->isReadOnly());
    EXPECT_FALSE(test::Child<QPushButton>(dialog, "btUpdate")->isEnabled());
    // With no absence kind there is nothing to edit: the memo is disabled and holds a hint in
    // place of a message.
    EXPECT_FALSE(test::Child<QPlainTextEdit>(dialog, "mmAbsenceMessage")->isEnabled());
    EXPECT_EQ(test::Child<QPlainTextEdit>(dialog, "mmAbsenceMessage")->toPlainText(),
              U8("不在の種類を選択してください。"));
    EXPECT_FALSE(test::Child<QPushButton>(dialog, "btAbsenceRename")->isEnabled());
    EXPECT_FALSE(test::Child<QPushButton>(dialog, "btNetworkDelete")->isEnabled());
    // These controls belong to switches that are off by default. The next test turns the switches
    // on and expects the controls to follow.
    EXPECT_FALSE(test::Child<QLineEdit>(dialog, "edEventAutoCloseTime")->isEnabled());
    EXPECT_FALSE(test::Child<QLabel>(dialog, "laEventAutoCloseTime")->isEnabled());
    EXPECT_FALSE(test::Child<QLineEdit>(dialog, "edNetworkPortNo")->isEnabled());
    EXPECT_FALSE(test::Child<QCheckBox>(dialog, "cbCustomizeTaskBar")->isEnabled());
    EXPECT_FALSE(test::Child<QLineEdit>(dialog, "edCustomizeSoundFile1")->isEnabled());
    // The lengths limit typing to 999 and to five digits. Five digits still admit 99999, so the
    // range of the port has to be checked again at Apply.
    EXPECT_EQ(test::Child<QLineEdit>(dialog, "edEventAutoCloseTime")->maxLength(), 3);
    EXPECT_EQ(test::Child<QLineEdit>(dialog, "edNetworkPortNo")->maxLength(), 5);
    EXPECT_EQ(test::Child<QComboBox>(dialog, "cbAnimationMouse")->currentIndex(), 1);
    ASSERT_EQ(dialog->OptionIcons().size(), 8u);
    for (const QPixmap& icon : dialog->OptionIcons()) EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_FALSE(dialog->OptionIcons()[0].mask().isNull()) << "purple is transparent";

    test::Child<QLineEdit>(dialog, "edHandleName")->setText(U8("編集中"));
    test::Child<QAction>(form.get(), "miTaskOption")->trigger();
    EXPECT_EQ(OptionForm, dialog);
    EXPECT_EQ(OpenWindows<TOptionForm>().size(), 1u);
    EXPECT_EQ(test::Child<QLineEdit>(dialog, "edHandleName")->text(), U8("編集中")) << "unapplied edits stay";
}

// First turns each switch and looks at the controls that hang on it, then tries one change per
// kind of control. Clicks are used for the switches, so the same signals run as for a user.
TEST_F(OptionTest, EnablingRulesFollowTheirSwitchesAndEveryChangeEnablesApply) {
    TOptionForm* d = Open();
    test::Child<QCheckBox>(d, "cbCustomizeTaskTray")->click();
    EXPECT_TRUE(test::Child<QCheckBox>(d, "cbCustomizeTaskBar")->isEnabled());
    EXPECT_TRUE(test::Child<QPushButton>(d, "btUpdate")->isEnabled());
    test::Child<QRadioButton>(d, "rbCustomizeSoundWave")->click();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(SoundRow<QLineEdit>(d, "edCustomizeSoundFile", i)->isEnabled());
        EXPECT_TRUE(SoundRow<QLabel>(d, "laCustomizeSoundFile", i)->isEnabled());
        EXPECT_TRUE(SoundRow<QToolButton>(d, "sbCustomizeSoundPlay", i)->isEnabled());
    }
    // Choosing another sound kind must disable the rows again. The search button and label of the
    // third row are checked here, two controls the loop above does not or not alone cover.
    test::Child<QRadioButton>(d, "rbCustomizeSoundBeep")->click();
    EXPECT_FALSE(test::Child<QToolButton>(d, "sbCustomizeSoundSearch3")->isEnabled());
    EXPECT_FALSE(test::Child<QLabel>(d, "laCustomizeSoundFile3")->isEnabled());
    test::Child<QCheckBox>(d, "cbEventAutoClose")->click();
    EXPECT_TRUE(test::Child<QLineEdit>(d, "edEventAutoCloseTime")->isEnabled());
    EXPECT_TRUE(test::Child<QLabel>(d, "laEventAutoCloseTimeUnit")->isEnabled());
    test::Child<QCheckBox>(d, "cbNetworkPort")->click();
    EXPECT_TRUE(test::Child<QLineEdit>(d, "edNetworkPortNo")->isEnabled());
    EXPECT_TRUE(test::Child<QLabel>(d, "laNetworkPortNo")->isEnabled());

    // Each kind of control on its own enables Apply again after an Apply.
    std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"handle", [d] { test::Child<QLineEdit>(d, "edHandleName")->setText(U8("新")); }},
        {"seconds", [d] { test::Child<QLineEdit>(d, "edEventAutoCloseTime")->setText(U8("30")); }},
        {"sound file", [d] { test::Child<QLineEdit>(d, "edCustomizeSoundFile2")->setText(U8("/x.wav")); }},
        {"port", [d] { test::Child<QLineEdit>(d, "edNetworkPortNo")->setText(U8("60001")); }},
        {"event box", [d] { test::Child<QCheckBox>(d, "cbEventRecv")->click(); }},
        {"customise box", [d] { test::Child<QCheckBox>(d, "cbCustomizeLog")->click(); }},
        {"position", [d] { test::Child<QRadioButton>(d, "rbEventShowSame")->click(); }},
        {"sound kind", [d] { test::Child<QRadioButton>(d, "rbCustomizeSoundOff")->click(); }},
        {"animation", [d] { test::Child<QComboBox>(d, "cbAnimationMouse")->setCurrentIndex(2); }},
    };
    // Each round starts with an Apply, which has to leave the button disabled; otherwise the
    // change before it would hide a control that fails to enable it. If Apply was refused, the
    // message shows the box texts as the reason.
    for (auto& [name, change] : changes) {
        d->btUpdateClick();
        ASSERT_FALSE(test::Child<QPushButton>(d, "btUpdate")->isEnabled())
            << name << ": " << boxes.Texts().join(u'|').toStdString();
        change();
        EXPECT_TRUE(test::Child<QPushButton>(d, "btUpdate")->isEnabled()) << name;
    }
    d->btUpdateClick();
    // The sound kind is now off, so the play button is disabled, and click() on a disabled button
    // does nothing. It is enabled by hand so that the click really happens.
    test::Child<QToolButton>(d, "sbCustomizeSoundPlay1")->setEnabled(true);
    test::Child<QToolButton>(d, "sbCustomizeSoundPlay1")->click();
    EXPECT_FALSE(test::Child<QPushButton>(d, "btUpdate")->isEnabled()) << "test play changes nothing";
}

// Changes a control so that it shows another value, as the user would.
void ChangeControl(QWidget* control) {
    // The new value should also pass the dialog's checks. Cutting the last character turns the
    // default port 51000 into 5100 and the 10 seconds into 1, both within range, and ME into M; an
    // empty edit gets a 1. A radio button must not be selected already, or nothing changes. A list
    // goes on to its next entry and wraps round at the end.
    if (auto* radio = qobject_cast<QRadioButton*>(control))
        radio->setChecked(true);
    else if (auto* box = qobject_cast<QCheckBox*>(control))
        box->setChecked(!box->isChecked());
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(edit->text().isEmpty() ? QStringLiteral("1") : edit->text().chopped(1));
    else if (auto* list = qobject_cast<QComboBox*>(control))
        list->setCurrentIndex((list->currentIndex() + 1) % list->count());
    else
        ADD_FAILURE() << "no way to change " << control->objectName().toStdString();
}

// What the settings file should hold for the row's key while the control shows it.
std::string ShownValue(const QWidget* control, const TOptionBinding& row) {
    // The text follows the form in the file: 1 or 0 for a check box, the entry number for a list,
    // the edit's content as it stands. For a radio button the row's own value is returned without
    // looking, so callers have to make sure that it is selected.
    switch (row.Kind) {
        case TBindingKind::Check:
            return qobject_cast<const QCheckBox*>(control)->isChecked() ? "1" : "0";
        case TBindingKind::Radio:
            return std::to_string(row.Value);  // the control is the selected one
        case TBindingKind::Edit:
        case TBindingKind::Number:
            return FromQString(qobject_cast<const QLineEdit*>(control)->text());
        case TBindingKind::Index:
            return std::to_string(qobject_cast<const QComboBox*>(control)->currentIndex());
    }
    return {};
}

// Every control that shows a setting, found by its name: a change enables Apply, Apply
// writes what it shows under its key, and the next dialog shows it again.
TEST_F(OptionTest, EveryBoundControlEnablesApplyAndIsWrittenAndReadBackUnderItsKey) {
    const std::vector<std::string> keys = OptionKeyNamesInFileOrder();
    // An empty table would let the loop below pass without testing a single control.
    ASSERT_FALSE(OptionBindings().empty());
    for (const TOptionBinding& row : OptionBindings()) {
        SCOPED_TRACE(row.Control);
        // A row whose key is missing from the list of option keys is reported by name, even if the
        // writing and reading of it work.
        EXPECT_NE(std::find(keys.begin(), keys.end(), row.Key), keys.end()) << row.Key;
        TOptionForm* d = Open();
        ASSERT_NE(d, nullptr);
        auto* control = test::Child<QWidget>(d, row.Control);
        ASSERT_NE(control, nullptr);
        auto* apply = test::Child<QPushButton>(d, "btUpdate");
        ASSERT_FALSE(apply->isEnabled());
        // Stays null for other controls and so also tells the steps below which kind is being
        // tested.
        auto* radio = qobject_cast<QRadioButton*>(control);
        if (radio && radio->isChecked()) {
            // Selected already: another of its group first, applied.
            QRadioButton* other = nullptr;
            // Looks among the direct children of the same parent, since Qt makes auto-exclusive
            // buttons exclude each other within one parent. Which of the others is taken does not
            // matter.
            for (auto* r : control->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                if (r != radio && r->autoExclusive()) other = r;
            ASSERT_NE(other, nullptr);
            other->setChecked(true);
            // Applied before the real change, so that Apply is disabled again and the selection is
            // a change from the saved state.
            d->btUpdateClick();
            ASSERT_FALSE(apply->isEnabled()) << boxes.Texts().join(u'|').toStdString();
        }
        ChangeControl(control);
        EXPECT_TRUE(apply->isEnabled()) << "a change of " << row.Control << " leaves Apply disabled";

        d->btUpdateClick();
        EXPECT_FALSE(apply->isEnabled()) << boxes.Texts().join(u'|').toStdString();
        // Read while the dialog still exists; the control goes with it a few lines on.
        const std::string shown = ShownValue(control, row);
        // The default "(none)" tells a missing key from one written with an empty value.
        EXPECT_EQ(IniFile(IniPath()).ReadString("Option", row.Key, "(none)"), shown) << row.Key;
        delete d;

        d = Open();
        control = test::Child<QWidget>(d, row.Control);
        ASSERT_NE(control, nullptr);
        // ShownValue gives the same answer for a radio button whether it is selected or not, so
        // the selection itself is tested here.
        if (radio) {
            EXPECT_TRUE(qobject_cast<QRadioButton*>(control)->isChecked());
        } else {
            EXPECT_EQ(ShownValue(control, row), shown) << "the next dialog shows what was applied";
        }
        delete d;
        // The next row starts from the defaults again.
        QFile::remove(QString::fromStdString(IniPath()));
        Options = TOptions{};
        SoundFiles = TSoundFiles{};
        // The handle name is held by the network object and not in Options, so resetting the
        // options does not bring it back.
        form->TWN.SetHandleName("ME");
    }
}

// A control added to a page shows a setting through a row of the binding, or is one of
// the few the dialog fills and keeps by hand.
TEST_F(OptionTest, EveryInputControlIsBoundOrKeptByHand) {
    TOptionForm* d = Open();
    ASSERT_NE(d, nullptr);
    QStringList bound;
    for (const TOptionBinding& row : OptionBindings()) {
        // Without this, a control bound twice would raise bound.size() and upset the count at the
        // end with no hint of the cause.
        EXPECT_FALSE(bound.contains(QString::fromLatin1(row.Control))) << row.Control << " bound twice";
        bound << QString::fromLatin1(row.Control);
    }
    // The absence kinds and the direct addresses through their editors; the machine's
    // name and address are no settings.
    const QStringList byHand = {QStringLiteral("cbAbsence"), QStringLiteral("mmAbsenceMessage"),
                                QStringLiteral("lbNetworkList"), QStringLiteral("edMachineName"),
                                QStringLiteral("edIPAddress")};
    int inputs = 0;
    for (QWidget* w : d->findChildren<QWidget*>()) {
        // The kinds of control a setting could be shown in. A new kind has to be added here, or
        // controls of that kind escape the test.
        const bool input = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
                           qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QListWidget*>(w) ||
                           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w);
        // Unnamed controls and those with Qt's own qt_ prefix are inner parts of other widgets and
        // not controls of the dialog.
        if (!input || w->objectName().isEmpty() || w->objectName().startsWith(QStringLiteral("qt_"))) continue;
        ++inputs;
        EXPECT_TRUE(bound.contains(w->objectName()) || byHand.contains(w->objectName()))
            << w->objectName().toStdString() << " shows no setting";
    }
    // The loop proves that each input is in one of the two lists; equal numbers prove the reverse,
    // that no row or hand-kept name stands for a control the dialog lacks.
    EXPECT_EQ(inputs, bound.size() + byHand.size());
}

// Each check: what is set up, then the text, and the page and the focused control by
// their object names.
struct Refusal {
    const char* name;
    // Brings the opened dialog into the faulty state by way of its controls; the shared settings
    // stay as they are.
    std::function<void(TOptionForm*)> setUp;
    const char* text;
    // The page that must come to the front, whichever one was showing when OK was pressed.
    const char* page;
    const char* control;
};

// Runs one faulty input after another through OK. A refusal must show one warning, lead the user
// to the control and leave the settings, the wire and the file untouched, which is why the cases
// can follow each other without a reset.
TEST_F(OptionTest, EveryCheckRefusesWithItsTextPageAndFocusAndChangesNothing) {
    const char* const handle = "edHandleName";
    const char* const memo = "mmAbsenceMessage";
    const char* const seconds = "edEventAutoCloseTime";
    const char* const port = "edNetworkPortNo";
    // Each helper returns a function that runs later, in the loop. It keeps just the pointer to
    // the text, which is enough because the callers pass string literals.
    const auto text = [](const char* utf8) {
        return [utf8](TOptionForm* d) { test::Child<QLineEdit>(d, "edHandleName")->setText(U8(utf8)); };
    };
    const auto autoClose = [](const char* v) {
        return [v](TOptionForm* d) {
            // The number counts only while its box is ticked, so the box has to be ticked for the
            // check to refuse. The same goes for the port below.
            test::Child<QCheckBox>(d, "cbEventAutoClose")->setChecked(true);
            test::Child<QLineEdit>(d, "edEventAutoCloseTime")->setText(U8(v));
        };
    };
    const auto portNo = [](const char* v) {
        return [v](TOptionForm* d) {
            test::Child<QCheckBox>(d, "cbNetworkPort")->setChecked(true);
            test::Child<QLineEdit>(d, "edNetworkPortNo")->setText(U8(v));
        };
    };
    // Entries 0 to 2 clean; the user types the message of kind 3 and goes back to kind 0.
    const auto typedInKind3 = [](TOptionForm* d) {
        test::Child<QComboBox>(d, "cbAbsence")->setCurrentIndex(3);
        test::Child<QPlainTextEdit>(d, "mmAbsenceMessage")->setPlainText(U8("戻りは\\|三時"));
        // Going back to kind 0 takes the faulty text off the screen. The dialog must have kept it,
        // and the refusal has to find it in an entry that is not being shown.
        test::Child<QComboBox>(d, "cbAbsence")->setCurrentIndex(0);
    };
    AbsenceMessages = TAbsenceMessage{};
    // Four kinds with acceptable messages, so entry 3 becomes faulty by the typing alone and has
    // an old value to compare with.
    for (int i = 0; i < 4; ++i) AbsenceMessages[static_cast<size_t>(i)] = {Sjis("種類") + std::to_string(i), "ok"};
    const std::vector<Refusal> cases = {
        {"empty handle", text(""), "ハンドル名を入力してください。", "tsProfile", handle},
        {"field separator", text("a&|b"), "ハンドル名に「&|」を含めることはできません。", "tsProfile", handle},
        {"list separator", text("a&:b"), "ハンドル名に「&:」を含めることはできません。", "tsProfile", handle},
        {"line break", text("a\\|b"), "ハンドル名に「\\|」を含めることはできません。", "tsProfile", handle},
        {"absence entry 3", typedInKind3, "不在メッセージに「\\|」を含めることはできません。", "tsAbsence", memo},
        {"seconds 0", autoClose("0"), "自動的に閉じる秒指定は「1」～「999」の間で指定してください。", "tsEvent",
         seconds},
        {"seconds empty", autoClose(""), "自動的に閉じる秒指定は「1」～「999」の間で指定してください。", "tsEvent",
         seconds},
        {"seconds letters", autoClose("ab"), "自動的に閉じる秒指定は「1」～「999」の間で指定してください。",
         "tsEvent", seconds},
        {"seconds negative", autoClose("-5"), "自動的に閉じる秒指定は「1」～「999」の間で指定してください。",
         "tsEvent", seconds},
        {"port 1023", portNo("1023"), "ポート番号は1024～65535までの数値で設定してください。", "tsNetwork", port},
        {"port 65536", portNo("65536"), "ポート番号は1024～65535までの数値で設定してください。", "tsNetwork", port},
        {"port letters", portNo("x"), "ポート番号は1024～65535までの数値で設定してください。", "tsNetwork", port},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        TOptionForm* d = Open();
        ASSERT_NE(d, nullptr);
        c.setUp(d);
        // Moves to a page that none of the cases expects, so the page found afterwards was brought
        // up by the refusal. The boxes and the wire are then cleared of what the set-up caused.
        test::Child<QTabWidget>(d, "pcOption")->setCurrentWidget(test::Child<QWidget>(d, "tsSound"));
        boxes.boxes.clear();
        lan.ClearSent();
        const TOptions before = Options;
        d->btOkClick();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, U8(c.text));
        EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
        EXPECT_EQ(test::Child<QTabWidget>(d, "pcOption")->currentWidget(), test::Child<QWidget>(d, c.page));
        // Asks the dialog for its focus widget and not the application, so the result does not
        // depend on whether the window is active.
        EXPECT_EQ(d->focusWidget(), test::Child<QWidget>(d, c.control));
        EXPECT_TRUE(d->isVisible()) << "OK stays open on the faulty control";
        EXPECT_TRUE(test::Child<QPushButton>(d, "btUpdate")->isEnabled());
        EXPECT_EQ(Options.NetworkPort, before.NetworkPort);
        EXPECT_EQ(Options.EventAutoClose, before.EventAutoClose);
        EXPECT_EQ(form->TWN.HandleName(), "ME");
        EXPECT_TRUE(lan.SentContaining("INFO_CHANGE").empty());
        EXPECT_TRUE(IniBytes().empty());
        // The refusal has selected kind 3 again with the user's text still there to be corrected,
        // while the shared message keeps its old content.
        if (std::string(c.page) == "tsAbsence") {
            EXPECT_EQ(test::Child<QComboBox>(d, "cbAbsence")->currentIndex(), 3);
            EXPECT_EQ(test::Child<QPlainTextEdit>(d, "mmAbsenceMessage")->toPlainText(), U8("戻りは\\|三時"));
            EXPECT_EQ(AbsenceMessages[3].Message, "ok");
        }
        delete d;
    }
}

// The counterpart to the refusals: the port limits 1024 and 65535 themselves are accepted, and so
// are & and | when they stand apart or in the order |&.
TEST_F(OptionTest, SeparatorsApartAndUntickedNumbersPassAndKeepWhatIsNoNumber) {
    const std::vector<std::pair<const char*, const char*>> accepted = {{"1024", "a&b|c"}, {"65535", "x|&y"}};
    for (const auto& [portText, handleText] : accepted) {
        TOptionForm* d = Open();
        test::Child<QLineEdit>(d, "edHandleName")->setText(U8(handleText));
        test::Child<QCheckBox>(d, "cbNetworkPort")->setChecked(true);
        test::Child<QLineEdit>(d, "edNetworkPortNo")->setText(U8(portText));
        // With its box not ticked, the text ab is no reason to refuse. It cannot be stored as a
        // number either, so the setting keeps its 10.
        test::Child<QCheckBox>(d, "cbEventAutoClose")->setChecked(false);
        test::Child<QLineEdit>(d, "edEventAutoCloseTime")->setText(U8("ab"));
        boxes.boxes.clear();
        d->btUpdateClick();
        EXPECT_TRUE(d->Success()) << portText;
        EXPECT_EQ(Options.NetworkPortNo, QString::fromUtf8(portText).toInt());
        EXPECT_EQ(Options.EventAutoCloseTime, 10) << "not a number: the previous value stays";
        EXPECT_EQ(form->TWN.HandleName(), Sjis(handleText));
        // The one box is the notice about the changed port, an information and not a refusal.
        ASSERT_EQ(boxes.Texts(), QStringList{U8("ポート番号の設定は、Tellwater 2を再起動後に有効になります。")});
        EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Information);
        delete d;
        // Turns the switch off again so that the second pass also goes from unticked to ticked.
        Options.NetworkPort = false;
    }
}

// OK without a change closes the dialog and does not even create the settings file. The two ways
// of leaving without saving are then tried with edits on several pages.
TEST_F(OptionTest, OkAtOnceClosesWithoutWritingAndCancelAndTheCloseBoxChangeNothing) {
    TOptionForm* d = Open();
    d->btOkClick();
    // The dialog deletes itself later, through the event loop. Carrying that out here is what lets
    // OptionForm be tested for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OptionForm, nullptr);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(IniPath())));

    for (const bool closeBox : {false, true}) {
        d = Open();
        test::Child<QLineEdit>(d, "edHandleName")->setText(U8("別名"));
        test::Child<QCheckBox>(d, "cbCustomizeLog")->setChecked(true);
        test::Child<QCheckBox>(d, "cbCustomizeShowTopMost")->setChecked(true);
        test::Child<QCheckBox>(d, "cbNetworkPort")->setChecked(true);
        test::Child<QLineEdit>(d, "edNetworkPortNo")->setText(U8("60000"));
        test::Child<QListWidget>(d, "lbNetworkList")->addItem(U8("10.0.0.7"));
        // Cleared after the edits and before closing, so the empty wire below speaks for the
        // closing itself.
        lan.ClearSent();
        if (closeBox)
            d->close();
        else
            test::Child<QPushButton>(d, "btCancel")->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(OptionForm, nullptr);
        EXPECT_EQ(form->TWN.HandleName(), "ME");
        // The address was added to the list in the dialog alone; the network object must not have
        // taken it over.
        EXPECT_EQ(form->TWN.BroadcastIP(), "");
        EXPECT_FALSE(Options.CustomizeLog);
        EXPECT_FALSE(Options.CustomizeShowTopMost);
        EXPECT_FALSE(Options.NetworkPort);
        EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(lan.sent.empty());
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(IniPath())));
    }
    // The next dialog starts again from the shared state.
    d = Open();
    EXPECT_EQ(test::Child<QLineEdit>(d, "edHandleName")->text(), U8("ME"));
    EXPECT_EQ(test::Child<QListWidget>(d, "lbNetworkList")->count(), 0);
}

// Apply with a new name and a new address: the announcement goes to the broadcast address and also
// to the address just added, so the new list has to be in effect before the announcement is sent.
TEST_F(OptionTest, ApplyTellsThePeersTheNewNameAtTheBroadcastAndTheNewDirectAddress) {
    std::vector<std::string> names;
    peerA->OnInfoChange = [&names](TTellwaterNetwork*, const std::string&, const std::string& handle,
                                   const std::string&, const std::string&, int32_t, bool,
                                   bool) { names.push_back(handle); };
    TOptionForm* d = Open();
    test::Child<QLineEdit>(d, "edHandleName")->setText(U8("新しい名前"));
    test::Child<QListWidget>(d, "lbNetworkList")->addItem(U8("10.0.0.7"));
    lan.ClearSent();
    d->btUpdateClick();
    lan.DeliverAll();
    const std::string info = "TWMESSAGE:INFO_CHANGE&|ME&|Tellwater2&|10.0.0.1&|" + Sjis("新しい名前") + "&|200&|0&|0";
    const auto sent = lan.SentContaining("TWMESSAGE:INFO_CHANGE&|");
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& s : sent) {
        EXPECT_EQ(s.from, "ME");
        EXPECT_EQ(s.port, 51000);
        // Guards the subtraction in the next line. The sizes are unsigned, so a shorter packet
        // would give a huge start position and substr would throw.
        ASSERT_GE(s.bytes.size(), info.size() + 1);
        // Compares the end of the packet, since other bytes may stand in front of the message
        // text. The text is followed by one zero byte, which is the extra 1 in the position.
        EXPECT_EQ(s.bytes.substr(s.bytes.size() - info.size() - 1), info + std::string(1, '\0'));
    }
    EXPECT_EQ(sent[0].toIPv4, 0xFFFFFFFFu);
    EXPECT_EQ(sent[1].toIPv4, FakeLan::ParseAddress("10.0.0.7"));
    // The peer hears the name once. It gets the broadcast, while the second copy goes to 10.0.0.7.
    EXPECT_EQ(names, std::vector<std::string>{Sjis("新しい名前")});
    EXPECT_EQ(form->TWN.BroadcastIP(), "10.0.0.7");
    EXPECT_FALSE(test::Child<QPushButton>(d, "btUpdate")->isEnabled());

    // Offline, Apply changes the name without a word on the wire.
    test::Child<QAction>(form.get(), "miMessageOnline")->trigger();
    // Lets whatever going offline sends run out before the record is cleared, so that it is not
    // mistaken for an effect of Apply.
    lan.DeliverAll();
    lan.ClearSent();
    test::Child<QLineEdit>(d, "edHandleName")->setText(U8("三番目"));
    d->btUpdateClick();
    EXPECT_EQ(form->TWN.HandleName(), Sjis("三番目"));
    EXPECT_TRUE(lan.SentContaining("INFO_CHANGE").empty());
}

// Writes into a file that already has a comment, other sections and an unknown key in [Option].
// Apply has to add its keys to that section and leave the remaining lines alone.
TEST_F(OptionTest, ApplyWritesTheOptionGroupInTableOrderAndKeepsEveryOtherLine) {
    const std::string before =
        "; written by hand\r\n[MainWindow]\r\nLeft=5\r\nSortIndex=2\r\n\r\n[Option]\r\nMyOwnKey=kept\r\n\r\n"
        "[Other]\r\nx = y\r\n";
    WriteIni(before);
    TOptionForm* d = Open();
    test::Child<QLineEdit>(d, "edHandleName")->setText(U8("受付"));
    test::Child<QCheckBox>(d, "cbCustomizeLog")->setChecked(true);
    test::Child<QRadioButton>(d, "rbCustomizeSoundWave")->setChecked(true);
    test::Child<QLineEdit>(d, "edCustomizeSoundFile3")->setText(U8("/snd/着信.wav"));
    test::Child<QComboBox>(d, "cbAnimationMouse")->setCurrentIndex(2);
    test::Child<QRadioButton>(d, "rbEventShowSame")->setChecked(true);
    test::Child<QCheckBox>(d, "cbEventAutoClose")->setChecked(true);
    test::Child<QLineEdit>(d, "edEventAutoCloseTime")->setText(U8("25"));
    test::Child<QListWidget>(d, "lbNetworkList")->addItem(U8("10.0.0.7"));
    test::Child<QListWidget>(d, "lbNetworkList")->addItem(U8("10.0.0.8"));
    d->btUpdateClick();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();

    // The foreign key keeps its place at the front; the keys the file lacked come after it in
    // table order.
    std::vector<std::string> expected = {"MyOwnKey"};
    for (const std::string& k : OptionKeyNamesInFileOrder()) expected.push_back(k);
    EXPECT_EQ(KeysOf("Option"), expected);
    const std::string after = IniBytes();
    // The first 56 bytes are the comment line (19), [MainWindow] (14), Left=5 (8), SortIndex=2
    // (13) and the blank line (2), so the comparison ends just before [Option].
    EXPECT_EQ(after.substr(0, 56), before.substr(0, 56)) << "the comment and [MainWindow] stay as they were";
    EXPECT_NE(after.find("MyOwnKey=kept\r\n"), std::string::npos);
    // The spaces around the equals sign must survive too, which shows that the line was not taken
    // apart and written anew.
    EXPECT_NE(after.find("[Other]\r\nx = y\r\n"), std::string::npos);

    IniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("Option", "HandleName", ""), Sjis("受付"));
    // The controls are numbered from 1 and the keys from 0, so the third edit is
    // CustomizeSoundFile2 and SoundFiles[2].
    EXPECT_EQ(ini.ReadString("Option", "CustomizeSoundFile2", ""), Sjis("/snd/着信.wav"));
    EXPECT_EQ(ini.ReadInteger("Option", "CustomizeSoundKind", 0), 2);
    EXPECT_EQ(ini.ReadInteger("Option", "AnimationMouse", 0), 2);
    // Choosing the other position clears this flag. The default passed is true, so a missing key
    // would fail here as well.
    EXPECT_FALSE(ini.ReadBool("Option", "EventShowCenter", true));
    EXPECT_EQ(ini.ReadInteger("Option", "EventAutoCloseTime", 0), 25);
    // Both addresses share one key, joined by &|.
    EXPECT_EQ(ini.ReadString("Option", "NetworkBroadcast", ""), "10.0.0.7&|10.0.0.8");
    EXPECT_EQ(ini.ReadString("Option", "NetworkPortNo", ""), "51000");
    EXPECT_TRUE(Options.CustomizeLog);
    EXPECT_EQ(SoundFiles[2], Sjis("/snd/着信.wav"));
    EXPECT_EQ(Options.AnimationMouse, 2);
}

// The list of absence kinds would by itself ask for room for its longest entry. The width with a
// short title serves as the measure for the two long ones.
TEST_F(OptionTest, ALongKindNameNeitherWidensTheDialogNorPushesItsButtonsOffTheScreen) {
    AbsenceMessages = TAbsenceMessage{};
    AbsenceMessages[0].Title = Sjis("会議");
    const int width = Open()->width();
    // Deleted so that the next Open builds a new dialog with the new title and does not raise this
    // one.
    delete OptionForm;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::string wide;
    for (int i = 0; i < 102; ++i) wide += Sjis("長");
    // One title of 102 wide characters and one of 400 narrow ones, to cover both kinds of text.
    for (const std::string& title : {wide, std::string(400, 'W')}) {
        AbsenceMessages[0].Title = title;
        TOptionForm* d = Open();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->width(), width);
        EXPECT_TRUE(screen.contains(d->geometry())) << d->x() << " " << d->width();
        EXPECT_EQ(test::Child<QComboBox>(d, "cbAbsence")->itemText(0), ToQString(title))
            << "the list keeps the whole name";
        delete OptionForm;
    }
}

// The settings read at start can be shorter than the lines in the file. Writing them all back
// would cut those lines, so Apply may replace just the values that the user changed in the dialog.
TEST_F(OptionTest, ApplyKeepsTheBytesOfEveryValueTheDialogDidNotChange) {
    // Values longer than a read gives back, and a flag that is no number.
    std::string addresses;
    for (int i = 0; i < 2000; ++i)
        addresses += (i ? "&|10.1." : "10.1.") + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    std::string message;
    while (message.size() < 3000) message += Sjis("只今外出中です。") + "&|";
    const std::string sound = "/snd/" + std::string(2000, 's') + ".wav";
    const std::vector<std::string> kept = {"Absence-Title0=" + Sjis("外出"), "Absence-Message0=" + message,
                                           "CustomizeSoundFile0=" + sound, "NetworkBroadcast=" + addresses,
                                           "CustomizeLog=yes"};
    std::string before = "[Option]\r\nHandleName=old\r\n";
    for (const std::string& line : kept) before += line + "\r\n";
    WriteIni(before);
    // The state as the program reads it at start.
    const TLoadedOptions loaded = ReadOptions(IniFile(IniPath()), "ME", Options, SoundFiles, AbsenceMessages);
    form->TWN.SetHandleName(loaded.HandleName);
    form->TWN.SetBroadcastIP(loaded.NetworkBroadcast);
    // Makes sure that reading did shorten the list. If it came back whole, the test could not tell
    // a kept line from one written anew.
    ASSERT_LT(form->TWN.BroadcastIP().size(), addresses.size());

    TOptionForm* d = Open();
    test::Child<QLineEdit>(d, "edHandleName")->setText(U8("受付"));
    d->btUpdateClick();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(u'|').toStdString();
    std::string after = IniBytes();
    EXPECT_NE(after.find("HandleName=" + Sjis("受付") + "\r\n"), std::string::npos);
    for (const std::string& line : kept) {
        SCOPED_TRACE(line.substr(0, 30));
        // The line is looked for with the line ends on both sides, so a shortened value or one
        // with something added does not match.
        EXPECT_NE(after.find("\n" + line + "\r\n"), std::string::npos);
    }
    EXPECT_NE(after.find("CustomizeTaskTray=0\r\n"), std::string::npos) << "a key the file lacked is written";

    // What the user does change is written as the dialog shows it.
    test::Child<QListWidget>(d, "lbNetworkList")->addItem(U8("10.9.9.9"));
    // Now the address list itself has changed, so the line is written from the list in the dialog,
    // shortened at reading, plus the new address. The absence message was not touched and keeps
    // its full bytes.
    d->btUpdateClick();
    after = IniBytes();
    EXPECT_NE(after.find("\nNetworkBroadcast=" + form->TWN.BroadcastIP() + "\r\n"), std::string::npos);
    EXPECT_NE(form->TWN.BroadcastIP().find("&|10.9.9.9"), std::string::npos);
    EXPECT_NE(after.find("Absence-Message0=" + message + "\r\n"), std::string::npos);
}

// The new name is in effect although it could not be saved. The dialog stays open with Apply
// enabled, so the user can try the writing again.
TEST_F(OptionTest, AWriteTheSystemRefusesIsReportedKeepsWhatIsInEffectAndLeavesApplyEnabled) {
    // A false from the hook stands for a replacement of the file that the system refuses.
    SetFileReplaceHook([](const std::string&) { return false; });
    TOptionForm* d = Open();
    test::Child<QLineEdit>(d, "edHandleName")->setText(U8("新"));
    d->btOkClick();
    // Removed straight after the click, so that later writes in the process go through again.
    SetFileReplaceHook(nullptr);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Error);
    EXPECT_TRUE(boxes.boxes[0].text.contains(U8("Tellwater2.INI")));
    EXPECT_EQ(form->TWN.HandleName(), Sjis("新"));
    EXPECT_TRUE(test::Child<QPushButton>(d, "btUpdate")->isEnabled());
    EXPECT_TRUE(d->isVisible()) << "OK does not close after a failed write";
}

// The position in the array decides which edit gets the key, one dialog for each. Return must
// apply and close as OK does.
TEST_F(OptionTest, EnterInTheSixEditsIsOk) {
    for (int which = 0; which < 6; ++which) {
        TOptionForm* d = Open();
        QLineEdit* edits[] = {
            test::Child<QLineEdit>(d, "edHandleName"),          test::Child<QLineEdit>(d, "edEventAutoCloseTime"),
            test::Child<QLineEdit>(d, "edCustomizeSoundFile1"), test::Child<QLineEdit>(d, "edCustomizeSoundFile2"),
            test::Child<QLineEdit>(d, "edCustomizeSoundFile3"), test::Child<QLineEdit>(d, "edNetworkPortNo")};
        // The switches are turned on because several of the edits are disabled otherwise, and a
        // disabled edit takes no key.
        test::Child<QCheckBox>(d, "cbEventAutoClose")->setChecked(true);
        test::Child<QCheckBox>(d, "cbNetworkPort")->setChecked(true);
        test::Child<QRadioButton>(d, "rbCustomizeSoundWave")->setChecked(true);
        test::Child<QLineEdit>(d, "edNetworkPortNo")->setText(QString::number(51000));
        // The number in the name makes each pass a change of its own; the name found afterwards
        // cannot come from the pass before.
        test::Child<QLineEdit>(d, "edHandleName")->setText(U8("名前") + QString::number(which));
        QTest::keyClick(edits[which], Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(OptionForm, nullptr) << which;
        EXPECT_EQ(form->TWN.HandleName(), Sjis("名前") + std::to_string(which));
        // Reached with a dialog only after a failure; it is removed so that the next pass still
        // starts with a new one.
        if (OptionForm) delete OptionForm;
    }
}

// The main window is minimised before the settings change, so Apply has to carry it over: from the
// taskbar to the tray, where it is hidden and no longer minimised, and back again.
TEST_F(OptionTest, TrayOnAndOffAddsAndRemovesTheIconAndMovesTheMainWindowOffAndOnTheTaskbar) {
    // Pretends that the desktop has a notification area, so the result does not depend on the
    // machine running the test.
    SystemTrayAvailable = [] { return true; };
    form->show();
    form->showMinimized();
    TOptionForm* d = Open();
    test::Child<QCheckBox>(d, "cbCustomizeTaskTray")->setChecked(true);
    test::Child<QCheckBox>(d, "cbCustomizeTaskBar")->setChecked(true);
    d->btUpdateClick();
    // The tests read the icon's presence from this structure: cbSize is 88 while the icon is there
    // and 0 once it has been removed.
    EXPECT_EQ(TrayIconData.cbSize, 88);
    EXPECT_EQ(TrayIconData.image, 1);
    EXPECT_TRUE(form->TrayIcon()->isVisible());
    EXPECT_FALSE(form->isVisible()) << "minimised in tray-only mode: restored, hidden";
    EXPECT_FALSE(form->isMinimized());

    test::Child<QCheckBox>(d, "cbCustomizeTaskTray")->setChecked(false);
    d->btUpdateClick();
    EXPECT_EQ(TrayIconData.cbSize, 0);
    EXPECT_FALSE(form->TrayIcon()->isVisible());
    EXPECT_TRUE(form->isVisible()) << "hidden: shown again, minimised on the taskbar";
    EXPECT_TRUE(form->isMinimized());
}

// Tries the switch first without a notification area and then with one. The lack is told in the
// event window and does not stop the setting from being saved.
TEST_F(OptionTest, SwitchingTheTrayOnWithoutANotificationAreaIsToldAtApply) {
    TTaskTray::ReportMissingTray = true;
    const std::string notice = Sjis("【タスクトレイ】");
    TOptionForm* d = Open();
    test::Child<QCheckBox>(d, "cbCustomizeTaskTray")->setChecked(true);
    d->btUpdateClick();
    ASSERT_NE(EventForm, nullptr);
    EXPECT_NE(EventForm->MessageText().find(notice), std::string::npos);
    EXPECT_TRUE(Options.CustomizeTaskTray) << "saved all the same: an area may come up later";
    // Deleted so that a notice found later can only be a new one.
    delete EventForm;

    // With an area there the icon is simply shown; switching it off says nothing either.
    SystemTrayAvailable = [] { return true; };
    test::Child<QCheckBox>(d, "cbCustomizeTaskTray")->setChecked(false);
    d->btUpdateClick();
    test::Child<QCheckBox>(d, "cbCustomizeTaskTray")->setChecked(true);
    d->btUpdateClick();
    // No event window at all is just as good as one without this notice, since other events might
    // open it.
    EXPECT_TRUE(EventForm == nullptr || EventForm->MessageText().find(notice) == std::string::npos);
    ASSERT_NE(form->TrayIcon(), nullptr);
    EXPECT_TRUE(form->TrayIcon()->isVisible());
    // This flag is shared by the whole class and would otherwise stay set for the tests that
    // follow.
    TTaskTray::ReportMissingTray = false;
}

// Changing window flags with QWidget::setWindowFlags hides the widget, and showing it again could
// move or activate it. The counters and the stored geometry would reveal such a detour.
TEST_F(OptionTest, TopmostChangesAtOnceWithoutHidingMovingOrActivatingTheWindows) {
    form->show();
    form->move(40, 50);
    // A message is what brings up the event window, the second of the windows to be watched.
    AddEventMessage(Sjis("一行"));
    QCoreApplication::processEvents();
    ASSERT_NE(EventForm, nullptr);
    QWidget* event = EventForm;
    TOptionForm* d = Open();
    // Lets the events from opening the windows run out before positions are stored and the
    // counters start.
    QCoreApplication::processEvents();
    const QRect mainFrame = form->geometry();
    const QRect eventFrame = event->geometry();
    WindowEvents mainEvents(form.get());
    WindowEvents eventEvents(event);

    test::Child<QCheckBox>(d, "cbCustomizeShowTopMost")->setChecked(true);
    test::Child<QCheckBox>(d, "cbEventShowTopMost")->setChecked(true);
    d->btUpdateClick();
    QCoreApplication::processEvents();
    for (QWidget* w : {static_cast<QWidget*>(form.get()), event, static_cast<QWidget*>(d)}) {
        EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint) << w->objectName().toStdString();
        ASSERT_NE(w->windowHandle(), nullptr);
        // Looks at the native window as well as the widget: a flag set on the widget alone would
        // not change how the window is stacked.
        EXPECT_TRUE(w->windowHandle()->flags() & Qt::WindowStaysOnTopHint) << w->objectName().toStdString();
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_EQ(form->geometry(), mainFrame);
    EXPECT_EQ(event->geometry(), eventFrame);
    EXPECT_EQ(mainEvents.hides + eventEvents.hides, 0);
    // The user may be typing in the dialog, so neither of the other two windows may take the
    // activation.
    EXPECT_EQ(mainEvents.activations + eventEvents.activations, 0);

    test::Child<QCheckBox>(d, "cbCustomizeShowTopMost")->setChecked(false);
    test::Child<QCheckBox>(d, "cbEventShowTopMost")->setChecked(false);
    d->btUpdateClick();
    for (QWidget* w : {static_cast<QWidget*>(form.get()), event, static_cast<QWidget*>(d)})
        EXPECT_FALSE(w->windowHandle()->flags() & Qt::WindowStaysOnTopHint) << w->objectName().toStdString();
    EXPECT_EQ(form->geometry(), mainFrame);
    EXPECT_EQ(mainEvents.hides + eventEvents.hides, 0);

    // A dialog opened with the setting on is topmost from the start.
    delete d;
    // Set directly in the shared state, so the flag found afterwards comes from building the
    // dialog and not from an Apply.
    Options.CustomizeShowTopMost = true;
    d = Open();
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
}

// A kind added in the dialog reaches the menus, the shared messages and the file through Apply,
// and not before.
TEST_F(OptionTest, AddedKindsReachTheAbsenceMenusAtApply) {
    TOptionForm* d = Open();
    // Must be set up before the click: the editor is served while the click is still being
    // handled.
    WithEditor([](TOptionEditorForm* e) { Enter(e, U8("会議中")); });
    test::Child<QPushButton>(d, "btAbsenceAdd")->click();
    test::Child<QPlainTextEdit>(d, "mmAbsenceMessage")->setPlainText(U8("十五時まで\n会議です"));
    // The two entries are the one that ends the absence and a separator; a kind added but not
    // applied would be the third.
    EXPECT_TRUE(test::Child<QMenu>(form.get(), "miOptionAbsence")->actions().size() == 2) << "nothing before Apply";
    d->btUpdateClick();
    QStringList items;
    for (QAction* a : test::Child<QMenu>(form.get(), "pmAbsence")->actions()) items << a->text();
    EXPECT_EQ(items, QStringList({U8("不在解除"), QString(), U8("会議中")}));
    EXPECT_EQ(test::Child<QMenu>(form.get(), "miOptionAbsence")->actions().size(), 3);
    EXPECT_EQ(AbsenceMessages[0].Title, Sjis("会議中"));
    EXPECT_EQ(AbsenceMessages[0].Message, Sjis("十五時まで\r\n会議です"));
    // A line break has three forms on its way: \n in the text control, \r\n in the shared message
    // and &| in the file, where a value has to fit on one line.
    EXPECT_EQ(IniFile(IniPath()).ReadString("Option", "Absence-Message0", ""), Sjis("十五時まで&|会議です"));
}

// The boxes are not cleared between the steps, so the list of texts grows by one exactly where a
// notice is due.
TEST_F(OptionTest, PortNoticeOnlyWhenThePortSettingChanges) {
    TOptionForm* d = Open();
    const QString notice = U8("ポート番号の設定は、Tellwater 2を再起動後に有効になります。");
    // While the box is not ticked the number has no effect on the port in use, so changing it
    // gives no notice.
    test::Child<QLineEdit>(d, "edNetworkPortNo")->setText(U8("60000"));  // port box not ticked
    d->btUpdateClick();
    EXPECT_TRUE(boxes.boxes.empty());
    test::Child<QCheckBox>(d, "cbNetworkPort")->setChecked(true);
    d->btUpdateClick();
    EXPECT_EQ(boxes.Texts(), QStringList{notice});
    test::Child<QLineEdit>(d, "edHandleName")->setText(U8("別"));
    d->btUpdateClick();
    EXPECT_EQ(boxes.Texts(), QStringList{notice}) << "nothing about the port changed";
    // With the box ticked, a new number alone is enough for a second notice.
    test::Child<QLineEdit>(d, "edNetworkPortNo")->setText(U8("60001"));
    d->btUpdateClick();
    EXPECT_EQ(boxes.Texts(), QStringList({notice, notice}));
    EXPECT_EQ(form->TWN.PortNo(), 51000) << "the running socket keeps its port";
    EXPECT_EQ(IniFile(IniPath()).ReadInteger("Option", "NetworkPortNo", 0), 60001);
}

// Tries both ways to the help, then compares the topic numbers in the dialog with the anchors of
// the real page.
TEST_F(OptionTest, F1AndTheContextHelpOpenTheHelpPageAtEachControlsTopic) {
    InstallHelpPage();
    HelpRecorder help;
    TOptionForm* d = Open();
    // F1 shows the topic of the control it is pressed in, here the handle name with topic 73.
    test::Child<QLineEdit>(d, "edHandleName")->setFocus();
    QTest::keyClick(test::Child<QLineEdit>(d, "edHandleName"), Qt::Key_F1);
    ASSERT_EQ(help.opened.size(), 1);
    EXPECT_EQ(help.opened[0].fragment(), QStringLiteral("topic-73"));
    EXPECT_TRUE(help.opened[0].path().endsWith(QStringLiteral("/help/index.html")));

    // This is the event Qt sends when the user clicks a control in its What's This mode. It takes
    // the position within the control and on the screen, and it is sent directly, so the page has
    // been asked for by the next line.
    QHelpEvent whatsThis(QEvent::WhatsThis, QPoint(1, 1),
                         test::Child<QCheckBox>(d, "cbNetworkPort")->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(test::Child<QCheckBox>(d, "cbNetworkPort"), &whatsThis);
    ASSERT_EQ(help.opened.size(), 2);
    EXPECT_EQ(help.opened[1].fragment(), QStringLiteral("topic-11"));

    // Every topic the dialog passes has its anchor, with text, on the page.
    QFile page(QStringLiteral(TW_HELP_PAGE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    int topics = 0;
    for (QWidget* w : d->findChildren<QWidget*>()) {
        const QVariant topic = w->property("helpTopic");
        if (!topic.isValid()) continue;
        ++topics;
        // The closing quote and bracket belong to the search text, so topic-1 is not found in
        // topic-11.
        const QString anchor = QStringLiteral("id=\"topic-%1\">").arg(topic.toInt());
        const auto at = html.indexOf(anchor);
        EXPECT_GE(at, 0) << w->objectName().toStdString();
        if (at >= 0) {
            // indexOf gives -1 when no <dd> follows the anchor, which makes the difference
            // negative. A topic without a description therefore fails.
            EXPECT_GT(html.indexOf(QStringLiteral("<dd>"), at) - at, 0);
        }
    }
    // The exact number catches a control that has lost its topic, which the loop would merely
    // skip. It has to be raised when a control with a topic is added.
    EXPECT_EQ(topics, 44);
}

// Screen readers announce controls by these names, so two controls with the same one could not be
// told apart.
TEST_F(OptionTest, EveryControlHasItsOwnAccessibleName) {
    TOptionForm* d = Open();
    QStringList names;
    for (QWidget* w : d->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                             qobject_cast<QListWidget*>(w) || qobject_cast<QTabWidget*>(w);
        if (!control || w->objectName().isEmpty()) continue;  // Qt's own inner parts
        // Asks the accessibility interface and not the property, so names that Qt derives from the
        // control's own text count too.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        const QString name = a->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << w->objectName().toStdString();
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names << name;
    }
    // Guards against a filter that skips nearly everything and so passes with hardly a name
    // checked.
    EXPECT_GE(names.size(), 50);
    // The small editor window has to be caught while it is open, so its checks are handed over
    // here and run during the click on btNetworkAdd at the end.
    WithEditor([](TOptionEditorForm* e) {
        for (QWidget* w :
             {static_cast<QWidget*>(EditOf(e)), static_cast<QWidget*>(test::Child<QPushButton>(e, "btOk")),
              static_cast<QWidget*>(test::Child<QPushButton>(e, "btCancel"))})
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        // The name tells what is being entered, an address to add, which shows that it was set for
        // this use of the editor.
        EXPECT_EQ(EditOf(e)->accessibleName(), U8("追加するIPアドレス"));
    });
    test::Child<QPushButton>(d, "btNetworkAdd")->click();
}

}  // namespace
}  // namespace tw::test

#include "OptionDialogTest.moc"
