#pragma once
// Routines that open the conversation windows. Texts are CP932 bytes; joined lists
// use "&|".

#include <string>

namespace tw {

class TRecvForm;
// The received-message window while it exists, else nullptr.
extern TRecvForm* RecvForm;

void ShowSendForm(const std::string& QuoteText, const std::string& MachineNames, const std::string& Discriminations);
// Shows the queue head in the received-message window and removes it from the queue.
// Callers make sure at least one message waits.
// By the user (menu, hot key, notification area, "次のメッセージ"), it takes the
// keyboard; opened by an arriving message, it does not.
enum class TOpenedBy { User, Network };
void ShowRecvForm(TOpenedBy by = TOpenedBy::User);
// Enables or disables "次のメッセージ(&N)" of the open received-message window.
void RecvFormNextEnabler(bool enabled);
void ShowAbsenceForm(const std::string& HandleName, const std::string& MachineName, const std::string& Discrimination,
                     const std::string& AbsenceMessage, const std::string& RecvTime);
// The request windows that answer (ShowInputLineForm, ShowInputTextForm,
// ShowInputSelectForm) are opened with the engine that raised the request: see their units.
void ShowInputMessageForm(const std::string& MachineName, const std::string& Discrimination,
                          const std::string& HandleName, const std::string& Message, const std::string& RecvTime);

}  // namespace tw
