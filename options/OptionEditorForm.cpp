/*
 * Builds the small one-edit dialogs and runs their OK and Cancel flow. The constructor lays out
 * the prompt, edit and buttons and centres the window. OK or Enter then calls the derived class's
 * Check, and a pass sets FAccepted and closes. Closing only hides the dialog, so the caller can
 * still read Accepted and Text before deleting it.
 */
#include "options/OptionEditorForm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "ui/SubUnit.h"
#include "ui/Widgets.h"

namespace tw {

// Strips spaces and tabs at both ends and keeps those inside: " a b\t" has its first kept byte at
// 1 and its last at 3, so three bytes, "a b", remain. Searching bytes cannot split a CP932
// double-byte character, whose second byte is never a space or tab.
std::string TrimBlanks(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    // Empty or all-blank text has nothing to keep; npos passed on to substr would throw.
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

TOptionEditorForm::TOptionEditorForm(QWidget* owner, const QString& caption, const QString& prompt,
                                     const QString& label, const QString& editName, QLineEdit* edit)
    : QDialog(nullptr), owner_(owner) {
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Closing this dialog must not count as closing the program's last window.
    setAttribute(Qt::WA_QuitOnClose, false);

    laPrompt = new QLabel(prompt, this);
    laPrompt->setObjectName(QStringLiteral("laPrompt"));
    laPrompt->setTextFormat(Qt::PlainText);
    QPalette blue = laPrompt->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    laPrompt->setPalette(blue);

    laEdit = new QLabel(label, this);
    laEdit->setObjectName(QStringLiteral("laEdit"));
    laEdit->setTextFormat(Qt::PlainText);
    // A derived class may pass its own kind of edit; setParent hands its ownership to the dialog.
    edEdit = edit ? edit : new QLineEdit;
    edEdit->setParent(this);
    edEdit->setObjectName(editName);
    edEdit->setAccessibleName(label);
    edEdit->setMinimumWidth(220);
    laEdit->setBuddy(edEdit);

    btOk = new QPushButton(QStringLiteral("OK(&O)"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setAccessibleName(QStringLiteral("OK"));
    btCancel = new QPushButton(QStringLiteral("キャンセル(&C)"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAccessibleName(QStringLiteral("キャンセル"));
    // Enter in the edit is OK; no default button, or Enter would press it a second time.
    for (QPushButton* b : {btOk, btCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(laPrompt);
    auto* row = new QHBoxLayout;
    row->addWidget(laEdit);
    row->addWidget(edEdit, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());

    connect(edEdit, &QLineEdit::returnPressed, this, &TOptionEditorForm::btOkClick);
    connect(btOk, &QPushButton::clicked, this, &TOptionEditorForm::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &TOptionEditorForm::btCancelClick);

    RemoveSystemMenuItems(this);
    // Done before the first show, since changing window flags hides a visible window.
    if (Options.CustomizeShowTopMost) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->geometry().size();
        move((s.width() - width()) / 2, (s.height() - height()) / 2);
    }
    FAccepted = false;
}

std::string TOptionEditorForm::Text() const {
    return FromQString(edEdit->text());
}

void TOptionEditorForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The native window handles exist only once the windows have been created, so the owner is
    // tied here and not in the constructor.
    if (owner_ && owner_->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(owner_->windowHandle());
    edEdit->setFocus();
}

// Returns false so that a Check can refuse and leave in one statement.
bool TOptionEditorForm::Refuse(const char* utf8) {
    edEdit->setFocus();
    MessageBox(QString::fromUtf8(utf8), BoxIcon::Warning, BoxButtons::Ok, this);
    return false;
}

void TOptionEditorForm::btOkClick() {
    if (!Check()) return;
    FAccepted = true;
    close();
}

void TOptionEditorForm::btCancelClick() {
    close();
}

}  // namespace tw
