#include "shell/OptionTarget.h"

#include "platform/ErrorReport.h"
#include "shell/EventUnit.h"
#include "shell/MainUnit.h"
#include "ui/SubUnit.h"

namespace tw {

namespace {

// The one main window of the run; Apply runs only while it exists.
TMainForm* Main() {
    return static_cast<TMainForm*>(MainForm);
}

class TMainWindowTarget : public TOptionTarget {
public:
    TTellwaterNetwork& Engine() override { return Main()->TWN; }
    void SetMainTopMost(bool on) override { SetWindowTopMost(Main(), on); }
    void SetEventTopMost(bool on) override {
        if (EventForm) SetWindowTopMost(EventForm, on);
    }
    void BuildAbsenceMenus() override { Main()->BuildAbsenceMenus(); }
    void ApplyTaskbarMode() override {
        TMainForm* form = Main();
        bool visible = form->isVisible();
        form->hide();
        if (form->TrayHidesWindow()) {
            // Off the taskbar: a hidden window has no taskbar entry.
            if (form->isMinimized()) {
                form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
                visible = false;
            }
        } else if (!visible) {
            form->setWindowState(form->windowState() | Qt::WindowMinimized);
            visible = true;
        }
        form->setVisible(visible);
        // Switched on where a notification area is up but no icon was made yet; told
        // when there is none, since the icon would not appear.
        form->EnsureTrayIcon();
        form->TellMissingTray();
    }
    void ShowError(const std::string& text) override { ShowGeneralError(text); }
};

}  // namespace

TOptionTarget& MainWindowOptionTarget() {
    static TMainWindowTarget target;
    return target;
}

}  // namespace tw
