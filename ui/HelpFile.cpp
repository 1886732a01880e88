#include "ui/HelpFile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "ui/SubUnit.h"

namespace tw {

std::string HelpFilePath() {
    QStringList candidates;
    candidates << QString::fromStdString(ProgramPath) + QStringLiteral("help/index.html");
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html")
                   << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tellwater2/help/index.html");
    for (const QString& c : candidates)
        if (QFileInfo::exists(c)) return QFileInfo(c).absoluteFilePath().toStdString();
    return std::string();
}

bool OpenHelp(const std::string& anchor) {
    const std::string path = HelpFilePath();
    if (path.empty()) return false;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
    return QDesktopServices::openUrl(url);
}

}  // namespace tw
