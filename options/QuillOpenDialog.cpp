/*
 * Keeps one file dialog for repeated use: each accepted run stores the chosen path, which
 * FileName() returns and the next run preselects. The show and hide events set what DialogOpen()
 * and DialogHandle() report, so that state follows the window itself.
 */
#include "options/QuillOpenDialog.h"

#include <QFileInfo>

#include "ui/Widgets.h"

namespace tw {

TQuillOpenDialog::TQuillOpenDialog() : QFileDialog(nullptr) {
    setObjectName(QStringLiteral("QuillOpenDialog"));
    // Qt's own dialog, not the desktop's: it follows the program's language and flags.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::ReadOnly, false);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilter(QStringLiteral("WAVEファイル(*.WAV)"));
    setWindowTitle(WindowCaption(QStringLiteral("サウンドファイル選択")));
    setAttribute(Qt::WA_QuitOnClose, false);
}

// The window flag is set before exec(), since changing it on a visible window would hide it, and
// showEvent reads FTopMost. Cancelling returns false and keeps the earlier fileName_.
bool TQuillOpenDialog::ExecuteTopMost(bool topMost, const QString& initialPath) {
    FTopMost = topMost;
    setWindowFlag(Qt::WindowStaysOnTopHint, FTopMost);
    const QFileInfo info(initialPath);
    // A folder is opened itself; for "/a/b.wav" the dialog starts in "/a", even if b.wav no longer
    // exists.
    if (!initialPath.isEmpty() && info.isDir())
        setDirectory(info.absoluteFilePath());
    else if (!initialPath.isEmpty() && info.absoluteDir().exists())
        setDirectory(info.absolutePath());
    if (!fileName_.isEmpty()) selectFile(QFileInfo(fileName_).fileName());
    if (exec() != QDialog::Accepted || selectedFiles().isEmpty()) return false;
    fileName_ = QFileInfo(selectedFiles().constFirst()).absoluteFilePath();
    return true;
}

void TQuillOpenDialog::showEvent(QShowEvent* event) {
    if (FTopMost) FDialogHandle = window();
    FDialogOpen = true;
    QFileDialog::showEvent(event);
}

void TQuillOpenDialog::hideEvent(QHideEvent* event) {
    FDialogHandle = nullptr;
    FDialogOpen = false;
    QFileDialog::hideEvent(event);
}

}  // namespace tw
