#include "ui/SubUnit.h"

#include <QAction>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QWidget>

#include "core/Settings.h"
#include "network/TellwaterNetwork.h"
#include "platform/QtText.h"
#include "platform/Sound.h"
#include "ui/MainWindowHost.h"

namespace tw {

TOptions Options;
TRecvMessages RecvMessages;
TAbsenceMessage AbsenceMessages;
TSoundFiles SoundFiles;
std::string ProgramPath;

TMainWindowHost* MainForm = nullptr;
QWidget* LogForm = nullptr;
QWidget* OptionForm = nullptr;

TTrayIconData TrayIconData;
std::function<bool()> SystemTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

std::string IniFileName() {
    return ProgramPath + kIniFileName;
}

void SetTaskTrayIcon(bool show, const std::string& tip, int image) {
    QSystemTrayIcon* icon = MainForm ? MainForm->TrayIcon() : nullptr;
    if (!show) {
        if (icon) icon->hide();
        TrayIconData.cbSize = 0;
        return;
    }
    if (!MainForm || !icon) return;
    TrayIconData.image = image;
    // The tip field holds 64 bytes with the terminating zero.
    TrayIconData.szTip = tip.substr(0, 63);
    icon->setIcon(QIcon(MainForm->TrayImage(image)));
    icon->setToolTip(ToQString(TrayIconData.szTip));
    if (TrayIconData.cbSize == 0) {
        TrayIconData.cbSize = 88;
        icon->show();
    }
}

void RemoveRecvMessage() {
    if (!MainForm) return;
    const TMessageRecvSub& head = RecvMessages[0];
    MainForm->Network().OpenCheck(head.MessageID, head.MachineName, head.Discrimination);
    RemoveRecvHead(RecvMessages);
    if (RecvQueueEmpty(RecvMessages)) MainForm->RecvQueueEmptied();
}

void PlayEventSound(int index) {
    switch (Options.CustomizeSoundKind) {
        case 1:
            Beep();
            break;
        case 2:
            if (index >= 0 && index < static_cast<int>(SoundFiles.size()))
                PlaySoundFile(SoundFiles[static_cast<size_t>(index)]);
            break;
        default:
            break;
    }
}

void BringToFront(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

void RemoveSystemMenuItems(QWidget* window) {
    if (!window) return;
    // No size, restore, minimise or maximise: a fixed dialog with a close button only.
    Qt::WindowFlags flags = window->windowFlags();
    flags &= ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    window->setWindowFlags(flags);
}

}  // namespace tw
