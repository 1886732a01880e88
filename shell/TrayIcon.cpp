// The notification-area icon with its blinking and menu, the two hot keys, and what
// showing, minimising and restoring the main window do.

#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>

#include "conversation/Conversation.h"
#include "shell/MainUnit.h"
#include "options/OptionUnit.h"
#include "ui/SubUnit.h"

namespace tw {

bool TMainForm::TrayHidesWindow() const {
    // Without a notification area a hidden window could not be brought back.
    return Options.CustomizeTaskTray && Options.CustomizeTaskBar && SystemTrayAvailable && SystemTrayAvailable();
}

void TMainForm::PutAwayAfterSend() {
    if (TrayHidesWindow())
        hide();
    else
        showMinimized();
}

void TMainForm::RecvQueueEmptied() {
    SetRecvIndicators(false);
    StopBlink();
    SetTaskTrayIcon(Options.CustomizeTaskTray, "Tellwater 2", 1 + (TWN.Absence() ? 1 : 0));
    if (RecvForm) RecvFormNextEnabler(false);
}

void TMainForm::ApplyTaskbarMode() {
    bool visible = isVisible();
    hide();
    if (TrayHidesWindow()) {
        // Off the taskbar: a hidden window has no taskbar entry.
        if (isMinimized()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            visible = false;
        }
    } else if (!visible) {
        setWindowState(windowState() | Qt::WindowMinimized);
        visible = true;
    }
    setVisible(visible);
    // Switched on where a notification area is up but no icon was made yet; told when
    // there is none, since the icon would not appear.
    EnsureTrayIcon();
    TellMissingTray();
}

void TMainForm::SetUpVisibility() {
    startHidden_ = TrayHidesWindow() && Options.CustomizeStartFormHide;
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TMainForm::FormShow() {
    if (!FirstShow) return;
    FirstShow = false;
    if (Options.CustomizeStartFormHide && !TrayHidesWindow())
        QTimer::singleShot(0, this, [this] { showMinimized(); });
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayHidesWindow())
        // The caption's minimise button: in tray-only mode the window goes to the tray.
        QTimer::singleShot(0, this, [this] { SysCommand(SC_MINIMIZE); });
}

void TMainForm::SysCommand(int command) {
    if (command == SC_MINIMIZE) {
        if (TrayHidesWindow()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        } else {
            showMinimized();
        }
    } else if (command == SC_RESTORE) {
        showNormal();
    }
}

void TMainForm::TrayCallback(TrayMouse mouse) {
    // While the options dialog's sound-file picker is shown, the icon only brings it forward.
    if (QWidget* picker = OptionPickerWindow()) {
        if (mouse != TrayMouse::DoubleClick) BringToFront(picker);
        return;
    }
    switch (mouse) {
        case TrayMouse::LeftDown:
            if (miMessageRecv->isEnabled() && !RecvQueueEmpty(RecvMessages)) ShowRecvForm();
            break;
        case TrayMouse::DoubleClick:
            if (Options.CustomizeTaskBar) {
                show();
                if (isMinimized()) showNormal();
            } else {
                showNormal();
            }
            BringToFront(this);
            break;
        case TrayMouse::RightDown:
            pmTaskMenu->popup(QCursor::pos());
            break;
        case TrayMouse::Activate:
            // With nothing waiting the user clicked for the window, as a double click asks.
            if (miMessageRecv->isEnabled() && !RecvQueueEmpty(RecvMessages))
                ShowRecvForm();
            else
                TrayCallback(TrayMouse::DoubleClick);
            break;
    }
}

void TMainForm::HotKey(int id) {
    if (id == kHotKeyShow)
        TrayCallback(TrayMouse::DoubleClick);
    else if (id == kHotKeyRecv)
        TrayCallback(TrayMouse::LeftDown);
}

void TMainForm::tmTaskAnimationTimer() {
    tmTaskAnimationTag = tmTaskAnimationTag == 0 ? 1 + (TWN.Absence() ? 1 : 0) : 0;
    SetTaskTrayIcon(Options.CustomizeTaskTray, "Tellwater 2", tmTaskAnimationTag);
}

void TMainForm::StartBlink() {
    if (!tmTaskAnimation->isActive()) tmTaskAnimation->start();
}

void TMainForm::StopBlink() {
    tmTaskAnimation->stop();
    tmTaskAnimationTag = 0;
}

void TMainForm::SetTrayImageAfterStateChange() {
    // During the empty phase the next tick shows the new state.
    if (!tmTaskAnimation->isActive() || tmTaskAnimationTag != 0)
        SetTaskTrayIcon(Options.CustomizeTaskTray, "Tellwater 2", 1 + (TWN.Absence() ? 1 : 0));
}

}  // namespace tw
