#include "network/WireFormat.h"

#include <cctype>
#include <cstdio>

namespace tw::wire {

namespace {

// CP932 bytes of the date and time words; the source file itself is UTF-8.
constexpr const char* kYear = "\x94\x4e";    // 年
constexpr const char* kMonth = "\x8c\x8e";   // 月
constexpr const char* kDay = "\x93\xfa";     // 日
constexpr const char* kHour = "\x8e\x9e";    // 時
constexpr const char* kMinute = "\x95\xaa";  // 分
constexpr const char* kSecond = "\x95\x62";  // 秒

// Appends value right-aligned in width characters, as "%<width>d" writes it.
void AppendPadded(std::string& out, long long value, int width) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long long magnitude = static_cast<unsigned long long>(value);
    if (negative) magnitude = 0ull - magnitude;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[n++] = '-';
    if (n < width) out.append(static_cast<size_t>(width - n), ' ');
    while (n > 0) out += digits[--n];
}

// Appends value with at least width characters, zeros after any sign, as "%0<width>d".
void AppendZeroPadded(std::string& out, int value, int width) {
    char digits[12];
    int n = 0;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        out += '-';
        --width;
    }
    if (n < width) out.append(static_cast<size_t>(width - n), '0');
    while (n > 0) out += digits[--n];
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

std::optional<int32_t> ParseDecimal(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int64_t{INT32_MAX} + 1) return std::nullopt;  // stops an overlong number
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string MakePacketID(const LocalTime& t, uint32_t random) {
    // Every sent packet wants one; written by hand, as snprintf's parsing costs more.
    std::string id;
    id.reserve(kPacketIDLength);
    AppendPacketID(id, t, random);
    return id;
}

void AppendPacketID(std::string& out, const LocalTime& t, uint32_t random) {
    const int values[] = {t.year,   t.month,  t.day,          t.hour,
                          t.minute, t.second, t.milliseconds, static_cast<int>(random % 100000u)};
    constexpr int kWidths[] = {4, 2, 2, 2, 2, 2, 3, 5};
    constexpr int kLimits[] = {10000, 100, 100, 100, 100, 100, 1000, 100000};
    bool fits = true;
    for (size_t i = 0; i < 8; ++i) fits = fits && values[i] >= 0 && values[i] < kLimits[i];
    if (fits) {
        // Every field within its width, the usual case: digits written into one buffer.
        char id[kPacketIDLength];
        size_t end = 0;
        for (size_t i = 0; i < 8; ++i) {
            end += static_cast<size_t>(kWidths[i]);
            int v = values[i];
            size_t at = end;
            do {
                id[--at] = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v != 0);
            while (at > end - static_cast<size_t>(kWidths[i])) id[--at] = ' ';
        }
        out.append(id, kPacketIDLength);
        return;
    }
    AppendPadded(out, t.year, 4);
    AppendPadded(out, t.month, 2);
    AppendPadded(out, t.day, 2);
    AppendPadded(out, t.hour, 2);
    AppendPadded(out, t.minute, 2);
    AppendPadded(out, t.second, 2);
    AppendPadded(out, t.milliseconds, 3);
    AppendPadded(out, random % 100000u, 5);
}

std::string MakeMessageID(const LocalTime& t, uint32_t random) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%2d%2d%3d%5u", t.minute, t.second, t.milliseconds, random % 100000u);
    return buffer;
}

std::string FormatRecvTime(const LocalTime& t, const std::string& am, const std::string& pm) {
    // Every received message wants one; written by hand, as snprintf's parsing costs more.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    const std::string& designator = t.hour < 12 ? am : pm;
    std::string out;
    out.reserve(40 + designator.size());
    AppendZeroPadded(out, t.year, 4);
    out += kYear;
    AppendZeroPadded(out, t.month, 2);
    out += kMonth;
    AppendZeroPadded(out, t.day, 2);
    out += kDay;
    out += ' ';
    out += designator;
    out += ' ';
    AppendZeroPadded(out, hour12, 1);
    out += kHour;
    AppendZeroPadded(out, t.minute, 2);
    out += kMinute;
    AppendZeroPadded(out, t.second, 2);
    out += kSecond;
    return out;
}

std::string BuildMessage(std::string_view type, std::initializer_list<std::string_view> fields) {
    const std::string_view prefix = kKeywordPrefix;
    size_t size = prefix.size() + type.size();
    for (const auto field : fields) size += 2 + field.size();
    std::string message;
    message.reserve(size);
    message += prefix;
    message += type;
    for (const auto field : fields) {
        message += kSeparator;
        message += field;
    }
    return message;
}

std::string BuildMessage(std::string_view type, const std::vector<std::string>& fields) {
    std::string message = BuildMessage(type, std::initializer_list<std::string_view>{});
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
    char buffer[kIPv4TextMax];
    return std::string(FormatIPv4(hostOrder, buffer));
}

std::string_view FormatIPv4(uint32_t hostOrder, char (&buffer)[kIPv4TextMax]) {
    size_t n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned part = (hostOrder >> shift) & 0xFF;
        if (part >= 100) buffer[n++] = static_cast<char>('0' + part / 100);
        if (part >= 10) buffer[n++] = static_cast<char>('0' + part / 10 % 10);
        buffer[n++] = static_cast<char>('0' + part % 10);
        if (shift != 0) buffer[n++] = '.';
    }
    return std::string_view(buffer, n);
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

const char* FindReservedSequence(std::string_view cp932) {
    for (const char* reserved : kReservedSequences)
        if (cp932.find(reserved) != std::string_view::npos) return reserved;
    return nullptr;
}

}  // namespace tw::wire
