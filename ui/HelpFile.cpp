/*
 * Finds the help page on disk and hands it to HelpUrlOpener as a local file URL, with the anchor
 * as its fragment. The search runs again on each OpenHelp call, so a page added or removed during
 * the run is noticed.
 */
#include "ui/HelpFile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "platform/MessageBox.h"
#include "ui/SubUnit.h"

namespace tw {

std::function<bool(const QUrl&)> HelpUrlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

namespace {

QString BesideProgram() {
    return QString::fromStdString(ProgramPath) + QStringLiteral("help/index.html");
}

}  // namespace

std::string HelpFilePath() {
    QStringList candidates;
    candidates << BesideProgram();
    // applicationDirPath needs the application object; without one, only the path beside the
    // program is tried.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html")
                   << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tellwater2/help/index.html");
    for (const QString& c : candidates)
        if (QFileInfo::exists(c)) return QFileInfo(c).absoluteFilePath().toStdString();
    return std::string();
}

bool OpenHelp(const std::string& anchor) {
    const std::string path = HelpFilePath();
    if (path.empty()) {
        // The box names the first candidate only, even when the installed places were searched
        // too.
        MessageBox(QStringLiteral("ヘルプファイルが見つかりません。\r") + QDir::toNativeSeparators(BesideProgram()),
                   BoxIcon::Warning);
        return false;
    }
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
    if (HelpUrlOpener(url)) return true;
    MessageBox(QStringLiteral("ヘルプを表示できませんでした。ブラウザが使えるか確認してください。\r") +
                   QDir::toNativeSeparators(QString::fromStdString(path)),
               BoxIcon::Warning);
    return false;
}

}  // namespace tw
