#pragma once
// CP932 (Shift-JIS as Windows writes it) to and from UTF-8. Every text inside the
// program is CP932 bytes; this is the one place that converts.

#include <string>
#include <string_view>

namespace tw::cp932 {

// Bytes that do not decode become U+FFFD.
std::string ToUtf8(std::string_view cp932);
// Characters that CP932 lacks become "?", as an ANSI control would make them.
std::string FromUtf8(std::string_view utf8);

// A text of the C library's current locale (in its character set) as CP932; empty when
// it does not convert whole.
std::string FromLocale(const char* text);

// The first byte of a double-byte character.
inline bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
// At most max bytes of the text, ending on a character boundary: a character that would
// be cut in two is left out whole.
std::string_view CutAtCharacter(std::string_view text, size_t max);

}  // namespace tw::cp932
