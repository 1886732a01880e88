#pragma once
// The options dialog opened from the menu of a main window that is logged in on the
// fake segment, with helpers to drive its editors, which run in loops of their own.

#include <QAccessible>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "options/OptionEditorForm.h"
#include "options/OptionUnit.h"
#include "options/QuillOpenDialog.h"
#include "tests/gui/FindChild.h"
#include "tests/gui/MainFormFixture.h"

namespace tw::test {

// The control of sound-file row i (0 to 2), whose name carries the row's number from 1.
template <class T>
T* SoundRow(const QWidget* dialog, const char* name, int i) {
    const std::string numbered = name + std::to_string(i + 1);
    return test::Child<T>(dialog, numbered.c_str());
}

class OptionTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        form->FlushPeerList();
    }
    void TearDown() override {
        delete OptionForm;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(OptionForm, nullptr);
        MainFormTest::TearDown();
    }

    TOptionForm* Open() {
        test::Child<QAction>(form.get(), "miOptionOption")->trigger();
        return qobject_cast<TOptionForm*>(OptionForm);
    }

    // Runs fn on the editor the dialog opens next, from inside the editor's loop; an
    // editor still open afterwards is cancelled, so a failing check cannot hang the test.
    void WithEditor(std::function<void(TOptionEditorForm*)> fn) {
        QTimer::singleShot(0, [fn] {
            auto* dialog = qobject_cast<TOptionForm*>(OptionForm);
            auto* editor = dialog ? qobject_cast<TOptionEditorForm*>(dialog->OpenEditor()) : nullptr;
            if (!editor) {
                ADD_FAILURE() << "no editor open";
                return;
            }
            fn(editor);
            if (editor->isVisible()) editor->close();
        });
    }
    // The editor's one edit, which each editor names after what it edits.
    static QLineEdit* EditOf(const QWidget* editor) {
        const QList<QLineEdit*> edits = editor->findChildren<QLineEdit*>();
        if (edits.size() != 1) {
            ADD_FAILURE() << edits.size() << " edits in " << editor->objectName().toStdString();
            return nullptr;
        }
        return edits[0];
    }
    // Types into the editor's edit and presses Enter.
    static void Enter(TOptionEditorForm* editor, const QString& text) {
        EditOf(editor)->setText(text);
        QTest::keyClick(EditOf(editor), Qt::Key_Return);
    }

    std::string IniBytes() const {
        QFile f(QString::fromStdString(IniPath()));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }
    // Key names of a section in file order.
    std::vector<std::string> KeysOf(const std::string& section) const {
        std::vector<std::string> keys;
        bool in = false;
        const std::string text = IniBytes();
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '[')
                in = line == "[" + section + "]";
            else if (in && line.find('=') != std::string::npos)
                keys.push_back(line.substr(0, line.find('=')));
            pos = end + 1;
        }
        return keys;
    }
    void WriteIni(const std::string& bytes) {
        QFile f(QString::fromStdString(IniPath()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    // The help page beside the program, where the dialog looks for it.
    void InstallHelpPage() {
        QDir().mkpath(QString::fromStdString(ProgramPath) + QStringLiteral("help"));
        QFile::copy(QStringLiteral(TW_HELP_PAGE),
                    QString::fromStdString(ProgramPath) + QStringLiteral("help/index.html"));
    }

private:
};

}  // namespace tw::test
