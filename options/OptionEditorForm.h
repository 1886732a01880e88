#pragma once
// The small dialogs of the options dialog's editors: a blue prompt line, a labelled
// edit, OK and Cancel. OK runs the dialog's check; only a passed check sets the
// acceptance flag and closes. Cancel and the close button leave the flag false.

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tw {

class TOptionEditorForm : public QDialog {
    Q_OBJECT
public:
    // The owner is the options dialog: a transient owner only, not a Qt parent, since
    // the owner is disabled while its editor is open and a child would be disabled too.
    // edit: the edit to lay out, which the dialog takes; a plain line edit when none.
    TOptionEditorForm(QWidget* owner, const QString& caption, const QString& prompt, const QString& label,
                      const QString& editName, QLineEdit* edit = nullptr);

    bool Accepted() const { return FAccepted; }
    // The edit's text as CP932 bytes.
    std::string Text() const;

public slots:
    void btOkClick();
    void btCancelClick();

protected:
    // Found by their object names from outside, as a user finds them by their captions.
    QLabel* laPrompt;
    QLabel* laEdit;
    QLineEdit* edEdit;
    QPushButton* btOk;
    QPushButton* btCancel;

    // Shows the refusal and returns false, or returns true.
    virtual bool Check() = 0;
    // Focuses the edit and warns.
    bool Refuse(const char* utf8);
    void showEvent(QShowEvent* event) override;

private:
    QWidget* owner_;
    bool FAccepted = false;
};

// Blanks around a name would not come back from the settings file.
std::string TrimBlanks(const std::string& text);

}  // namespace tw
