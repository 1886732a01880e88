#pragma once
// What the windows below the main window ask of it. The main window is the one
// implementation and names itself in MainForm while it exists; the windows below it
// reach it only through this, never through its members.

#include <QPixmap>
#include <optional>
#include <string>

class QSystemTrayIcon;

namespace tw {

class TTellwaterNetwork;

class TMainWindowHost {
public:
    // The one engine of the program.
    virtual TTellwaterNetwork& Network() = 0;
    // The handle name of the listed peer (machine name, client kind), compared on the
    // exact bytes; nothing when the list has no such row.
    virtual std::optional<std::string> PeerHandleName(const std::string& MachineName,
                                                      const std::string& Discrimination) const = 0;
    // After a send with "CustomizeSendHide": hidden in tray-only mode where a tray can
    // bring it back, minimised otherwise.
    virtual void PutAwayAfterSend() = 0;
    // The last waiting message was taken: the received-message command and button
    // off, the blinking stopped, the tray image back to the own state.
    virtual void RecvQueueEmptied() = 0;
    // The notification-area icon and image n of its image list.
    virtual QSystemTrayIcon* TrayIcon() const = 0;
    virtual QPixmap TrayImage(int index) const = 0;

protected:
    ~TMainWindowHost() = default;
};

}  // namespace tw
