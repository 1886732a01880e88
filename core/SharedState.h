#pragma once
// The data that several windows share: the options in memory, the queue of
// received messages waiting to be read, the absence kinds and the sound files.
// Plain data and plain functions; the windows wrap them. All texts are CP932.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tw {

struct TMessageRecvSub {
    std::string Message;
    std::string MessageID;
    std::string HandleName;
    std::string MachineName;  // empty: the slot is free
    std::string Discrimination;
    std::string RecvTime;
};

inline constexpr int kRecvMessageSlots = 256;

// The 256 slots as a ring: slot i is stored at (first_ + i) mod 256, so dropping or
// removing the oldest moves no message. Read by slot number; changed only by the
// functions below, which keep the occupied slots an unbroken run of waiting_ from slot 0.
class TRecvMessages {
public:
    const TMessageRecvSub& operator[](int slot) const { return slots_[Stored(slot)]; }

private:
    template <typename Message>
    friend bool AppendTo(TRecvMessages& q, Message&& m);
    friend void RemoveRecvHead(TRecvMessages& q);
    friend void ClearRecvMessages(TRecvMessages& q);
    friend int RecvQueueCount(const TRecvMessages& q);

    size_t Stored(int slot) const { return (first_ + static_cast<size_t>(slot)) % kRecvMessageSlots; }
    TMessageRecvSub& At(int slot) { return slots_[Stored(slot)]; }
    // What was slot 1 becomes slot 0, and the record of slot 0, left as it is, slot 255.
    void Rotate();

    std::array<TMessageRecvSub, kRecvMessageSlots> slots_{};
    size_t first_ = 0;
    int waiting_ = 0;  // the first free slot
};

struct TAbsenceMessageSub {
    std::string Title;    // empty: the end of the list
    std::string Message;  // line breaks as CR LF
};

inline constexpr int kAbsenceKinds = 100;
using TAbsenceMessage = std::array<TAbsenceMessageSub, kAbsenceKinds>;

using TSoundFiles = std::array<std::string, 3>;  // 0 login, 1 logout, 2 message arrived

// One variable per setting, named after its key of the settings file.
struct TOptions {
    bool CustomizeTaskTray = false;
    bool CustomizeTaskBar = false;
    bool CustomizeAutoRecv = false;
    bool CustomizeReplyHide = false;
    bool CustomizeSendHide = false;
    bool CustomizeRecvWithMessage = false;
    bool CustomizeLog = false;
    bool CustomizeStartLogin = true;
    bool CustomizeStartFormHide = false;
    bool CustomizeShowTopMost = false;
    int32_t CustomizeSoundKind = 0;
    int32_t AnimationMouse = 1;
    bool EventOtherLogin = true;
    bool EventOtherLogout = true;
    bool EventOtherAbsence = true;
    bool EventOtherNonAbsence = true;
    bool EventRecv = true;
    bool EventMessageOpen = true;
    bool EventShowCenter = true;
    bool EventShowTopMost = false;
    bool EventAutoClose = false;
    int32_t EventAutoCloseTime = 10;
    bool NetworkPort = false;
    int32_t NetworkPortNo = 51000;
    int32_t SortIndex = 0;  // section "MainWindow"
    bool SortUpper = true;  // section "MainWindow"
};

// Queue rules. The occupied slots always run unbroken from slot 0, the oldest.
bool RecvQueueEmpty(const TRecvMessages& q);
bool RecvQueueFull(const TRecvMessages& q);
int RecvQueueCount(const TRecvMessages& q);
// Stores the message in the first free slot; when all are taken, drops slot 0 (without
// an open receipt), moves the rest down and stores it in the last slot. Returns true
// when the oldest message was dropped.
bool AppendRecvMessage(TRecvMessages& q, const TMessageRecvSub& m);
bool AppendRecvMessage(TRecvMessages& q, TMessageRecvSub&& m);
// Moves slots 1 to 255 down by one and empties the last.
void RemoveRecvHead(TRecvMessages& q);
void ClearRecvMessages(TRecvMessages& q);

// The kinds in use: entries from 0 up to the first empty title.
int AbsenceCount(const TAbsenceMessage& a);

// The directory the settings and log files live in, ending in "/": the executable's
// directory, or the per-user configuration directory when that one may not be used.
// "" with the reason in error when neither may be used.
std::string ComputeProgramPath(std::string& error);
// The choice itself: exeDir + "/" when this user may write it, it belongs to this user,
// neither group nor others may write it, and it is not an installed copy's (under /usr,
// or with share/tellwater2 beside its folder); otherwise xdgConfigHome (when set and
// absolute, else home + "/.config") + "/Tellwater2/", created with mode 0700. That
// folder must be a folder of this user's (not a link) that neither group nor others
// may write; else "" with the reason in error.
std::string ChooseProgramPath(const std::string& exeDir, const char* xdgConfigHome, const char* home,
                              std::string& error);

}  // namespace tw
