#pragma once
// The sound-file picker: Qt's own file dialog (so it speaks Japanese with the
// program's translation) that can put itself on top of a topmost options dialog, and
// tells the notification-area icon while it is shown.

#include <QFileDialog>

namespace tw {

class TQuillOpenDialog : public QFileDialog {
    Q_OBJECT
public:
    TQuillOpenDialog();

    // Runs the dialog modally, topmost when asked; true when a file was chosen (its
    // full path is then FileName()).
    bool ExecuteTopMost(bool topMost, const QString& initialPath);
    QString FileName() const { return fileName_; }

    // True from the moment the dialog is shown until it closes.
    bool DialogOpen() const { return FDialogOpen; }
    // While shown in topmost mode, its window; otherwise nullptr.
    QWidget* DialogHandle() const { return FDialogHandle; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool FTopMost = false;
    bool FDialogOpen = false;
    QWidget* FDialogHandle = nullptr;
    QString fileName_;
};

}  // namespace tw
