/*
 * Reads and writes single keys of an INI file held as CP932 bytes. Both directions load the whole
 * file and let SplitLines classify its lines, which FindSection and FindKey then search. A read
 * goes on to trim, unquote and cut the value, and the integer and boolean reads parse that string.
 * A write rebuilds the text around one changed or added line and hands it to ReplaceFile. Nothing
 * is cached between calls, and the parsed lines are views that hold only while the loaded text
 * stays alive and unchanged.
 */
#include "settings/IniFile.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/AtomicFile.h"

namespace tw {
namespace {

// Applied on reading only, once outer blanks and quotes are gone; writes do not cut.
constexpr size_t kMaxValueBytes = 1023;

// LF is not listed because SplitLines has already cut the text there.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Independent of the C locale: bytes outside A to Z pass through unchanged.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// The first byte of a double-byte CP932 character.
bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// At most max bytes, ending on a character boundary: a character that would be cut in
// two is left out whole.
std::string_view CutAtCharacter(std::string_view s, size_t max) {
    if (s.size() <= max) return s;
    // The scan runs from the front because a trail byte can have the value of a lead byte or an
    // ASCII letter, so a boundary cannot be told by looking back from the cut. With max 3 and two
    // double-byte characters, end goes from 0 to 2 and stops there, since 2 + 2 exceeds 3.
    size_t end = 0;
    while (end < max) {
        const size_t width = IsLeadByte(static_cast<unsigned char>(s[end])) ? 2 : 1;
        if (end + width > max) break;
        end += width;
    }
    return s.substr(0, end);
}

// Other covers blank lines, ";" comments and lines lacking the "=" or "]" they would need. Lookups
// skip them and writes copy them through unchanged.
enum class LineKind { Other, Section, Key };

// One line of the file: [begin, end) is its text without the line end, next is where
// the following line starts.
struct Line {
    // For "a=1" with CR LF at the start of the file, begin is 0, end is 3 and next is 5.
    size_t begin = 0, end = 0, next = 0;
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key lines: the text after "=", untrimmed
};

// The names and values in the result point into text, so the caller must keep it unmodified. Empty
// text gives no lines, and a final LF does not produce an extra empty one.
std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        const size_t lf = text.find('\n', pos);
        line.next = lf == std::string_view::npos ? text.size() : lf + 1;
        line.end = lf == std::string_view::npos ? text.size() : lf;
        if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
        const std::string_view body = Trim(text.substr(line.begin, line.end - line.begin));
        // Text after the "]" is ignored. A line such as "[a=b" stays Other, because the key branch
        // is not tried once a line starts with "[".
        if (!body.empty() && body.front() == '[') {
            const size_t close = body.find(']');
            if (close != std::string_view::npos) {
                line.kind = LineKind::Section;
                line.name = Trim(body.substr(1, close - 1));
            }
        } else if (!body.empty() && body.front() != ';') {
            // The first "=" splits the line, so "a=b=c" gives the name "a" and the value "b=c".
            const size_t eq = body.find('=');
            if (eq != std::string_view::npos) {
                line.kind = LineKind::Key;
                line.name = Trim(body.substr(0, eq));
                line.value = body.substr(eq + 1);
            }
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// Index of the first header line of the section, or nothing.
std::optional<size_t> FindSection(const std::vector<Line>& lines, std::string_view section) {
    // Of several sections with the same name only the first counts, for reads and writes alike.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == LineKind::Section && SameName(lines[i].name, section)) return i;
    return std::nullopt;
}

// Index of the key's line inside the section that starts at sectionLine.
std::optional<size_t> FindKey(const std::vector<Line>& lines, size_t sectionLine, std::string_view key) {
    // Stopping at the next header keeps a key of the same name in another section from matching;
    // of duplicates within the section, the first wins.
    for (size_t i = sectionLine + 1; i < lines.size() && lines[i].kind != LineKind::Section; ++i)
        if (lines[i].kind == LineKind::Key && SameName(lines[i].name, key)) return i;
    return std::nullopt;
}

std::optional<std::string> LookUp(const std::string& fileName, const std::string& section, const std::string& key) {
    std::string text;
    bool missing = false;
    std::string error;
    // A file that cannot be read counts as one without the key, so reads fall back to their
    // default, whereas WriteString throws.
    if (!ReadWholeFile(fileName, text, missing, error) || missing) return std::nullopt;
    const std::vector<Line> lines = SplitLines(text);
    const auto sectionLine = FindSection(lines, section);
    if (!sectionLine) return std::nullopt;
    const auto keyLine = FindKey(lines, *sectionLine, key);
    if (!keyLine) return std::nullopt;

    std::string_view value = Trim(lines[*keyLine].value);
    // The size test keeps a lone quote from serving as both ends. Blanks inside the quotes
    // survive, since trimming is already done.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    value = CutAtCharacter(value, kMaxValueBytes);
    return std::string(value);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One to eight hexadecimal digits, read as the 32 bits they spell.
std::optional<uint32_t> ParseHex(std::string_view s) {
    // Eight digits fill 32 bits exactly, so the sum below cannot overflow.
    if (s.empty() || s.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

std::optional<int32_t> ParseInteger(std::string_view s) {
    // The prefix is tested before any sign is removed, so "-0x10" is refused at its "x", as is a
    // bare "0x".
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const auto v = ParseHex(s.substr(2));
        if (!v) return std::nullopt;
        // Hex gives a bit pattern, not a magnitude: "0xFFFFFFFF" becomes -1.
        return static_cast<int32_t>(*v);
    }
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (!s.empty() && s[0] == '$') {
        const auto v = ParseHex(s.substr(1));
        if (!v) return std::nullopt;
        // Negated while unsigned, where wrapping is defined: "-$10" gives 0xFFFFFFF0, which is
        // -16.
        return static_cast<int32_t>(negative ? 0u - *v : *v);
    }
    // Reached for an empty value and for a lone sign.
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // The bound lies one above INT32_MAX so that "-2147483648" can still be negated below.
        // Leaving early also keeps a long run of digits from overflowing v.
        if (v > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(v);
}

// A line break inside a value would open a line of its own and could forge other keys.
std::string OneLine(const std::string& value) {
    // Each CR or LF becomes one space, so a CR LF pair leaves two.
    std::string out = value;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

}  // namespace

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    auto value = LookUp(fileName_, section, key);
    return value ? std::move(*value) : def;
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
    const auto value = LookUp(fileName_, section, key);
    if (!value) return def;
    return ParseInteger(*value).value_or(def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    // A value such as "true" does not parse as an integer, so it gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    std::string text;
    bool missing = false;
    std::string error;
    // Going on after a failed read would replace the whole file with this one key. Unlike LookUp,
    // a write does not stop for a missing file.
    if (!ReadWholeFile(fileName_, text, missing, error)) throw IniWriteError(error);

    const std::vector<Line> lines = SplitLines(text);
    const std::string safeValue = OneLine(value);
    // Built apart from text, because the parsed lines still point into it.
    std::string out;
    out.reserve(text.size() + key.size() + safeValue.size() + section.size() + 16);

    const auto sectionLine = FindSection(lines, section);
    if (!sectionLine) {
        out = text;
        // Closes an unfinished last line first, then sets the new section off with an empty line;
        // an empty file starts directly with the header.
        if (!out.empty() && out.back() != '\n') out += "\r\n";
        if (!out.empty()) out += "\r\n";
        out += "[" + section + "]\r\n" + key + "=" + safeValue + "\r\n";
    } else if (const auto keyLine = FindKey(lines, *sectionLine, key)) {
        const Line& line = lines[*keyLine];
        // The line is rebuilt from its start, so indentation and blanks around the name go, and it
        // ends in CR LF whatever it had before.
        out.append(text, 0, line.begin);
        out.append(line.name);  // the key keeps the spelling the file has
        out += "=" + safeValue + "\r\n";
        out.append(text, line.next, std::string::npos);
    } else {
        // After the section's last non-blank line, so a blank line before the next
        // section stays where it is.
        size_t last = *sectionLine;
        // Comments count as non-blank, and a section with no content keeps its header as the
        // insertion point. With "[A]", "a=1", an empty line and "[B]", last ends on "a=1".
        for (size_t i = *sectionLine + 1; i < lines.size() && lines[i].kind != LineKind::Section; ++i)
            if (!Trim(std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin)).empty()) last = i;
        const Line& after = lines[last];
        out.append(text, 0, after.next);
        // The index is valid because a line spans at least one byte, so next is at least 1.
        if (text[after.next - 1] != '\n') out += "\r\n";  // the file ended without a line end
        out += key + "=" + safeValue + "\r\n";
        out.append(text, after.next, std::string::npos);
    }

    // The first change on disk; a throw before this point leaves the file as it was.
    if (!ReplaceFile(fileName_, out, error)) throw IniWriteError(error);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace tw
