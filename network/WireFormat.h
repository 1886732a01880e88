#pragma once
// The text of packets: identifiers, framing, scrambling and datagram cutting.
// Pure functions; the engine and the tests share them.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/EngineHost.h"

namespace tw::wire {

inline constexpr const char* kSeparator = "&|";
inline constexpr const char* kListSeparator = "&:";
inline constexpr const char* kLineBreakEscape = "\\|";
inline constexpr const char* kKeywordPrefix = "TWMESSAGE:";
inline constexpr size_t kPacketIDLength = 22;
inline constexpr size_t kMessageIDLength = 12;
inline constexpr size_t kMaxDatagram = 512;
inline constexpr size_t kPiece = 510;
inline constexpr size_t kIPv4TextMax = 16;  // "255.255.255.255" and its NUL

// The sequences that mean something inside a field, in the order a text is checked for
// them: a text that holds one would not arrive as it was written. The search runs on the
// CP932 bytes, as the receiver reads them: a double-byte character whose second byte is
// 0x5C followed by "|" reads there as "\|".
inline constexpr const char* kReservedSequences[] = {kSeparator, kListSeparator, kLineBreakEscape};
// The first of kReservedSequences that the text holds, or nullptr.
const char* FindReservedSequence(std::string_view cp932);

// The value of one hexadecimal digit of either case, -1 for any other character.
inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An optionally signed decimal integer in 32 bits and nothing else (no spaces, no other
// base), or nothing: the one reading of a decimal number field, setting or option.
std::optional<int32_t> ParseDecimal(std::string_view text);

// "%4d%2d%2d%2d%2d%2d%3d%5d" of the local time and a random number below 100000.
std::string MakePacketID(const LocalTime& t, uint32_t random);
// The same ID appended to out, so a packet is built in one buffer.
void AppendPacketID(std::string& out, const LocalTime& t, uint32_t random);
// "%2d%2d%3d%5d" of minute, second, milliseconds and a random number below 100000.
std::string MakeMessageID(const LocalTime& t, uint32_t random);
// "2026年01月05日 午前 9時03分07秒" with the locale's morning/afternoon designators.
std::string FormatRecvTime(const LocalTime& t, const std::string& am, const std::string& pm);

// Joins keyword "TWMESSAGE:" + type and the fields with "&|".
std::string BuildMessage(std::string_view type, std::initializer_list<std::string_view> fields);
std::string BuildMessage(std::string_view type, const std::vector<std::string>& fields);

// Cuts a frame (flag included) into datagrams as the wire wants them.
// Returns false when the frame needs more than 255 datagrams.
bool CutFrame(const std::string& frame, std::vector<std::string>& datagrams);

std::string FormatIPv4(uint32_t hostOrder);
// The same text written into the caller's buffer, for the receive path's every datagram.
std::string_view FormatIPv4(uint32_t hostOrder, char (&buffer)[kIPv4TextMax]);
// inet_aton's forms; 255.255.255.255 fails like inet_addr.
bool ParseIPv4(const std::string& text, uint32_t& hostOrder);

}  // namespace tw::wire
