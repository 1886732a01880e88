#include "core/IniFile.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Cp932.h"
#include "network/WireFormat.h"

namespace tw {
namespace {

constexpr size_t kMaxValueBytes = 1023;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

enum class LineKind { Other, Section, Key };

// One line of the file: raw is its text with its line end, name the section or key
// name (trimmed), value the text after "=" of a key line (untrimmed).
struct Line {
    std::string_view raw;
    LineKind kind = LineKind::Other;
    bool blank = true;  // nothing but blanks before the line end
    std::string_view name;
    std::string_view value;
};

Line ClassifyLine(std::string_view raw) {
    Line line;
    line.raw = raw;
    std::string_view text = raw;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::string_view body = Trim(text);
    line.blank = body.empty();
    if (!body.empty() && body.front() == '[') {
        const size_t close = body.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = Trim(body.substr(1, close - 1));
        }
    } else if (!body.empty() && body.front() != ';') {
        const size_t eq = body.find('=');
        if (eq != std::string_view::npos) {
            line.kind = LineKind::Key;
            line.name = Trim(body.substr(0, eq));
            line.value = body.substr(eq + 1);
        }
    }
    return line;
}

// The line starting at pos, with its line end.
std::string_view RawLineAt(std::string_view text, size_t pos) {
    const size_t lf = text.find('\n', pos);
    return text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf + 1 - pos);
}

std::string ValueOf(std::string_view value) {
    value = Trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    value = cp932::CutAtCharacter(value, kMaxValueBytes);
    return std::string(value);
}

uint64_t HashName(std::string_view name, uint64_t h = 1469598103934665603ull) {
    for (char c : name) {
        h ^= static_cast<unsigned char>(FoldAscii(c));
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t HashKey(uint64_t sectionHash, std::string_view key) {
    return HashName(key, sectionHash ^ 0x9e3779b97f4a7c15ull);
}

// A place in the file under a hash of its name, so a lookup finds its line without
// walking the file; names with equal hashes are told apart by reading the line.
struct Entry {
    uint64_t hash;
    uint32_t header;  // the section header's offset (key entries)
    uint32_t line;    // the line's offset
    bool operator<(const Entry& o) const { return hash != o.hash ? hash < o.hash : line < o.line; }
};

bool ReadIniText(const std::string& fileName, std::string& text, std::string& error) {
    bool missing = false;
    return ReadRegularFile(fileName, text, missing, error, kMaxIniFileBytes);
}

}  // namespace

// The file read once, with an index of its section headers and key lines.
struct IniFile::Snapshot {
    std::string text;
    std::vector<Entry> headers;
    std::vector<Entry> keys;

    explicit Snapshot(std::string content) : text(std::move(content)) {
        const std::string_view all = text;
        std::optional<Entry> section;
        for (size_t pos = 0; pos < all.size();) {
            // Empty lines name nothing; a file of line ends alone is read at memchr speed.
            if (all[pos] == '\n') {
                ++pos;
                continue;
            }
            if (all[pos] == '\r' && pos + 1 < all.size() && all[pos + 1] == '\n') {
                pos += 2;
                continue;
            }
            const std::string_view raw = RawLineAt(all, pos);
            const Line line = ClassifyLine(raw);
            const auto at = static_cast<uint32_t>(pos);
            if (line.kind == LineKind::Section) {
                section = Entry{HashName(line.name), at, at};
                headers.push_back(*section);
            } else if (line.kind == LineKind::Key && section) {
                keys.push_back(Entry{HashKey(section->hash, line.name), section->line, at});
            }
            pos += raw.size();
        }
        std::sort(headers.begin(), headers.end());
        std::sort(keys.begin(), keys.end());
    }

    std::string_view NameAt(uint32_t offset) const { return ClassifyLine(RawLineAt(text, offset)).name; }

    // Only the first section of a name counts, and in it only the first line of a key.
    std::optional<std::string> LookUp(std::string_view section, std::string_view key) const {
        const uint64_t sectionHash = HashName(section);
        std::optional<uint32_t> header;
        for (auto it = std::lower_bound(headers.begin(), headers.end(), Entry{sectionHash, 0, 0});
             it != headers.end() && it->hash == sectionHash; ++it)
            if (SameName(NameAt(it->line), section)) {
                header = it->line;
                break;
            }
        if (!header) return std::nullopt;
        const uint64_t keyHash = HashKey(sectionHash, key);
        for (auto it = std::lower_bound(keys.begin(), keys.end(), Entry{keyHash, 0, 0});
             it != keys.end() && it->hash == keyHash; ++it)
            if (it->header == *header && SameName(NameAt(it->line), key))
                return ValueOf(ClassifyLine(RawLineAt(text, it->line)).value);
        return std::nullopt;
    }
};

// The file's lines for a write group: views into the text read, or into the lines
// the writes made. Every write is the single write's edit, applied to these lines.
struct IniFile::Document {
    std::string original;
    std::deque<std::string> made;
    std::vector<Line> lines;

    explicit Document(std::string content) : original(std::move(content)) { Append(original, lines.end()); }

    // Splits text into lines as a fresh read of the file would, at where. Neighbouring
    // lines that name nothing are kept as one, blank ones apart from the others, so a
    // file of millions of line ends costs one entry: no write looks inside such a run.
    void Append(std::string_view text, std::vector<Line>::iterator where) {
        std::vector<Line> added;
        for (size_t pos = 0; pos < text.size();) {
            const std::string_view raw = RawLineAt(text, pos);
            const Line line = ClassifyLine(raw);
            Line* last = added.empty() ? nullptr : &added.back();
            if (last && line.kind == LineKind::Other && last->kind == LineKind::Other && last->blank == line.blank)
                last->raw = std::string_view(last->raw.data(), last->raw.size() + raw.size());
            else
                added.push_back(line);
            pos += raw.size();
        }
        lines.insert(where, added.begin(), added.end());
    }
    std::string_view Made(std::string text) { return made.emplace_back(std::move(text)); }
    // A line that ended the file without a line end gets one; what it holds stays.
    void EndLine(size_t i) {
        if (lines[i].raw.empty() || lines[i].raw.back() != '\n')
            lines[i].raw = Made(std::string(lines[i].raw) + "\r\n");
    }

    std::optional<size_t> FindSection(std::string_view section) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == LineKind::Section && SameName(lines[i].name, section)) return i;
        return std::nullopt;
    }

    void Write(const std::string& section, const std::string& key, const std::string& value) {
        const auto sectionLine = FindSection(section);
        if (!sectionLine) {
            std::string tail;
            if (!lines.empty()) {
                EndLine(lines.size() - 1);
                tail = "\r\n";
            }
            tail += "[" + section + "]\r\n" + key + "=" + value + "\r\n";
            Append(Made(std::move(tail)), lines.end());
            return;
        }
        // After the section's last non-blank line, so a blank line before the next
        // section stays where it is.
        size_t last = *sectionLine;
        for (size_t i = *sectionLine + 1; i < lines.size() && lines[i].kind != LineKind::Section; ++i) {
            if (lines[i].kind == LineKind::Key && SameName(lines[i].name, key)) {
                // The key keeps the spelling the file has.
                const std::string_view replaced = Made(std::string(lines[i].name) + "=" + value + "\r\n");
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                Append(replaced, lines.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
            if (!lines[i].blank) last = i;
        }
        EndLine(last);
        Append(Made(key + "=" + value + "\r\n"), lines.begin() + static_cast<std::ptrdiff_t>(last + 1));
    }

    std::string Text() const {
        size_t size = 0;
        for (const Line& line : lines) size += line.raw.size();
        std::string out;
        out.reserve(size);
        for (const Line& line : lines) out.append(line.raw);
        return out;
    }
};

namespace {

// One to eight hexadecimal digits, read as the 32 bits they spell.
std::optional<uint32_t> ParseHex(std::string_view s) {
    if (s.empty() || s.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : s) {
        const int d = wire::HexDigit(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

std::optional<int32_t> ParseInteger(std::string_view s) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const auto v = ParseHex(s.substr(2));
        if (!v) return std::nullopt;
        return static_cast<int32_t>(*v);
    }
    // "$" hexadecimal after an optional sign; otherwise plain decimal.
    const size_t sign = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (s.size() > sign && s[sign] == '$') {
        const auto v = ParseHex(s.substr(sign + 1));
        if (!v) return std::nullopt;
        return static_cast<int32_t>(s[0] == '-' ? 0u - *v : *v);
    }
    return wire::ParseDecimal(s);
}

// A line break inside a value would open a line of its own and could forge other keys.
std::string OneLine(const std::string& value) {
    std::string out = value;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

}  // namespace

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

IniFile::ReadGroup::ReadGroup(const IniFile& ini) : ini_(ini) {
    if (ini_.readDepth_++ == 0) ini_.Current();
}

IniFile::ReadGroup::~ReadGroup() {
    if (--ini_.readDepth_ == 0) ini_.snapshot_.reset();
}

const IniFile::Snapshot& IniFile::Current() const {
    if (readDepth_ > 0 && snapshot_) return *snapshot_;
    std::string text, error;
    if (!ReadIniText(fileName_, text, error)) text.clear();
    readError_ = error;
    snapshot_ = std::make_unique<Snapshot>(std::move(text));
    return *snapshot_;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    auto value = Current().LookUp(section, key);
    if (readDepth_ == 0) snapshot_.reset();
    return value ? std::move(*value) : def;
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
    auto value = Current().LookUp(section, key);
    if (readDepth_ == 0) snapshot_.reset();
    if (!value) return def;
    return ParseInteger(*value).value_or(def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

IniFile::WriteGroup::WriteGroup(IniFile& ini) : ini_(ini) {
    if (ini_.writeDepth_ == 0) {
        std::string text, error;
        if (!ReadIniText(ini_.fileName_, text, error)) throw IniWriteError(ini_.fileName_, error);
        ini_.pending_ = std::make_unique<Document>(std::move(text));
    }
    ++ini_.writeDepth_;
}

IniFile::WriteGroup::~WriteGroup() {
    if (--ini_.writeDepth_ == 0) ini_.pending_.reset();
}

void IniFile::WriteGroup::Commit() {
    if (ini_.writeDepth_ != 1 || !ini_.pending_) return;
    const std::string text = ini_.pending_->Text();
    std::string error;
    if (!ReplaceFile(ini_.fileName_, text, error)) throw IniWriteError(ini_.fileName_, error);
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    WriteGroup group(*this);
    pending_->Write(section, key, OneLine(value));
    group.Commit();
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace tw
