// Input methods: they compose in every text the user writes and nowhere else. Read-only
// texts and the edits of seconds, ports and addresses tell the platform no; what an input
// method sends to a read-only text anyway changes nothing; and full-width digits and full
// stops that reach the number and address edits are taken as ASCII.

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>
#include <map>
#include <set>

#include "conversation/Conversation.h"
#include "conversation/InputLineUnit.h"
#include "conversation/InputSelectUnit.h"
#include "conversation/InputTextUnit.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "logview/LogView.h"
#include "shell/EventUnit.h"
#include "tests/gui/InputMethodQuery.h"
#include "tests/gui/OptionFixture.h"

namespace tw::test {
namespace {

bool IsText(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

bool IsReadOnly(const QWidget* w) {
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return line->isReadOnly();
    return qobject_cast<const QPlainTextEdit*>(w)->isReadOnly();
}

std::string TextOf(const QWidget* w) {
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return line->text().toStdString();
    return qobject_cast<const QPlainTextEdit*>(w)->toPlainText().toStdString();
}

QRect CaretOf(QWidget* w) {
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QCoreApplication::sendEvent(w, &query);
    return query.value(Qt::ImCursorRectangle).toRect();
}

// Composition text laid out in a memo, shown but not part of its text.
std::string LaidOutComposition(const QPlainTextEdit* memo) {
    QString out;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        if (b.layout()) out += b.layout()->preeditAreaText();
    return out.toStdString();
}

// Sends an input method's composition, its caret at the end, and returns what of it the
// widget shows: a memo lays it out in a text block, a line edit moves its caret behind it.
std::string CompositionShown(QWidget* w, const QString& composition) {
    const QRect before = CaretOf(w);
    QInputMethodEvent preedit(composition,
                              {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(composition.size()), 1)});
    QCoreApplication::sendEvent(w, &preedit);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) return LaidOutComposition(memo);
    return CaretOf(w) == before ? std::string() : composition.toStdString();
}

QWidget* OpenWindow(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
    return nullptr;
}

// The edits in which no input method composes, though the user types in them.
const std::set<QString> kInputMethodOff = {QStringLiteral("edEventAutoCloseTime"), QStringLiteral("edNetworkPortNo"),
                                           QStringLiteral("edNetworkAdd")};

class InputMethodTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        AbsenceMessages = TAbsenceMessage{};
        AbsenceMessages[0] = {Sjis("会議"), Sjis("会議中です")};
    }
    void TearDown() override {
        OptionTest::TearDown();
        AbsenceMessages = TAbsenceMessage{};
    }

    // Records what the edits of the editor that the button opens answer.
    void AskEditor(TOptionForm* dialog, const char* button) {
        WithEditor([this](TOptionEditorForm* e) {
            for (QLineEdit* edit : e->findChildren<QLineEdit*>())
                editorAnswers[e->objectName() + QLatin1Char('/') + edit->objectName()] = {InputMethodAnswers(edit),
                                                                                          edit->isEnabled()};
        });
        test::Child<QPushButton>(dialog, button)->click();
    }

    // One of each window with text in it, opened the way the program opens them.
    void OpenEveryWindow() {
        Options.CustomizeRecvWithMessage = true;
        ShowSendForm(std::string(), "PEERA", "Tellwater2");
        InjectMessage(Sjis("明日の会議は何時からですか？"), "M-1");
        ShowRecvForm();
        QTest::mouseClick(test::Child<QPushButton>(OpenWindow("RecvForm"), "btReturn"), Qt::LeftButton);
        ShowAbsenceForm(Sjis("相手A"), "PEERA", "Tellwater2", Sjis("会議中"), "t");
        ShowInputLineForm(form->TWN, Sjis("相手A"), "PEERA", "Tellwater2", "Q", "Label", "L-1");
        ShowInputTextForm(form->TWN, Sjis("相手A"), "PEERA", "Tellwater2", "Q", "T-1");
        ShowInputSelectForm(form->TWN, Sjis("相手A"), "PEERA", "Tellwater2", "Q", "a&:b", "1&:2", "S-1");
        ShowInputMessageForm("PEERA", "Tellwater2", Sjis("相手A"), Sjis("お知らせ"), "t");
        AddEventMessage(Sjis("【ログイン】 相手"));
        QCoreApplication::processEvents();
        ShowLogForm();
        TOptionForm* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        // Every edit enabled: a disabled one takes no input at all.
        test::Child<QCheckBox>(dialog, "cbEventAutoClose")->setChecked(true);
        test::Child<QCheckBox>(dialog, "cbNetworkPort")->setChecked(true);
        test::Child<QRadioButton>(dialog, "rbCustomizeSoundWave")->setChecked(true);
        test::Child<QComboBox>(dialog, "cbAbsence")->setCurrentIndex(0);
        AskEditor(dialog, "btNetworkAdd");
        AskEditor(dialog, "btAbsenceAdd");
        AskEditor(dialog, "btAbsenceRename");
    }

    struct Answer {
        std::string answers;
        bool enabled;
    };
    std::map<QString, Answer> editorAnswers;
};

TEST_F(InputMethodTest, InputMethodsComposeExactlyWhereUsersWrite) {
    OpenEveryWindow();
    const struct {
        const char* window;
        const char* control;
        bool composes;
    } rows[] = {
        {"SendForm", "mmSendMessage", true},
        {"RecvForm", "mmRecvMessage", false},
        {"AbsenceForm", "mmAbsenceMessage", false},
        {"InputLineForm", "mmLine", true},
        {"InputTextForm", "mmText", true},
        {"InputMessageForm", "mmRecvMessage", false},
        {"EventForm", "scMessage", false},
        {"LogForm", "mmLog", false},
        {"LogForm", "edSearch", true},
        {"OptionForm", "edHandleName", true},
        {"OptionForm", "edMachineName", false},
        {"OptionForm", "edIPAddress", false},
        {"OptionForm", "mmAbsenceMessage", true},
        {"OptionForm", "edEventAutoCloseTime", false},
        {"OptionForm", "edCustomizeSoundFile1", true},
        {"OptionForm", "edNetworkPortNo", false},
        {"OptionNetworkAddForm", "edNetworkAdd", false},
        {"OptionAbsenceAddForm", "edAbsenceAdd", true},
        {"OptionAbsenceNameForm", "edAbsenceName", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.window) + "/" + row.control);
        const QString key = QString::fromLatin1(row.window) + QLatin1Char('/') + QLatin1String(row.control);
        if (editorAnswers.count(key)) {
            EXPECT_TRUE(editorAnswers[key].enabled);
            EXPECT_EQ(editorAnswers[key].answers, Composes(row.composes));
            continue;
        }
        QWidget* window = OpenWindow(row.window);
        ASSERT_NE(window, nullptr) << "did not open";
        auto* control = test::Child<QWidget>(window, row.control);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isEnabled());
        EXPECT_EQ(InputMethodAnswers(control), Composes(row.composes));
        if (!row.composes) {
            EXPECT_FALSE(control->testAttribute(Qt::WA_InputMethodEnabled));
        }
    }
    // The reply's memo is written in like the send window's.
    int sendWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->objectName() != QLatin1String("SendForm")) continue;
        ++sendWindows;
        EXPECT_EQ(InputMethodAnswers(test::Child<QWidget>(w, "mmSendMessage")), Composes(true));
    }
    EXPECT_EQ(sendWindows, 2) << "the send window and the reply";

    // And every other text of these windows: read-only ones never compose, nor the three
    // edits of numbers and addresses; every other enabled one does.
    int texts = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!IsText(w) || !w->isEnabled()) continue;
            ++texts;
            const bool composes = !IsReadOnly(w) && !kInputMethodOff.count(w->objectName());
            EXPECT_EQ(InputMethodAnswers(w), Composes(composes))
                << window->objectName().toStdString() << "/" << w->objectName().toStdString() << " "
                << w->metaObject()->className();
        }
    }
    EXPECT_GE(texts, 18);
}

TEST_F(InputMethodTest, ReadOnlyTextsTakeNoInputMethodTextAndStaySelectable) {
    OpenEveryWindow();
    test::Child<QPlainTextEdit>(OpenWindow("LogForm"), "mmLog")->setPlainText(U8("ログの本文です"));
    const struct {
        const char* window;
        const char* control;
    } rows[] = {
        {"RecvForm", "mmRecvMessage"},
        {"AbsenceForm", "mmAbsenceMessage"},
        {"InputMessageForm", "mmRecvMessage"},
        {"EventForm", "scMessage"},
        {"LogForm", "mmLog"},
        {"OptionForm", "edMachineName"},
        {"OptionForm", "edIPAddress"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.window) + "/" + row.control);
        QWidget* window = OpenWindow(row.window);
        ASSERT_NE(window, nullptr);
        auto* control = test::Child<QWidget>(window, row.control);
        ASSERT_NE(control, nullptr);
        const std::string before = TextOf(control);
        ASSERT_FALSE(before.empty());

        // A composition, then its commit, as an input method sends them.
        EXPECT_EQ(CompositionShown(control, U8("かいぎ")), "");
        QInputMethodEvent commit;
        commit.setCommitString(U8("訂正"));
        QCoreApplication::sendEvent(control, &commit);
        EXPECT_EQ(TextOf(control), before);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
            EXPECT_EQ(LaidOutComposition(memo), "");
        }

        // Dragging over a memo's first line with the mouse still selects it,
        if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
            const QTextBlock first = memo->document()->firstBlock();
            QTextCursor from(first), to(first);
            to.movePosition(QTextCursor::EndOfBlock);
            const QPoint start = memo->cursorRect(from).center(), end = memo->cursorRect(to).center();
            QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, start);
            QTest::mouseMove(memo->viewport(), end);
            QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, end);
            EXPECT_EQ(memo->textCursor().selectedText().toStdString(), first.text().toStdString());
            EXPECT_FALSE(first.text().isEmpty());
        }
        // and selecting everything by keyboard and copying it still works.
        QGuiApplication::clipboard()->clear();
        control->setFocus();
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(control, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), before);
    }

    // Nothing of it reaches the reply either.
    QTest::mouseClick(test::Child<QPushButton>(OpenWindow("RecvForm"), "btReturn"), Qt::LeftButton);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->objectName() != QLatin1String("SendForm")) continue;
        const std::string reply = TextOf(test::Child<QWidget>(w, "mmSendMessage"));
        EXPECT_EQ(reply.find("訂正"), std::string::npos) << reply;
        EXPECT_EQ(reply.find("かいぎ"), std::string::npos) << reply;
    }
}

// Full-width digits and full stops, typed, pasted or committed by an input method, are
// their ASCII forms in the edit and in the settings file after Apply.
TEST_F(InputMethodTest, FullWidthDigitsAndStopsAreTakenAsAscii) {
    using Enter = std::function<void(QLineEdit*, const QString&)>;
    const Enter typed = [](QLineEdit* e, const QString& text) { TypeText(e, text); };
    const Enter pasted = [](QLineEdit* e, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        e->paste();
    };
    // As an input method sends it: the composition, then its commit.
    const Enter committed = [](QLineEdit* e, const QString& text) {
        EXPECT_EQ(CompositionShown(e, text), "");
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(e, &commit);
    };
    const struct {
        const char* name;
        const char* control;
        const char* before;  // the text there, the caret after its first character
        Enter enter;
        const char* entered;
        const char* shown;
        int caret;
        const char* key;
        const char* stored;
    } cases[] = {
        {"typed seconds", "edEventAutoCloseTime", "", typed, "３０", "30", 2, "EventAutoCloseTime", "30"},
        {"seconds pasted past the limit", "edEventAutoCloseTime", "", pasted, "１２３４", "123", 3,
         "EventAutoCloseTime", "123"},
        {"seconds committed inside", "edEventAutoCloseTime", "10", committed, "９", "190", 2, "EventAutoCloseTime",
         "190"},
        {"pasted port", "edNetworkPortNo", "", pasted, "５１００１", "51001", 5, "NetworkPortNo", "51001"},
        {"committed port", "edNetworkPortNo", "", committed, "５１００１", "51001", 5, "NetworkPortNo", "51001"},
        {"typed port, half and full", "edNetworkPortNo", "", typed, "6００0０", "60000", 5, "NetworkPortNo", "60000"},
        {"committed address", "edNetworkAdd", "", committed, "１０．９９．０．２", "10.99.0.2", 9, "NetworkBroadcast",
         "10.99.0.2"},
        {"pasted address, ideographic stops", "edNetworkAdd", "", pasted, "１０。９９。０。３", "10.99.0.3", 9,
         "NetworkBroadcast", "10.99.0.3"},
        {"typed address inside", "edNetworkAdd", "14", typed, "０．９９．０．", "10.99.0.4", 8, "NetworkBroadcast",
         "10.99.0.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(IniPath()));
        TOptionForm* d = Open();
        ASSERT_NE(d, nullptr);
        test::Child<QCheckBox>(d, "cbEventAutoClose")->setChecked(true);
        test::Child<QCheckBox>(d, "cbNetworkPort")->setChecked(true);
        auto enter = [&c](QLineEdit* edit) {
            edit->setText(U8(c.before));
            edit->setCursorPosition(edit->text().isEmpty() ? 0 : 1);
            edit->setFocus();
            c.enter(edit, U8(c.entered));
            EXPECT_EQ(edit->text().toStdString(), c.shown);
            EXPECT_EQ(edit->cursorPosition(), c.caret);
        };
        if (std::string(c.control) == "edNetworkAdd") {
            WithEditor([&enter](TOptionEditorForm* e) {
                enter(EditOf(e));
                test::Child<QPushButton>(e, "btOk")->click();
            });
            test::Child<QPushButton>(d, "btNetworkAdd")->click();
        } else {
            enter(test::Child<QLineEdit>(d, c.control));
        }
        boxes.boxes.clear();
        d->btUpdateClick();
        EXPECT_TRUE(d->Success()) << boxes.Texts().join(u'|').toStdString();
        EXPECT_EQ(IniFile(IniPath()).ReadString("Option", c.key, "(none)"), c.stored);
        delete d;
        Options.NetworkPort = false;
        Options.NetworkPortNo = 51000;
        form->TWN.SetBroadcastIP("");
    }
}

}  // namespace
}  // namespace tw::test
