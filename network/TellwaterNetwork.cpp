// The engine's life cycle and transport: socket, framing and fragmenting, scrambling,
// reassembly per sender, repeat suppression and the text utilities.

#include "network/TellwaterNetwork.h"

#include <algorithm>
#include <string_view>

#include "network/WireFormat.h"

namespace tw {

namespace {

constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFFu;
constexpr size_t kLengthDigits = 5;
constexpr size_t kMaxPacket = 99999;  // what "%5d" can announce
constexpr size_t kMaxDirectAddresses = 255;
constexpr auto kSlotLifetime = std::chrono::minutes(1);
constexpr const char* kCrLf = "\r\n";
constexpr const char* kHex = "0123456789ABCDEF";

// Reads the five length characters: spaces first, then at least one decimal digit.
bool ReadLength(std::string_view text, size_t& length) {
    if (text.size() < kLengthDigits) return false;
    size_t i = 0;
    while (i < kLengthDigits && text[i] == ' ') ++i;
    if (i == kLengthDigits) return false;
    length = 0;
    for (; i < kLengthDigits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        length = length * 10 + static_cast<size_t>(text[i] - '0');
    }
    return true;
}

// Appends a length as "%5d" writes it; lengths never exceed five digits.
void AppendLength(std::string& out, size_t length) {
    char digits[kLengthDigits];
    for (size_t i = kLengthDigits; i-- > 0; length /= 10)
        digits[i] = length != 0 || i == kLengthDigits - 1 ? static_cast<char>('0' + length % 10) : ' ';
    out.append(digits, kLengthDigits);
}

size_t CountNonHex(std::string_view text) {
    size_t n = 0;
    for (const char c : text) n += wire::HexDigit(c) < 0;
    return n;
}

// Appends text with every CR LF removed, pairs brought together by a removal included
// (CR CR LF LF leaves nothing), as deleting them one by one from the start would: text
// without a line feed is appended whole, and from the first line feed on one pass
// compacts it in place. For a scrambled frame (flag "1") badHex counts the characters
// after the flag that are no hexadecimal digit.
void AppendWithoutBreaks(std::string& joined, size_t& badHex, std::string_view text) {
    const size_t start = joined.size();
    const size_t lineFeed = text.find('\n');
    joined.append(text);
    size_t w = joined.size();
    size_t lowest = start;  // the lowest position the pass rewrote
    if (lineFeed != std::string_view::npos) {
        char* out = joined.data();
        const size_t end = joined.size();
        w = start + lineFeed;
        for (size_t r = w; r < end; ++r) {
            const char c = out[r];
            // A pair inside the text goes whatever precedes it, without touching the rest.
            if (c == '\r' && r + 1 < end && out[r + 1] == '\n') {
                ++r;
                continue;
            }
            if (c == '\n' && w > 0 && out[w - 1] == '\r') {
                if (--w < lowest) lowest = w;
                continue;
            }
            out[w++] = c;
        }
        joined.resize(w);
    }
    // Only CRs are ever removed from what was there before, and each of them had been
    // counted; with the flag itself gone, nothing counted is left.
    if (lowest == 0)
        badHex = 0;
    else if (lowest < start && joined[0] == '1')
        badHex -= start - lowest;
    if (!joined.empty() && joined[0] == '1') {
        const size_t from = std::max<size_t>(lowest, 1);
        if (w > from) badHex += CountNonHex(std::string_view(joined).substr(from, w - from));
    }
}

// Whether a joined frame holds a whole packet, told from its first characters and its
// size without decoding it. A scrambled frame needs every pair to be hexadecimal.
bool FrameComplete(std::string_view joined, size_t badHex) {
    if (joined.empty()) return false;
    const std::string_view body = joined.substr(1);
    size_t length = 0;
    if (joined[0] != '1') return ReadLength(body, length) && body.size() - kLengthDigits >= length;
    if (badHex != 0 || body.size() <= 2) return false;
    // The offset and the five length bytes; the last pair of a frame may be one digit.
    const int offset = wire::HexDigit(body[0]) * 16 + wire::HexDigit(body[1]);
    char head[kLengthDigits];
    size_t headSize = 0;
    for (size_t i = 2; i < body.size() && headSize < kLengthDigits; i += 2) {
        int v = wire::HexDigit(body[i]);
        if (i + 1 < body.size()) v = v * 16 + wire::HexDigit(body[i + 1]);
        head[headSize++] = static_cast<char>((v - offset + 256) % 256);
    }
    const size_t bytes = (body.size() - 1) / 2;  // two digits each, the last perhaps one
    return ReadLength(std::string_view(head, headSize), length) && bytes - kLengthDigits >= length;
}

// Replaces without rescanning what was inserted; the fallback for pairs that would never end.
void ReplaceOnePass(const std::string& oldText, const std::string& newText, std::string& s) {
    if (oldText.empty()) return;
    std::string out;
    size_t from = 0;
    for (size_t at; (at = s.find(oldText, from)) != std::string::npos; from = at + oldText.size()) {
        out.append(s, from, at - from);
        out += newText;
    }
    out.append(s, from, std::string::npos);
    s = std::move(out);
}

}  // namespace

TTellwaterNetwork::TTellwaterNetwork(EngineHost& host) : FHost(host) {
    FHandle =
        FHost.AllocateHWnd([this](unsigned msg, uintptr_t wParam, intptr_t lParam) { WndProc(msg, wParam, lParam); });
    FDiscrimination = "TWN";
    FVersion = 100;
    FSocketNo = -1;
    FPortNo = 51000;
    ClearLoginUsers();
}

TTellwaterNetwork::~TTellwaterNetwork() {
    try {
        if (FSocketNo != -1) Close();
    } catch (...) {
        // A destructor has nobody to report to; the socket is closed below regardless.
        if (FSocketNo != -1) FHost.CloseSocket();
    }
    for (unsigned n = 1; n <= kSendEntries; ++n) FHost.KillTimer(kSendTimerBase + n);
    FHost.DeallocateHWnd();
}

bool TTellwaterNetwork::Open() {
    if (FSocketNo != -1) return false;
    const int socketNo = FHost.OpenSocket(FPortNo);
    if (socketNo == -1) {
        Close();
        return false;
    }
    FSocketNo = socketNo;
    for (auto& slot : FRecvDataBack) slot = TTWN_RecvDataBack{};
    FPiecesCreated = true;
    for (auto& entry : FRecvHistory) entry = TTWN_RecvHistory{};
    FRecvHistoryNewest = 0;
    ClearSendHistory();
    FMachineName = GetLocalMachineName();
    FIPAddress = GetLocalIPAddress();
    // Without an own address no addressed message could ever be accepted.
    if (FIPAddress.empty() || !FHost.SetTimer(kHousekeepingTimer, kHousekeepingMs)) {
        Close();
        return false;
    }
    return true;
}

void TTellwaterNetwork::Close() {
    if (FLoginStates) Logout();
    FHost.KillTimer(kHousekeepingTimer);
    if (FSocketNo != -1) FHost.CloseSocket();
    for (auto& slot : FRecvDataBack) slot = TTWN_RecvDataBack{};
    FPiecesCreated = false;
    ClearLoginUsers();
    FSocketNo = -1;
    FMachineName.clear();
    FIPAddress.clear();
    FAbsenceMessage.clear();
    FAbsence = false;
    FLoginStates = false;
    FLoginCount = 0;
}

void TTellwaterNetwork::WndProc(unsigned Msg, uintptr_t WParam, intptr_t LParam) {
    if (Msg == WM_TWN_SOCKET) {
        if ((LParam & 0xFFFF) == FD_READ) ReceiveDatagram();
    } else if (Msg == WM_TIMER) {
        if (WParam == kHousekeepingTimer) {
            ExpireRecvSlots();
            FollowIPAddress();
        } else if (WParam > kSendTimerBase && WParam <= kSendTimerBase + kSendEntries) {
            ConfirmTimeout(static_cast<int>(WParam - kSendTimerBase));
        }
    }
}

bool TTellwaterNetwork::SendPacket(const std::string& Text, const std::string& Address) {
    return SendPacketAt(FHost.GetLocalTime(), Text, Address);
}

bool TTellwaterNetwork::SendPacketAt(const LocalTime& now, const std::string& Text, const std::string& Address) {
    // Buffers kept from the last send: a send of the usual size allocates nothing.
    std::string& packet = FPacket;
    packet.clear();
    wire::AppendPacketID(packet, now, FHost.Random(100000));
    packet += Text;
    if (!Address.empty()) return SendFrame(packet, Address);
    if (!SendFrameCopy(packet, std::string(), false)) return false;
    // Every copy carries the same packet ID, so a receiver reached twice processes it once.
    for (size_t index = 0; index < kMaxDirectAddresses; ++index) {
        const std::string item = GetDelimitedItem(FBroadcastIP, static_cast<uint8_t>(index));
        if (item.empty()) break;
        SendFrameCopy(packet, item, true);
    }
    return true;
}

bool TTellwaterNetwork::SendFrame(const std::string& Text, const std::string& Address) {
    return SendFrameCopy(Text, Address, false);
}

bool TTellwaterNetwork::SendFrameCopy(const std::string& Text, const std::string& Address, bool again) {
    uint32_t destination = kLimitedBroadcast;
    if (!Address.empty() && !wire::ParseIPv4(Address, destination)) return false;
    // A plain frame is the same for every copy of a packet and is made once; a scrambled
    // one draws a fresh offset for each copy.
    if (!again || FSecurity) {
        if (!MakeFrame(Text)) return false;
    }
    if (FFrame.size() == 1) return FHost.SendTo(FFrame.front(), destination, FPortNo);
    return FHost.SendDatagrams(FFrame, destination, FPortNo);
}

bool TTellwaterNetwork::MakeFrame(const std::string& Text) {
    std::string frame = FFrame.empty() ? std::string() : std::move(FFrame.front());
    FFrame.clear();
    if (Text.size() > kMaxPacket) return false;
    // Number, flag, length and text built in one buffer; the flag and the length digits
    // hold no line break, so escaping the whole frame escapes the text alone.
    frame.clear();
    frame.reserve(1 + 1 + kLengthDigits + Text.size() + 2);  // room for the NULs
    frame += '\x01';
    frame += '0';
    AppendLength(frame, Text.size());
    frame += Text;
    if (Text.find(kCrLf) != std::string::npos) ReplaceAll(kCrLf, wire::kLineBreakEscape, frame);
    if (FSecurity) {
        // Appended rather than prefixed: "1" + a temporary trips a false -Wrestrict in GCC 12.
        const std::string scrambled = Scramble(frame.substr(2));
        frame.resize(1);
        frame += '1';
        frame += scrambled;
    }
    // Most packets fit one datagram: its number is already in front, and the NUL goes
    // after the frame in place, the same bytes CutFrame would make.
    if (frame.size() <= wire::kPiece) {
        frame.append(frame.size() == wire::kPiece ? 2 : 1, '\0');
        FFrame.push_back(std::move(frame));
        return true;
    }
    if (!wire::CutFrame(frame.substr(1), FFrame)) {
        FFrame.clear();
        return false;
    }
    return true;
}

std::string TTellwaterNetwork::Scramble(const std::string& Text) {
    const unsigned offset = FHost.Random(256) & 0xFF;
    std::string out;
    out.reserve(2 + 2 * Text.size());
    out += kHex[offset >> 4];
    out += kHex[offset & 0xF];
    for (unsigned char b : Text) {
        const unsigned v = (b + offset) & 0xFF;
        out += kHex[v >> 4];
        out += kHex[v & 0xF];
    }
    return out;
}

std::string TTellwaterNetwork::Unscramble(const std::string& Text) {
    if (Text.size() <= 2) return {};
    const int high = wire::HexDigit(Text[0]);
    const int low = wire::HexDigit(Text[1]);
    if (high < 0 || low < 0) return {};
    const int offset = high * 16 + low;
    std::string out;
    out.reserve(Text.size() / 2);
    for (size_t i = 2; i < Text.size(); i += 2) {
        // The last pair may be a single digit.
        int v = wire::HexDigit(Text[i]);
        if (v < 0) return {};
        if (i + 1 < Text.size()) {
            const int second = wire::HexDigit(Text[i + 1]);
            if (second < 0) return {};
            v = v * 16 + second;
        }
        int b = v - offset;
        if (b < 0) b += 256;
        out += static_cast<char>(b);
    }
    return out;
}

void TTellwaterNetwork::ReceiveDatagram() {
    if (!FHost.ReceiveFrom(FDatagram) || FDatagram.bytes.empty() || !FPiecesCreated) return;
    const std::string& bytes = FDatagram.bytes;
    // A longer datagram does not fit the 512-byte read: it fails and is dropped whole
    // rather than handled cut.
    if (bytes.size() > wire::kMaxDatagram) return;
    char senderText[wire::kIPv4TextMax];
    const std::string_view sender = wire::FormatIPv4(FDatagram.sourceIPv4, senderText);
    const uint8_t index = static_cast<uint8_t>(static_cast<uint8_t>(bytes[0]) - 1);
    std::string_view payload;
    if (bytes[0] != '\0') {
        const size_t end = std::min(bytes.find('\0', 1), bytes.size());
        payload = std::string_view(bytes).substr(1, end - 1);
    }

    // A first fragment that is a whole packet by itself needs no slot, so fragments that
    // never complete cannot keep other packets out.
    if (index == 0) {
        // Without a line feed there is no CR LF to remove: the payload is read in place.
        std::string_view single = payload;
        size_t badHex = 0;
        if (payload.find('\n') == std::string_view::npos) {
            if (!payload.empty() && payload[0] == '1') badHex = CountNonHex(payload.substr(1));
        } else {
            FSingleJoined.clear();
            AppendWithoutBreaks(FSingleJoined, badHex, payload);
            single = FSingleJoined;
        }
        if (TakePacket(single, badHex, sender)) {
            DispatchPacket();
            return;
        }
    }

    const int chosen = ChooseRecvSlot(sender, index);
    if (chosen == -1) {
        if (OnErrorRecvOverflow) OnErrorRecvOverflow(this);
        return;
    }
    TTWN_RecvDataBack& slot = FRecvDataBack[chosen];
    slot.IPAddress = sender;
    slot.LastTime = FHost.Now();
    if (slot.Pieces.size() <= index) slot.Pieces.resize(index + 1u);
    slot.Pieces[index] = payload;
    if (index != slot.Merged) return;  // a gap before it: nothing new can complete
    while (slot.Merged < slot.Pieces.size() && !slot.Pieces[slot.Merged].empty())
        AppendWithoutBreaks(slot.Joined, slot.BadHex, slot.Pieces[slot.Merged++]);
    if (!TakePacket(slot.Joined, slot.BadHex, sender)) return;
    slot = TTWN_RecvDataBack{};
    DispatchPacket();
}

int TTellwaterNetwork::ChooseRecvSlot(std::string_view sender, size_t index) {
    int candidate = -1;
    int freeSlot = -1;
    int oldestOwn = -1;
    int own = 0;
    for (int i = 0; i < kRecvSlots; ++i) {
        const auto& slot = FRecvDataBack[i];
        if (slot.IPAddress == sender) {
            ++own;
            if (oldestOwn == -1 || slot.LastTime < FRecvDataBack[oldestOwn].LastTime) oldestOwn = i;
            if (slot.Pieces.size() <= index || slot.Pieces[index].empty()) candidate = i;
        } else if (slot.IPAddress.empty()) {
            freeSlot = i;
        }
    }
    if (candidate != -1) return candidate;
    // A sender at its share starts over in its own oldest slot instead of taking another.
    if (own >= kRecvSlotShare) {
        FRecvDataBack[oldestOwn] = TTWN_RecvDataBack{};
        return oldestOwn;
    }
    return freeSlot;
}

bool TTellwaterNetwork::TakePacket(std::string_view joined, size_t badHex, std::string_view sender) {
    if (!FrameComplete(joined, badHex)) return false;
    std::string& data = FRecvInformation.Data;
    if (joined[0] == '1') {
        data = Unscramble(std::string(joined.substr(1)));
        data.erase(0, kLengthDigits);
    } else {
        data.assign(joined.substr(1 + kLengthDigits));
    }
    // The length digits hold no escape, or the frame would not have read as complete.
    if (data.find(wire::kLineBreakEscape) != std::string::npos) ReplaceAll(wire::kLineBreakEscape, kCrLf, data);
    FRecvInformation.IPAddress.assign(sender);
    return true;
}

void TTellwaterNetwork::ExpireRecvSlots() {
    const auto now = FHost.Now();
    for (auto& slot : FRecvDataBack) {
        if (slot.LastTime == std::chrono::steady_clock::time_point{}) continue;
        if (now - slot.LastTime > kSlotLifetime) slot = TTWN_RecvDataBack{};
    }
}

void TTellwaterNetwork::DispatchPacket() {
    std::string& data = FRecvInformation.Data;
    const std::string_view packetID = std::string_view(data).substr(0, wire::kPacketIDLength);
    // The last characters of an ID are random, so most entries differ there first.
    for (const auto& entry : FRecvHistory)
        if (entry.PacketID.size() == packetID.size() && !packetID.empty() &&
            entry.PacketID.back() == packetID.back() && entry.PacketID == packetID &&
            entry.IPAddress == FRecvInformation.IPAddress) {
            data.erase(0, packetID.size());
            return;
        }
    // The oldest entry becomes the newest and takes the new packet, reusing its buffers.
    FRecvHistoryNewest = (FRecvHistoryNewest + kRecvHistory - 1) % kRecvHistory;
    FRecvHistory[FRecvHistoryNewest].PacketID.assign(packetID);
    FRecvHistory[FRecvHistoryNewest].IPAddress = FRecvInformation.IPAddress;
    data.erase(0, packetID.size());
    if (!FLoginStates) return;
    HandleMessage();
}

std::string TTellwaterNetwork::GetDelimitedItem(const std::string& Text, uint8_t Index) {
    return GetDelimitedItem(wire::kSeparator, Text, Index);
}

std::string TTellwaterNetwork::GetDelimitedItem(const std::string& Separator, const std::string& Text,
                                                uint8_t Index) {
    if (Separator.empty()) return Index == 0 ? Text : std::string();
    size_t start = 0;
    for (unsigned i = 0; i < Index; ++i) {
        const size_t at = Text.find(Separator, start);
        if (at == std::string::npos) return {};
        start = at + Separator.size();
    }
    const size_t end = Text.find(Separator, start);
    return Text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void TTellwaterNetwork::ReplaceAll(const std::string& OldText, const std::string& NewText, std::string& S) {
    if (OldText.empty()) return;
    // Rescanning after every replacement would never end when the new text holds the old one.
    if (NewText.find(OldText) != std::string::npos) {
        ReplaceOnePass(OldText, NewText, S);
        return;
    }
    // Each search starts again from the beginning; nothing before the last replacement
    // can match except an occurrence overlapping it, so the search resumes just before it.
    size_t from = 0;
    for (;;) {
        const size_t at = S.find(OldText, from);
        if (at == std::string::npos) return;
        S.replace(at, OldText.size(), NewText);
        from = at >= OldText.size() - 1 ? at - (OldText.size() - 1) : 0;
    }
}

bool TTellwaterNetwork::CheckIPAddress(std::string& S) {
    uint32_t address = 0;
    if (!wire::ParseIPv4(S, address)) return false;
    S = wire::FormatIPv4(address);
    return true;
}

std::string TTellwaterNetwork::GetLocalMachineName() {
    return FHost.GetComputerName().substr(0, 15);
}

std::string TTellwaterNetwork::GetLocalIPAddress() {
    return FHost.GetLocalIPAddress();
}

std::string TTellwaterNetwork::RecvTimeText() {
    return RecvTimeText(FHost.GetLocalTime());
}

std::string TTellwaterNetwork::RecvTimeText(const LocalTime& t) {
    // The text names the second: a burst within one second formats it once, and reads
    // the locale's AM and PM once.
    const auto same = [](const LocalTime& a, const LocalTime& b) {
        return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
               a.second == b.second;
    };
    if (!FRecvTimeText.empty() && same(t, FRecvTimeOf)) return FRecvTimeText;
    std::string am;
    std::string pm;
    FHost.GetTimeDesignators(am, pm);
    FRecvTimeText = wire::FormatRecvTime(t, am, pm);
    FRecvTimeOf = t;
    return FRecvTimeText;
}

}  // namespace tw
