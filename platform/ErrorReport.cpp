/*
 * Each report first passes a check, on the boxes open or the files already told of, and then goes
 * to one shared box routine.
 */
#include "platform/ErrorReport.h"

#include <QString>
#include <set>

#include "platform/MessageBox.h"
#include "platform/NotShownUnit.h"
#include "platform/QtText.h"

namespace tw {
namespace {

std::set<std::string>& Reported() {
    static std::set<std::string> files;
    return files;
}

void ShowErrorBox(QString text, bool fromNetwork = false) {
    // An ideographic full stop also counts as an ending.
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QChar(0x3002))) text += QLatin1Char('.');
    if (fromNetwork)
        NetworkMessageBox(text, BoxIcon::Error);
    else
        MessageBox(text, BoxIcon::Error);
}

}  // namespace

void ShowGeneralError(const std::string& text) {
    if (MayShowNetworkBox(NotShown::ErrorBox)) ShowErrorBox(ToQString(text));
}

void ShowNetworkError(const std::string& text) {
    if (!NetworkBoxAllowed()) {
        NoteNotShown(NotShown::ErrorBox);
        return;
    }
    ShowErrorBox(ToQString(text), true);
}

void ReportSettingsError(const std::string& fileName, const std::string& text, SettingsAccess access) {
    if (access == SettingsAccess::Untold) return;
    // insert() both records the file and tells whether it is new. A report the user asked for
    // skips the set, so a later unasked failure of that file is still shown once.
    if (access == SettingsAccess::Unasked && !Reported().insert(fileName).second) return;
    ShowErrorBox(QString::fromLocal8Bit(text));
}

void ForgetReportedSettingsErrors() {
    Reported().clear();
}

}  // namespace tw
