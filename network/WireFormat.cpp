#include "network/WireFormat.h"

#include <iconv.h>
#include <langinfo.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tw::wire {

namespace {

// CP932 bytes of the date and time words; the source file itself is UTF-8.
constexpr const char* kYear = "\x94\x4e";    // 年
constexpr const char* kMonth = "\x8c\x8e";   // 月
constexpr const char* kDay = "\x93\xfa";     // 日
constexpr const char* kHour = "\x8e\x9e";    // 時
constexpr const char* kMinute = "\x95\xaa";  // 分
constexpr const char* kSecond = "\x95\x62";  // 秒

// Converts a text of the current locale's character set to CP932; empty when it cannot.
std::string LocaleToCp932(const char* text) {
    if (text == nullptr || *text == '\0') return {};
    const char* codeset = nl_langinfo(CODESET);
    iconv_t cd = iconv_open("CP932", codeset != nullptr && *codeset != '\0' ? codeset : "ASCII");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out;
    char* in = const_cast<char*>(text);
    size_t inLeft = std::strlen(text);
    char buffer[64];
    bool failed = false;
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            failed = true;
            break;
        }
    }
    iconv_close(cd);
    return failed ? std::string() : out;
}

// Reads one part of a dotted address: decimal, octal after a leading 0, hex after 0x.
bool ParseNumber(const std::string& text, size_t& pos, uint64_t& value) {
    const size_t n = text.size();
    if (pos >= n || text[pos] < '0' || text[pos] > '9') return false;
    unsigned base = 10;
    if (text[pos] == '0') {
        if (pos + 1 < n && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
            base = 16;
            pos += 2;
            if (pos >= n || !std::isxdigit(static_cast<unsigned char>(text[pos]))) return false;
        } else {
            base = 8;
        }
    }
    value = 0;
    for (; pos < n && text[pos] != '.'; ++pos) {
        const char c = text[pos];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        if (digit >= base) return false;
        value = value * base + digit;
        if (value > 0xFFFFFFFFull) return false;
    }
    return true;
}

}  // namespace

std::string MakePacketID(const LocalTime& t, uint32_t random) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%4d%2d%2d%2d%2d%2d%3d%5u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.milliseconds, random % 100000u);
    return buffer;
}

std::string MakeMessageID(const LocalTime& t, uint32_t random) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%2d%2d%3d%5u", t.minute, t.second, t.milliseconds, random % 100000u);
    return buffer;
}

std::string FormatRecvTime(const LocalTime& t, const std::string& am, const std::string& pm) {
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char date[48];
    char time[48];
    std::snprintf(date, sizeof date, "%04d%s%02d%s%02d%s ", t.year, kYear, t.month, kMonth, t.day, kDay);
    std::snprintf(time, sizeof time, " %d%s%02d%s%02d%s", hour12, kHour, t.minute, kMinute, t.second, kSecond);
    return std::string(date) + (t.hour < 12 ? am : pm) + time;
}

void LocaleAmPm(std::string& am, std::string& pm) {
    am = LocaleToCp932(nl_langinfo(AM_STR));
    pm = LocaleToCp932(nl_langinfo(PM_STR));
    if (am.empty()) am = "AM";
    if (pm.empty()) pm = "PM";
}

std::string BuildMessage(const std::string& type, const std::vector<std::string>& fields) {
    std::string message = kKeywordPrefix + type;
    for (const auto& field : fields) {
        message += kSeparator;
        message += field;
    }
    return message;
}

bool CutFrame(const std::string& frame, std::vector<std::string>& datagrams) {
    datagrams.clear();
    if (frame.size() / kPiece + 1 > 255) return false;
    unsigned number = 1;
    size_t pos = 0;
    size_t rest = frame.size();
    for (;;) {
        std::string d(1, static_cast<char>(number++));
        if (rest >= kPiece) {
            d.append(frame, pos, kPiece);
            d.push_back('\0');
            datagrams.push_back(std::move(d));
            pos += kPiece;
            rest -= kPiece;
            continue;
        }
        d.append(frame, pos, rest);
        // A rest of 509 fills the datagram to 512 with a second NUL.
        d.append(rest == kPiece - 1 ? 2 : 1, '\0');
        datagrams.push_back(std::move(d));
        return true;
    }
}

std::string FormatIPv4(uint32_t hostOrder) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", hostOrder >> 24, (hostOrder >> 16) & 0xFF,
                  (hostOrder >> 8) & 0xFF, hostOrder & 0xFF);
    return buffer;
}

bool ParseIPv4(const std::string& text, uint32_t& hostOrder) {
    uint64_t parts[4] = {0, 0, 0, 0};
    size_t count = 0;
    size_t pos = 0;
    for (;;) {
        if (count == 4) return false;
        if (!ParseNumber(text, pos, parts[count])) return false;
        ++count;
        if (pos == text.size()) break;
        ++pos;  // the dot; a trailing dot leaves an empty part, which ParseNumber refuses
    }
    // Every part but the last is one byte; the last fills the remaining bytes.
    for (size_t i = 0; i + 1 < count; ++i)
        if (parts[i] > 0xFF) return false;
    const unsigned lastBits = 8 * static_cast<unsigned>(5 - count);
    if (lastBits < 32 && parts[count - 1] >> lastBits != 0) return false;
    uint64_t value = parts[count - 1];
    for (size_t i = 0; i + 1 < count; ++i) value |= parts[i] << (24 - 8 * i);
    // inet_addr's failure value: the limited broadcast cannot be told from an error.
    if (value == 0xFFFFFFFFull) return false;
    hostOrder = static_cast<uint32_t>(value);
    return true;
}

}  // namespace tw::wire
