#pragma once
// The network engine: framing, fragmenting and reassembly, optional scrambling,
// presence and the peer table, messages with confirmation, absence and menu
// requests and remote input requests, all raised to the owner as events.
// Every text is a byte string in CP932; every length counts bytes.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "network/EngineHost.h"

namespace tw {

class TTellwaterNetwork;

struct TTWN_LoginUserInformation {
    std::string HandleName;
    std::string MachineName;
    std::string IPAddress;
    std::string Discrimination;
    int32_t Version = 0;
    bool Absence = false;
    bool Menu = false;
};

struct TTWN_RecvInformation {
    std::string Data;       // packet ID and message, later the message alone
    std::string IPAddress;  // the sender
};

struct TTWN_RecvDataBack {
    std::vector<std::string> Pieces;                   // entry i holds the payload of fragment i + 1
    std::string IPAddress;                             // empty: the slot is free
    std::chrono::steady_clock::time_point LastTime{};  // epoch (zero) while free
    // Pieces 1, 2, ... up to the first missing one, joined with every CR LF already
    // removed, so that each datagram costs its own length and not the whole packet again.
    std::string Joined;
    size_t Merged = 0;  // how many leading pieces Joined holds
    size_t BadHex = 0;  // characters of Joined after the flag that are no hexadecimal digit
};

struct TTWN_RecvHistory {
    std::string PacketID;
    std::string IPAddress;  // a repeat comes from the same sender
};

struct TTWN_SendHistory {
    std::string Message;
    std::string MessageID;
    std::string MachineName;
    std::string Discrimination;
    // Free while MessageID is empty: every message has a 12-character ID, while a peer
    // may well announce an empty machine name.
};

using TTWNLoginEvent = std::function<void(
    TTellwaterNetwork* Sender, const std::string& HandleName, const std::string& MachineName,
    const std::string& IPAddress, const std::string& Discrimination, int32_t Version, bool Absence, bool Menu)>;
using TTWNLogoutEvent =
    std::function<void(TTellwaterNetwork* Sender, const std::string& HandleName, const std::string& MachineName,
                       const std::string& IPAddress, const std::string& Discrimination)>;
// MachineName comes before HandleName here, unlike the other two presence events.
using TTWNInfoChangeEvent = std::function<void(
    TTellwaterNetwork* Sender, const std::string& MachineName, const std::string& HandleName,
    const std::string& IPAddress, const std::string& Discrimination, int32_t Version, bool Absence, bool Menu)>;
using TTWNMessageEvent =
    std::function<void(TTellwaterNetwork* Sender, const std::string& Message, const std::string& MessageID,
                       const std::string& HandleName, const std::string& MachineName,
                       const std::string& Discrimination, const std::string& RecvTime)>;
using TTWNMessageOkEvent =
    std::function<void(TTellwaterNetwork* Sender, const std::string& MessageID, const std::string& HandleName,
                       const std::string& MachineName, const std::string& Discrimination)>;
using TTWNMessageOpenEvent =
    std::function<void(TTellwaterNetwork* Sender, const std::string& MessageID, const std::string& HandleName,
                       const std::string& MachineName, const std::string& Discrimination)>;
using TTWNAbsenceMessageEvent = std::function<void(TTellwaterNetwork* Sender, const std::string& AbsenceMessage,
                                                   const std::string& HandleName, const std::string& MachineName,
                                                   const std::string& Discrimination, const std::string& RecvTime)>;
using TTWNMenuRequestEvent = std::function<void(TTellwaterNetwork* Sender, const std::string& HandleName,
                                                const std::string& MachineName, const std::string& Discrimination)>;
using TTWNMenuNothingEvent = std::function<void(TTellwaterNetwork* Sender, const std::string& HandleName,
                                                const std::string& MachineName, const std::string& Discrimination)>;
using TTWNInputSelectEvent = std::function<void(
    TTellwaterNetwork* Sender, const std::string& Message, const std::string& SelectList,
    const std::string& SelectReturn, const std::string& SelectDiscrimination, const std::string& HandleName,
    const std::string& MachineName, const std::string& Discrimination)>;
using TTWNInputLineEvent =
    std::function<void(TTellwaterNetwork* Sender, const std::string& Message, const std::string& MessageLine,
                       const std::string& LineDiscrimination, const std::string& HandleName,
                       const std::string& MachineName, const std::string& Discrimination)>;
using TTWNInputTextEvent = std::function<void(TTellwaterNetwork* Sender, const std::string& Message,
                                              const std::string& TextDiscrimination, const std::string& HandleName,
                                              const std::string& MachineName, const std::string& Discrimination)>;
using TTWNInputReturnEvent = std::function<void(TTellwaterNetwork* Sender, const std::string& InputDiscrimination,
                                                const std::string& InputReturn, const std::string& HandleName,
                                                const std::string& MachineName, const std::string& Discrimination)>;
using TTWNInputMessageEvent = std::function<void(TTellwaterNetwork* Sender, const std::string& Message,
                                                 const std::string& HandleName, const std::string& MachineName,
                                                 const std::string& Discrimination, const std::string& RecvTime)>;
using TTWNErrorSendEvent =
    std::function<void(TTellwaterNetwork* Sender, const std::string& Message, const std::string& MessageID,
                       const std::string& MachineName, const std::string& Discrimination)>;
using TTWNErrorRecvOverflow = std::function<void(TTellwaterNetwork* Sender)>;

class TTellwaterNetwork {
public:
    static constexpr int kRecvSlots = 20;
    // One sender may hold this many slots; its next packet reuses its own oldest slot.
    static constexpr int kRecvSlotShare = 4;
    static constexpr int kRecvHistory = 11;
    static constexpr int kSendEntries = 255;  // numbered 1 to 255
    static constexpr int kLoginUsers = 256;
    static constexpr unsigned kHousekeepingTimer = 255;
    static constexpr unsigned kHousekeepingMs = 5000;
    // A pending send's timer id is kSendTimerBase + entry number, kept apart from the
    // housekeeping timer (entry 255 would otherwise share its id).
    static constexpr unsigned kSendTimerBase = 1000;
    static constexpr unsigned kConfirmMs = 30000;

    explicit TTellwaterNetwork(EngineHost& host);  // Create
    virtual ~TTellwaterNetwork();                  // Destroy
    TTellwaterNetwork(const TTellwaterNetwork&) = delete;
    TTellwaterNetwork& operator=(const TTellwaterNetwork&) = delete;

    // Published properties.
    intptr_t Handle() const { return FHandle; }
    const std::string& Discrimination() const { return FDiscrimination; }
    void SetDiscrimination(const std::string& v) { FDiscrimination = v; }
    int32_t Version() const { return FVersion; }
    void SetVersion(int32_t v) { FVersion = v; }
    int SocketNo() const { return FSocketNo; }
    uint16_t PortNo() const { return FPortNo; }
    void SetPortNo(uint16_t v) { FPortNo = v; }
    const std::string& BroadcastIP() const { return FBroadcastIP; }
    void SetBroadcastIP(const std::string& v) { FBroadcastIP = v; }
    bool Security() const { return FSecurity; }
    void SetSecurity(bool v) { FSecurity = v; }
    const std::string& IPAddress() const { return FIPAddress; }
    const std::string& MachineName() const { return FMachineName; }
    const std::string& HandleName() const { return FHandleName; }
    void SetHandleName(const std::string& v) { FHandleName = v; }
    bool Absence() const { return FAbsence; }
    void SetAbsence(bool v) { FAbsence = v; }
    const std::string& AbsenceMessage() const { return FAbsenceMessage; }
    void SetAbsenceMessage(const std::string& v) { FAbsenceMessage = v; }
    bool Menu() const { return FMenu; }
    void SetMenu(bool v) { FMenu = v; }
    bool LoginStates() const { return FLoginStates; }
    // Logged in, and the last Login or Refresh got its LOGIN out: online as the user
    // sees it. A Login whose broadcast failed counts as logged in (the engine hears the
    // segment) but not as announced, until a Refresh gets through.
    bool Announced() const { return FLoginStates && FAnnounced; }
    int LoginCount() const { return FLoginCount; }

    // Events; each empty or one bound handler.
    TTWNLoginEvent OnLogin;
    TTWNLogoutEvent OnLogout;
    TTWNInfoChangeEvent OnInfoChange;
    TTWNMessageEvent OnMessage;
    TTWNMessageOkEvent OnMessageOk;
    TTWNMessageOpenEvent OnMessageOpen;
    TTWNAbsenceMessageEvent OnAbsenceMessage;
    TTWNMenuRequestEvent OnMenuRequest;
    TTWNMenuNothingEvent OnMenuNothing;
    TTWNInputSelectEvent OnInputSelect;
    TTWNInputLineEvent OnInputLine;
    TTWNInputTextEvent OnInputText;
    TTWNInputReturnEvent OnInputReturn;
    TTWNInputMessageEvent OnInputMessage;
    TTWNErrorSendEvent OnErrorSend;
    TTWNErrorRecvOverflow OnErrorRecvOverflow;

    // Life cycle and transport.
    bool Open();
    void Close();

    // Presence.
    bool Login();
    bool Logout();
    bool InfoChange();
    bool Refresh();
    void GetLoginUser(int Index, TTWN_LoginUserInformation& Info) const;
    std::string FindIPAddress(const std::string& MachineName) const;

    // Messages and requests.
    std::string SendMessage(const std::string& Message, const std::string& MachineName,
                            const std::string& Discrimination);
    bool AbsenceCheck(const std::string& MachineName, const std::string& Discrimination);
    bool MenuCheck(const std::string& MachineName, const std::string& Discrimination);
    bool OpenCheck(const std::string& MessageID, const std::string& MachineName, const std::string& Discrimination);
    bool InputReturn(const std::string& InputDiscrimination, const std::string& InputReturn,
                     const std::string& MachineName, const std::string& Discrimination);

    // Text utilities the application uses too.
    static std::string GetDelimitedItem(const std::string& Text, uint8_t Index);
    static std::string GetDelimitedItem(const std::string& Separator, const std::string& Text, uint8_t Index);
    static void ReplaceAll(const std::string& OldText, const std::string& NewText, std::string& S);
    static bool CheckIPAddress(std::string& S);

    // Read-only views of the internal tables, for inspection.
    const TTWN_RecvDataBack& RecvDataBack(int i) const { return FRecvDataBack[i]; }
    // Entry 0 is the newest packet.
    const TTWN_RecvHistory& RecvHistory(int i) const {
        return FRecvHistory[static_cast<size_t>(FRecvHistoryNewest + i) % kRecvHistory];
    }
    const TTWN_SendHistory& SendHistory(int n) const { return FSendHistory[n]; }  // 1 to 255

protected:
    // The hidden window's procedure.
    void WndProc(unsigned Msg, uintptr_t WParam, intptr_t LParam);
    bool SendPacket(const std::string& Text, const std::string& Address);
    // The same with the local time already read, for a handler that needs it twice.
    bool SendPacketAt(const LocalTime& Now, const std::string& Text, const std::string& Address);
    bool SendFrame(const std::string& Text, const std::string& Address);
    // SendFrame for one copy of a packet; again: a copy after the first, whose plain
    // frame is already made.
    bool SendFrameCopy(const std::string& Text, const std::string& Address, bool again);
    // The datagrams of Text's frame into FFrame; false (and none) when it cannot be sent.
    bool MakeFrame(const std::string& Text);
    std::string Scramble(const std::string& Text);
    static std::string Unscramble(const std::string& Text);
    void ReceiveDatagram();
    // The slot for a piece at the index from the sender, or -1 when none may take it.
    int ChooseRecvSlot(std::string_view sender, size_t index);
    // Whether a joined frame (CR LF removed) holds a whole packet; if so its message goes
    // to RecvInformation, from the given sender.
    bool TakePacket(std::string_view joined, size_t badHex, std::string_view sender);
    void DispatchPacket();
    // Per-type handling of a dispatched message (RecvInformation.Data holds the message).
    virtual void HandleMessage();
    std::string GetLocalMachineName();
    std::string GetLocalIPAddress();
    void ExpireRecvSlots();
    void FollowIPAddress();
    // The receive-time text handed with MESSAGE, HUZAI_MESSAGE and INPUT_MESSAGE.
    std::string RecvTimeText();
    std::string RecvTimeText(const LocalTime& Now);

    // Presence internals.
    void UpdateLoginUser(const std::string& MachineName, const std::string& Discrimination,
                         const std::string& IPAddress, const std::string& HandleName, int32_t Version, bool Absence,
                         bool Menu);
    void DeleteLoginUser(const std::string& MachineName, const std::string& Discrimination);
    bool SendLoginOk(const std::string& IPAddress, const std::string& Discrimination);
    void ClearLoginUsers();
    void ReceiveLogin();
    void ReceiveLoginOk();
    void ReceiveInfoChange();
    void ReceiveLogout();

    // Message internals.
    bool SendMessageOk(const std::string& MessageID, const std::string& IPAddress, const std::string& Discrimination);
    bool SendMessageOk(const std::string& MessageID, const std::string& IPAddress, const std::string& Discrimination,
                       const LocalTime& Now);
    bool SendAbsenceMessage(const std::string& Text, const std::string& IPAddress, const std::string& Discrimination);
    bool SendMenuNothing(const std::string& IPAddress, const std::string& Discrimination);
    void ConfirmTimeout(int Entry);
    void ClearSendHistory();

    EngineHost& FHost;
    intptr_t FHandle = 0;
    std::string FDiscrimination;
    int32_t FVersion = 100;
    int FSocketNo = -1;
    uint16_t FPortNo = 51000;
    std::string FBroadcastIP;
    std::string FPacket;              // the packet sent last: ID and text
    std::vector<std::string> FFrame;  // the datagrams of the frame sent last
    bool FSecurity = false;
    std::string FIPAddress;
    std::string FMachineName;
    std::string FHandleName;
    bool FAbsence = false;
    std::string FAbsenceMessage;
    bool FMenu = false;
    bool FLoginStates = false;
    bool FAnnounced = false;
    int FLoginCount = 0;
    bool FPiecesCreated = false;  // the Pieces lists exist between Open and Close
    std::string FSingleJoined;    // a one-datagram packet's frame, reused between datagrams
    // The datagram being read, its buffer reused between datagrams. Nothing reads it once
    // the packet is handed on, so a handler that reads the socket again may overwrite it.
    Datagram FDatagram;
    // The last receive-time text and the second it names.
    std::string FRecvTimeText;
    LocalTime FRecvTimeOf;

    TTWN_RecvInformation FRecvInformation;
    std::array<TTWN_RecvDataBack, kRecvSlots> FRecvDataBack;
    // A ring: each new packet overwrites the oldest entry, which then counts as the newest.
    std::array<TTWN_RecvHistory, kRecvHistory> FRecvHistory;
    int FRecvHistoryNewest = 0;
    std::array<TTWN_SendHistory, kSendEntries + 1> FSendHistory;  // index 0 unused
    std::array<TTWN_LoginUserInformation, kLoginUsers> FLoginUsers;
};

}  // namespace tw
