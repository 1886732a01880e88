// Messages with their confirmation and time-out, open receipts, absence and menu
// requests, remote input requests, and the choice of handler for each keyword.

#include <string_view>

#include "network/MessageFields.h"
#include "network/TellwaterNetwork.h"
#include "network/WireFormat.h"

namespace tw {

namespace {

// The addressed types, each read by its own handler after the receiver test.
enum class Addressed {
    Message,
    MessageOk,
    OpenCheck,
    HuzaiCheck,
    HuzaiMessage,
    MenuCheck,
    MenuNothing,
    InputSelect,
    InputLine,
    InputText,
    InputReturn,
    InputMessage,
};

// The name is held without the keyword prefix, since HandleMessage strips that before it searches.
struct AddressedType {
    std::string_view name;
    Addressed type;
};

constexpr AddressedType kAddressedTypes[] = {
    {"MESSAGE", Addressed::Message},
    {"MESSAGE_OK", Addressed::MessageOk},
    {"OPEN_CHECK", Addressed::OpenCheck},
    {"HUZAI_CHECK", Addressed::HuzaiCheck},
    {"HUZAI_MESSAGE", Addressed::HuzaiMessage},
    {"MENU_CHECK", Addressed::MenuCheck},
    {"MENU_NOTHING", Addressed::MenuNothing},
    {"INPUT_SELECT", Addressed::InputSelect},
    {"INPUT_LINE", Addressed::InputLine},
    {"INPUT_TEXT", Addressed::InputText},
    {"INPUT_RETURN", Addressed::InputReturn},
    {"INPUT_MESSAGE", Addressed::InputMessage},
};

}  // namespace

// Expects the message alone in FRecvInformation.Data. The four presence types go straight to their
// own handlers; the rest must be in the table above and pass the receiver test before their fields
// are read. Field numbers follow the order given to BuildMessage, counted from 1 after the
// keyword: the address is field 1 and the receiver's discrimination field 2.
void TTellwaterNetwork::HandleMessage() {
    const std::string& data = FRecvInformation.Data;
    const std::string_view prefix = wire::kKeywordPrefix;
    const size_t end = data.find(wire::kSeparator);
    // With no separator, find gives npos and the whole text counts as the keyword.
    const std::string_view keyword = std::string_view(data).substr(0, end);
    if (keyword.substr(0, prefix.size()) != prefix) return;
    const std::string_view type = keyword.substr(prefix.size());

    // These branches come before the shared receiver test because LOGIN, INFO_CHANGE and LOGOUT
    // carry no receiver fields; ReceiveLoginOk makes that test itself.
    if (type == "LOGIN") return ReceiveLogin();
    if (type == "LOGIN_OK") return ReceiveLoginOk();
    if (type == "INFO_CHANGE") return ReceiveInfoChange();
    if (type == "LOGOUT") return ReceiveLogout();

    const AddressedType* found = nullptr;
    // Whole names are compared, so MESSAGE does not also catch MESSAGE_OK.
    for (const AddressedType& t : kAddressedTypes)
        if (t.name == type) {
            found = &t;
            break;
        }
    if (!found) return;

    if (!IsAddressedTo(data, FIPAddress, FDiscrimination)) return;
    // The received text is lent to the fields rather than copied; nothing reads it after.
    const MessageFields f(MessageFields::Borrow, FRecvInformation.Data);

    switch (found->type) {
        case Addressed::Message: {
            // Confirmed before the event, so a handler that answers at once answers a
            // sender that already knows its message arrived.
            // One reading of the clock serves the answer's packet ID and the receive time.
            const LocalTime now = FHost.GetLocalTime();
            // The result is ignored: the event below is raised even if no confirmation could be
            // sent.
            SendMessageOk(f[7], f[5], f[6], now);
            if (OnMessage) OnMessage(this, f[8], f[7], f[3], f[4], f[6], RecvTimeText(now));
            break;
        }
        // The search goes by message ID alone. The event follows even when no entry matches, as
        // with an answer that comes after the time-out or one to a message sent while the table
        // was full.
        case Addressed::MessageOk:
            for (int n = 1; n <= kSendEntries; ++n) {
                TTWN_SendHistory& entry = FSendHistory[n];
                // An empty ID marks a free entry, so it is ruled out first; otherwise an answer
                // with an empty ID field would match one.
                if (entry.MessageID.empty() || entry.MessageID != f.View(6)) continue;
                FHost.KillTimer(kSendTimerBase + n);
                entry = TTWN_SendHistory{};
                break;
            }
            if (OnMessageOk) OnMessageOk(this, f[6], f[3], f[4], f[5]);
            break;
        case Addressed::OpenCheck:
            if (OnMessageOpen) OnMessageOpen(this, f[6], f[3], f[4], f[5]);
            break;
        case Addressed::HuzaiCheck:
            // The asker gets an answer in either case: the absence text, or the word Nothing when
            // this user is present or has set no text. Fields 3 and 4 are the asker's address and
            // discrimination, as AbsenceCheck sends them.
            SendAbsenceMessage(FAbsence && !FAbsenceMessage.empty() ? FAbsenceMessage : std::string("Nothing"), f[3],
                               f[4]);
            break;
        case Addressed::HuzaiMessage:
            if (OnAbsenceMessage) OnAbsenceMessage(this, f[6], f[3], f[4], f[5], RecvTimeText());
            break;
        case Addressed::MenuCheck:
            // Both the menu flag and a bound handler are needed. When the event is raised, nothing
            // is sent from here, so any reply is up to the handler.
            if (FMenu && OnMenuRequest)
                OnMenuRequest(this, f[3], f[4], f[6]);
            else
                SendMenuNothing(f[5], f[6]);
            break;
        case Addressed::MenuNothing:
            if (OnMenuNothing) OnMenuNothing(this, f[3], f[4], f[5]);
            break;
        case Addressed::InputSelect:
            // On the wire the request's discrimination (field 6) comes before the message, while
            // the event takes it after the list and return texts.
            if (OnInputSelect) OnInputSelect(this, f[7], f[8], f[9], f[6], f[3], f[4], f[5]);
            break;
        case Addressed::InputLine:
            if (OnInputLine) OnInputLine(this, f[7], f[8], f[6], f[3], f[4], f[5]);
            break;
        case Addressed::InputText:
            if (OnInputText) OnInputText(this, f[7], f[6], f[3], f[4], f[5]);
            break;
        case Addressed::InputReturn:
            if (OnInputReturn) OnInputReturn(this, f[6], f[7], f[3], f[4], f[5]);
            break;
        case Addressed::InputMessage:
            if (OnInputMessage) OnInputMessage(this, f[6], f[3], f[4], f[5], RecvTimeText());
            break;
    }
}

// Returns the new message ID, which OnMessageOk, OnMessageOpen and OnErrorSend later hand back, or
// an empty string when nothing was sent.
std::string TTellwaterNetwork::SendMessage(const std::string& Message, const std::string& MachineName,
                                           const std::string& Discrimination) {
    // The peer is looked up by machine name only, so the first listed entry supplies the address;
    // Discrimination travels in field 2 for the receiver test.
    const std::string address = FindIPAddress(MachineName);
    const std::string messageID = wire::MakeMessageID(FHost.GetLocalTime(), FHost.Random(100000));
    if (address.empty() || !FLoginStates) return {};
    if (!SendPacket(wire::BuildMessage("MESSAGE", {address, Discrimination, FHandleName, FMachineName, FIPAddress,
                                                   FDiscrimination, messageID, Message}),
                    ""))
        return {};
    // With every entry waiting the message still goes out, only unwatched.
    for (int n = 1; n <= kSendEntries; ++n) {
        TTWN_SendHistory& entry = FSendHistory[n];
        if (!entry.MessageID.empty()) continue;
        // Recorded only after a successful send, so a failed one leaves no entry and raises no
        // later OnErrorSend.
        entry = TTWN_SendHistory{Message, messageID, MachineName, Discrimination};
        FHost.SetTimer(kSendTimerBase + n, kConfirmMs);
        break;
    }
    return messageID;
}

// True means only that the request went out. The answer comes later as HUZAI_MESSAGE through
// OnAbsenceMessage, and no timer reports its absence.
bool TTellwaterNetwork::AbsenceCheck(const std::string& MachineName, const std::string& Discrimination) {
    const std::string address = FindIPAddress(MachineName);
    if (address.empty() || !FLoginStates) return false;
    return SendPacket(wire::BuildMessage("HUZAI_CHECK", {address, Discrimination, FIPAddress, FDiscrimination}), "");
}

bool TTellwaterNetwork::MenuCheck(const std::string& MachineName, const std::string& Discrimination) {
    const std::string address = FindIPAddress(MachineName);
    if (address.empty() || !FLoginStates) return false;
    return SendPacket(wire::BuildMessage("MENU_CHECK", {address, Discrimination, FHandleName, FMachineName,
                                                        FIPAddress, FDiscrimination}),
                      "");
}

// MessageID is the one OnMessage delivered. The packet leaves out the own IP address because the
// receiver only raises OnMessageOpen and sends no reply.
bool TTellwaterNetwork::OpenCheck(const std::string& MessageID, const std::string& MachineName,
                                  const std::string& Discrimination) {
    const std::string address = FindIPAddress(MachineName);
    if (address.empty() || !FLoginStates) return false;
    return SendPacket(wire::BuildMessage("OPEN_CHECK", {address, Discrimination, FHandleName, FMachineName,
                                                        FDiscrimination, MessageID}),
                      "");
}

// InputDiscrimination and the answer travel as fields 6 and 7, the order in which the asker's
// OnInputReturn takes them.
bool TTellwaterNetwork::InputReturn(const std::string& InputDiscrimination, const std::string& InputReturn,
                                    const std::string& MachineName, const std::string& Discrimination) {
    const std::string address = FindIPAddress(MachineName);
    if (address.empty() || !FLoginStates) return false;
    return SendPacket(wire::BuildMessage("INPUT_RETURN", {address, Discrimination, FHandleName, FMachineName,
                                                          FDiscrimination, InputDiscrimination, InputReturn}),
                      "");
}

bool TTellwaterNetwork::SendMessageOk(const std::string& MessageID, const std::string& IPAddress,
                                      const std::string& Discrimination) {
    return SendMessageOk(MessageID, IPAddress, Discrimination, FHost.GetLocalTime());
}

// The address comes from the received message and not from the peer table, so a sender that is not
// listed is confirmed too.
bool TTellwaterNetwork::SendMessageOk(const std::string& MessageID, const std::string& IPAddress,
                                      const std::string& Discrimination, const LocalTime& Now) {
    if (IPAddress.empty()) return false;
    return SendPacketAt(Now,
                        wire::BuildMessage("MESSAGE_OK", {IPAddress, Discrimination, FHandleName, FMachineName,
                                                          FDiscrimination, MessageID}),
                        "");
}

bool TTellwaterNetwork::SendAbsenceMessage(const std::string& Text, const std::string& IPAddress,
                                           const std::string& Discrimination) {
    return SendPacket(wire::BuildMessage("HUZAI_MESSAGE", {IPAddress, Discrimination, FHandleName, FMachineName,
                                                           FDiscrimination, Text}),
                      "");
}

bool TTellwaterNetwork::SendMenuNothing(const std::string& IPAddress, const std::string& Discrimination) {
    return SendPacket(
        wire::BuildMessage("MENU_NOTHING", {IPAddress, Discrimination, FHandleName, FMachineName, FDiscrimination}),
        "");
}

// Takes the entry number, not the timer id: timer 1003 belongs to entry 3.
void TTellwaterNetwork::ConfirmTimeout(int Entry) {
    if (Entry < 1 || Entry > kSendEntries) return;
    // The host's timers repeat; this one must fire only once.
    FHost.KillTimer(kSendTimerBase + static_cast<unsigned>(Entry));
    TTWN_SendHistory& entry = FSendHistory[Entry];
    // A time-out handled after MESSAGE_OK has freed the entry ends here without an event.
    if (entry.MessageID.empty()) return;
    // Freed before the event, so a handler that sends again (or a nested loop that
    // lets the late MESSAGE_OK in) cannot see this send a second time.
    const TTWN_SendHistory expired = std::move(entry);
    // A moved-from string need not be empty, and only an empty MessageID marks the entry free.
    entry = TTWN_SendHistory{};
    if (OnErrorSend)
        OnErrorSend(this, expired.Message, expired.MessageID, expired.MachineName, expired.Discrimination);
}

// Pending messages are dropped without OnErrorSend.
void TTellwaterNetwork::ClearSendHistory() {
    for (int n = 1; n <= kSendEntries; ++n) {
        // The ID tells whether a timer is running, so it is read before the entry is cleared.
        if (!FSendHistory[n].MessageID.empty()) FHost.KillTimer(kSendTimerBase + static_cast<unsigned>(n));
        FSendHistory[n] = TTWN_SendHistory{};
    }
}

}  // namespace tw
