#pragma once
// The main window: the peer list, menus and tool buttons, the notification-area icon,
// the hot keys, and the owner of the one network engine TWN.

#include <QMainWindow>
#include <memory>
#include <string>

#include "network/TellwaterNetwork.h"

namespace tw {

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The engine runs on the host it is given (the Qt host in the program, a fake
    // segment in tests).
    explicit TMainForm(EngineHost& host, QWidget* parent = nullptr);
    ~TMainForm() override;

    TTellwaterNetwork TWN;

    // Handlers of the engine's message events (shell/MainUnitEvents.cpp).
    void TWNMessage(TTellwaterNetwork* Sender, const std::string& Message, const std::string& MessageID,
                    const std::string& HandleName, const std::string& MachineName,
                    const std::string& Discrimination, const std::string& RecvTime);
    void TWNMessageOpen(TTellwaterNetwork* Sender, const std::string& MessageID, const std::string& HandleName,
                        const std::string& MachineName, const std::string& Discrimination);
    void TWNAbsenceMessage(TTellwaterNetwork* Sender, const std::string& AbsenceMessage,
                           const std::string& HandleName, const std::string& MachineName,
                           const std::string& Discrimination, const std::string& RecvTime);
    void TWNMenuNothing(TTellwaterNetwork* Sender, const std::string& HandleName, const std::string& MachineName,
                        const std::string& Discrimination);
    void TWNInputSelect(TTellwaterNetwork* Sender, const std::string& Message, const std::string& SelectList,
                        const std::string& SelectReturn, const std::string& SelectDiscrimination,
                        const std::string& HandleName, const std::string& MachineName,
                        const std::string& Discrimination);
    void TWNInputLine(TTellwaterNetwork* Sender, const std::string& Message, const std::string& MessageLine,
                      const std::string& LineDiscrimination, const std::string& HandleName,
                      const std::string& MachineName, const std::string& Discrimination);
    void TWNInputText(TTellwaterNetwork* Sender, const std::string& Message, const std::string& TextDiscrimination,
                      const std::string& HandleName, const std::string& MachineName,
                      const std::string& Discrimination);
    void TWNInputMessage(TTellwaterNetwork* Sender, const std::string& Message, const std::string& HandleName,
                         const std::string& MachineName, const std::string& Discrimination,
                         const std::string& RecvTime);

    // (The main-window helper declares the rest: components, FormCreate/FormDestroy, the
    // peer list, tray icon, hot keys, and the indicator switches that the event handlers
    // and RemoveRecvMessage use, e.g. SetRecvIndicators(bool) and StartBlink()/StopBlink().)
};

}  // namespace tw
