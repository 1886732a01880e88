// The lists of the options dialog: the absence kinds and their messages, the direct
// addresses, and the sound files; each edited through its own small dialog.

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QToolButton>

#include "options/OptionAbsenceAddUnit.h"
#include "options/OptionAbsenceNameUnit.h"
#include "options/OptionNetworkAddUnit.h"
#include "options/OptionUnit.h"
#include "options/QuillOpenDialog.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "platform/Sound.h"
#include "ui/SubUnit.h"

namespace tw {
namespace {

// The memo holds line breaks as LF; the absence table and the file count CR LF.
std::string MemoToMessage(const QString& text) {
    QString crlf = text;
    // Each break grows by one byte: "a", LF, "b" is stored as four bytes, so lengths must be
    // measured after this step.
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return FromQString(crlf);
}

QString MessageToMemo(const std::string& message) {
    QString text = ToQString(message);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

size_t StoredBytes(const QString& text) {
    return MemoToMessage(text).size();
}

// What the user just typed or pasted (the part between what stayed before and after
// it), shortened at its end until the whole text fits the limit.
QString FitInsertion(const QString& before, const QString& after, size_t limit, int& cursor) {
    // The common start and end of the two texts are what stayed; the part of after between them is
    // what was inserted.
    int prefix = 0;
    const int shorter = static_cast<int>(std::min(before.size(), after.size()));
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    // The suffix may use only what the prefix left over, or the two would overlap: going from "aa"
    // to "aaa", the prefix takes 2, the suffix 0, and the inserted part is one "a".
    int suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QString head = after.left(prefix);
    const QString tail = after.right(suffix);
    const QString inserted = after.mid(prefix, after.size() - prefix - suffix);
    const size_t fixed = StoredBytes(head + tail);
    size_t used = fixed;
    int kept = 0;
    while (kept < inserted.size()) {
        // A surrogate pair is kept or dropped as a whole, since half of it is no character.
        const int width = inserted[kept].isHighSurrogate() && kept + 1 < inserted.size() ? 2 : 1;
        const size_t bytes = StoredBytes(inserted.mid(kept, width));
        // With a limit of 1023 and 1020 bytes fixed, one two-byte character fits (1022) and a
        // second would make 1024, so the loop stops there.
        if (used + bytes > limit) break;
        used += bytes;
        kept += width;
    }
    // The cursor goes right after the last inserted character that was kept.
    cursor = prefix + kept;
    if (fixed > limit) return before;  // nothing inserted can make an over-long text fit
    return head + inserted.left(kept) + tail;
}

}  // namespace

std::vector<std::string> TOptionForm::KindTitles() const {
    std::vector<std::string> titles;
    // Row i of the combo box is entry i of FAbsence; the combo's count tells how many entries are
    // in use.
    for (int i = 0; i < cbAbsence->count(); ++i) titles.push_back(FAbsence[static_cast<size_t>(i)].Title);
    return titles;
}

void TOptionForm::FillAbsenceKinds() {
    const QSignalBlocker block(cbAbsence);
    for (int i = cbAbsence->count(); i < AbsenceCount(FAbsence); ++i)
        cbAbsence->addItem(ToQString(FAbsence[static_cast<size_t>(i)].Title));
}

std::vector<std::string> TOptionForm::Addresses() const {
    std::vector<std::string> addresses;
    for (int i = 0; i < lbNetworkList->count(); ++i) addresses.push_back(FromQString(lbNetworkList->item(i)->text()));
    return addresses;
}

void TOptionForm::cbAbsenceChange() {
    const int i = cbAbsence->currentIndex();
    const bool selected = i >= 0;
    FFilling = true;
    mmAbsenceMessage->setEnabled(selected);
    mmAbsenceMessage->setPlainText(selected ? MessageToMemo(FAbsence[static_cast<size_t>(i)].Message)
                                            : U("不在の種類を選択してください。"));
    FFilling = false;
    btAbsenceRename->setEnabled(selected);
    btAbsenceDelete->setEnabled(selected);
    btAbsenceAdd->setEnabled(cbAbsence->count() < kAbsenceKinds);
}

void TOptionForm::mmAbsenceMessageChange() {
    QString text = mmAbsenceMessage->toPlainText();
    // The settings file gives back at most 1023 bytes: the memo keeps no more than that,
    // so what the user sees is what comes back.
    if (!FFilling && StoredBytes(text) > kAbsenceMessageBytes) {
        int cursor = 0;
        text = FitInsertion(FMemoText, text, kAbsenceMessageBytes, cursor);
        // Setting the text can bring this handler up again; the flag keeps that nested call from
        // cutting a second time.
        FFilling = true;
        mmAbsenceMessage->setPlainText(text);
        // setPlainText sends the cursor to the start, so it is put back where the typing ended.
        QTextCursor c = mmAbsenceMessage->textCursor();
        c.setPosition(std::min(cursor, static_cast<int>(text.size())));
        mmAbsenceMessage->setTextCursor(c);
        FFilling = false;
    }
    // Kept for the next call, which needs the text before the edit to find what was inserted.
    // Fills by code must pass here too, or the next edit would be compared with another kind's
    // message.
    FMemoText = text;
    Changed();
    const int i = cbAbsence->currentIndex();
    // With no kind selected the memo shows only the hint, which must not be stored.
    if (i >= 0) FAbsence[static_cast<size_t>(i)].Message = MemoToMessage(text);
}

void TOptionForm::RunModeless(QWidget* editor) {
    // Only this form is blocked. The nested loop still delivers other events, which is why the Add
    // handlers test FEditor first.
    setEnabled(false);
    FEditor = editor;
    auto* dialog = static_cast<QDialog*>(editor);
    QEventLoop loop;
    // Connected before the dialog is shown, so its closing cannot be missed. The editor outlives
    // the loop, and the caller reads its result before EndEditor.
    connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog->show();
    BringToFront(dialog);
    // The rest of the program stays usable; the program's end leaves this loop too.
    if (dialog->isVisible()) loop.exec();
}

void TOptionForm::EndEditor() {
    QWidget* editor = FEditor;
    // FEditor is cleared before the delete, so it never points at a destroyed editor. Callers must
    // copy the text and the accepted state first.
    FEditor = nullptr;
    delete editor;
    setEnabled(true);
    BringToFront(this);
}

void TOptionForm::btAbsenceAddClick() {
    if (FEditor || cbAbsence->count() >= kAbsenceKinds) return;
    // The kinds kept after the gap join the list behind the new one: their names are taken too.
    std::vector<std::string> titles = KindTitles();
    for (size_t n = titles.size() + 1; n < kAbsenceKinds && !FAbsence[n].Title.empty(); ++n)
        titles.push_back(FAbsence[n].Title);
    auto* editor = new TOptionAbsenceAddForm(this, titles);
    RunModeless(editor);
    const bool accepted = editor->Accepted();
    const std::string title = TrimBlanks(editor->Text());
    EndEditor();
    if (!accepted) return;
    const int count = cbAbsence->count();
    // The gap may still hold a message that no kind shows; it is not this kind's.
    FAbsence[static_cast<size_t>(count)] = {title, ""};
    FillAbsenceKinds();
    {
        const QSignalBlocker block(cbAbsence);
        cbAbsence->setCurrentIndex(count);
    }
    cbAbsenceChange();
    Changed();
}

void TOptionForm::btAbsenceRenameClick() {
    const int i = cbAbsence->currentIndex();
    // An index of -1 means no kind is selected, so there is nothing to rename.
    if (FEditor || i < 0) return;
    auto* editor = new TOptionAbsenceNameForm(this, KindTitles(), i);
    setEnabled(false);
    FEditor = editor;
    editor->exec();  // modal: every other window of the program waits
    const bool accepted = editor->Accepted();
    const std::string title = TrimBlanks(editor->Text());
    EndEditor();
    if (!accepted) return;
    FAbsence[static_cast<size_t>(i)].Title = title;
    cbAbsence->setItemText(i, ToQString(title));
    cbAbsenceChange();
}

void TOptionForm::btAbsenceDeleteClick() {
    const int i = cbAbsence->currentIndex();
    if (i < 0) return;
    const QString question = ToQString(FAbsence[static_cast<size_t>(i)].Title) + U(" を削除してもよろしいですか？");
    if (WindowModalMessageBox(question, BoxIcon::Question, BoxButtons::YesNo, this) != BoxResult::Yes) return;
    // The listed kinds move up; what lies after them stays where it is.
    const int count = cbAbsence->count();
    for (int n = i; n + 1 < count; ++n) FAbsence[static_cast<size_t>(n)] = FAbsence[static_cast<size_t>(n) + 1];
    FAbsence[static_cast<size_t>(count - 1)] = {};
    {
        const QSignalBlocker block(cbAbsence);
        cbAbsence->removeItem(i);
        cbAbsence->setCurrentIndex(-1);
    }
    cbAbsenceChange();
}

void TOptionForm::UpdateNetworkButtons() {
    btNetworkDelete->setEnabled(!lbNetworkList->selectedItems().isEmpty());
    // The same limit is tested again in btNetworkAddClick before an editor is opened.
    btNetworkAdd->setEnabled(lbNetworkList->count() < kMaxDirectAddresses);
}

void TOptionForm::lbNetworkListClick() {
    UpdateNetworkButtons();
}

void TOptionForm::btNetworkAddClick() {
    if (FEditor || lbNetworkList->count() >= kMaxDirectAddresses) return;
    auto* editor = new TOptionNetworkAddForm(this, Addresses());
    RunModeless(editor);
    const bool accepted = editor->Accepted();
    const std::string address = editor->Text();  // the normal form once accepted
    EndEditor();
    if (!accepted) return;
    // Constructing the item with the list as parent appends it and gives the list ownership.
    auto* item = new QListWidgetItem(ToQString(address), lbNetworkList);
    lbNetworkList->scrollToItem(item, QAbstractItemView::PositionAtTop);
    UpdateNetworkButtons();
    Changed();
}

void TOptionForm::btNetworkDeleteClick() {
    if (WindowModalMessageBox(U("選択されているIPアドレスを削除します。よろしいですか？"), BoxIcon::Question,
                              BoxButtons::YesNo, this) != BoxResult::Yes)
        return;
    for (int i = lbNetworkList->count() - 1; i >= 0; --i)
        if (lbNetworkList->item(i)->isSelected()) delete lbNetworkList->takeItem(i);
    UpdateNetworkButtons();
    Changed();
}

void TOptionForm::sbCustomizeSoundSearchClick(int row) {
    QLineEdit* edit = edCustomizeSoundFile[static_cast<size_t>(row)];
    // If the file dialog is not confirmed, the edit keeps its text.
    if (!dlSoundFile->ExecuteTopMost(Options.CustomizeShowTopMost, edit->text())) return;
    edit->setText(dlSoundFile->FileName());
    edit->setFocus();
}

void TOptionForm::sbCustomizeSoundPlayClick(int row) {
    // The file as it stands in the edit, applied or not; test play changes nothing.
    PlaySoundFile(FromQString(edCustomizeSoundFile[static_cast<size_t>(row)]->text()));
}

}  // namespace tw
