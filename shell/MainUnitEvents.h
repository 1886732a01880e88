#pragma once
// The handlers of the engine's message events: the received-message queue and its
// announcements, open receipts, absence answers, refused menu requests and the remote
// input requests, whose windows answer through the engine that raised them.

#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

#include "core/SharedState.h"

namespace tw {

class TTaskTray;
class TTellwaterNetwork;

class TMessageEvents : public QObject {
    Q_OBJECT
public:
    // Connected to engine's message events; the tray blinks while messages wait.
    TMessageEvents(TTellwaterNetwork& engine, TTaskTray& tray, QObject* parent);

    void TWNMessage(TTellwaterNetwork* Sender, const std::string& Message, const std::string& MessageID,
                    const std::string& HandleName, const std::string& MachineName, const std::string& Discrimination,
                    const std::string& RecvTime);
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

signals:
    // A message waits: the received-message command and button on.
    void MessageWaiting();

private:
    // The announcements of the messages that arrived in this event-loop turn.
    void AnnounceArrivals();

    TTellwaterNetwork& engine_;
    TTaskTray& tray_;
    std::vector<TMessageRecvSub> arrivals_;  // queued, not yet announced
};

}  // namespace tw
