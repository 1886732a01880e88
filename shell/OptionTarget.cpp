/*
 * Forwards each request of the options dialog to the main window, its tray, the event window or
 * the general error report, keeping nothing but a reference to the form.
 */
#include "shell/OptionTarget.h"

#include "platform/ErrorReport.h"
#include "shell/EventUnit.h"
#include "shell/MainUnit.h"

namespace tw {

TTellwaterNetwork& TMainWindowOptionTarget::Engine() {
    return form_.TWN;
}

void TMainWindowOptionTarget::SetMainTopMost(bool on) {
    SetWindowTopMost(&form_, on);
}

void TMainWindowOptionTarget::SetEventTopMost(bool on) {
    // Nothing to do while no event window exists.
    if (EventForm) SetWindowTopMost(EventForm, on);
}

void TMainWindowOptionTarget::BuildAbsenceMenus() {
    form_.BuildAbsenceMenus();
}

void TMainWindowOptionTarget::ApplyTaskbarMode() {
    form_.Tray().ApplyTaskbarMode();
}

void TMainWindowOptionTarget::ShowError(const std::string& text) {
    ShowGeneralError(text);
}

}  // namespace tw
