// Every control of the program's windows has an accessible name (its caption, label or
// hint), as a screen reader reads it through Qt's accessibility interface.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

#include "conversation/Conversation.h"
#include "conversation/InputLineUnit.h"
#include "conversation/InputSelectUnit.h"
#include "conversation/InputTextUnit.h"
#include "shell/VersionUnit.h"
#include "tests/gui/MainFormFixture.h"

namespace tw::test {
namespace {

bool IsControl(const QWidget* w) {
    const QString name = w->objectName();
    if (name.isEmpty() || name.startsWith(QStringLiteral("qt_"))) return false;  // Qt's own parts
    if (name.startsWith(QStringLiteral("pb"))) return true;                      // drawing boxes
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w);
}

// "window/control" for every control without a name.
QStringList Unnamed(QWidget* window, int& controls) {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!IsControl(w)) continue;
        ++controls;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        const QString text = iface ? iface->text(QAccessible::Name).trimmed() : QString();
        if (text.isEmpty()) out << window->objectName() + QLatin1Char('/') + w->objectName();
    }
    return out;
}

class AccessibilityTest : public MainFormTest {};

TEST_F(AccessibilityTest, EveryControlOfEveryWindowHasAName) {
    // One of each window, the way the program opens them.
    ShowVersionForm();
    ShowSendForm(std::string(), "PEERA", "Tellwater2");
    InjectMessage("hello", "M-1");
    ShowRecvForm();
    ShowAbsenceForm(Sjis("相手A"), "PEERA", "Tellwater2", Sjis("会議中"), "t");
    ShowInputLineForm(form->TWN, Sjis("相手A"), "PEERA", "Tellwater2", "Q", "Label", "L-1");
    ShowInputTextForm(form->TWN, Sjis("相手A"), "PEERA", "Tellwater2", "Q", "T-1");
    ShowInputSelectForm(form->TWN, Sjis("相手A"), "PEERA", "Tellwater2", "Q", "a&:b", "1&:2", "S-1");
    ShowInputMessageForm("PEERA", "Tellwater2", Sjis("相手A"), "Notice", "t");

    QStringList unnamed;
    QStringList windows;
    int controls = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() && w != form.get()) continue;
        windows << w->objectName();
        unnamed << Unnamed(w, controls);
    }
    for (const char* expected : {"MainForm", "VersionForm", "SendForm", "RecvForm", "AbsenceForm", "InputLineForm",
                                 "InputTextForm", "InputSelectForm", "InputMessageForm"})
        EXPECT_TRUE(windows.contains(QString::fromLatin1(expected))) << expected << " did not open";
    EXPECT_GT(controls, 30);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();

    // The tool buttons read their hints; the peer list and the logo say what they are.
    auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).toStdString();
    };
    EXPECT_EQ(name(test::Child<QToolButton>(form.get(), "sbSend")), "メッセージ送信");
    EXPECT_EQ(name(test::Child<QToolButton>(form.get(), "sbAbsence")), "不在");
}

}  // namespace
}  // namespace tw::test
