#include "shell/OptionTarget.h"

#include <QWindow>

#include "shell/EventUnit.h"
#include "shell/MainUnit.h"
#include "shell/SubUnit.h"

namespace tw {

TOptionFormLink OptionFormLink;

void SetWindowTopMost(QWidget* window, bool on) {
    if (!window || bool(window->windowFlags() & Qt::WindowStaysOnTopHint) == on) return;
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (window->isVisible() && window->windowHandle()) {
        // Told to the window system through the window itself, so nothing is unmapped.
        window->overrideWindowFlags(flags);
        window->windowHandle()->setFlags(flags);
        return;
    }
    window->setWindowFlags(flags);  // a hidden window stays hidden
}

namespace {

class TMainWindowTarget : public TOptionTarget {
public:
    TTellwaterNetwork& Engine() override { return MainForm->TWN; }
    void SetMainTopMost(bool on) override { SetWindowTopMost(MainForm, on); }
    void SetEventTopMost(bool on) override {
        if (EventForm) SetWindowTopMost(EventForm, on);
    }
    void BuildAbsenceMenus() override { MainForm->BuildAbsenceMenus(); }
    void ApplyTaskbarMode() override {
        TMainForm* form = MainForm;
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
    }
    void ShowError(const std::string& text) override { ShowGeneralError(text); }
};

}  // namespace

TOptionTarget& MainWindowOptionTarget() {
    static TMainWindowTarget target;
    return target;
}

}  // namespace tw
