#include "logview/LogSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Cp932.h"

namespace tw {
namespace {

bool IsLead(unsigned char b) {
    return cp932::IsLeadByte(b);
}
bool IsHalfWidthKana(unsigned char b) {
    return b >= 0xA6 && b <= 0xDD;
}
bool IsSoundMark(unsigned char b) {
    return b == 0xDE || b == 0xDF;  // ﾞ ﾟ
}

// CP932 strictly: empty when a character has no CP932 form (FromUtf8 would give "?").
std::string StrictCp932(const QString& text) {
    const std::string utf8 = text.toStdString();
    std::string out = cp932::FromUtf8(utf8);
    // A question mark that was typed counts on both sides, while a substituted one counts only in
    // the output: "a?" gives 1 and 1 and passes, one unmappable character more gives 2 against 1
    // and fails. Counting bytes is exact, since 0x3F is below the trail bytes of CP932 and not
    // part of a longer UTF-8 sequence.
    const auto marks = [](const std::string& s) { return std::count(s.begin(), s.end(), '?'); };
    return marks(out) == marks(utf8) ? out : std::string();
}

QString FoldUnicode(const QString& text) {
    // Normalizing has to come first: "Ａ" becomes "A" and then "a". In the other order it would
    // stay a capital.
    QString f = text.normalized(QString::NormalizationForm_KC);
    for (QChar& c : f)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 0x20);
    return f;
}

// The folded bytes of one CP932 character, or of the character unchanged where its
// folded form has no CP932 spelling.
std::string FoldCharacter(std::string_view ch) {
    const QString decoded = QString::fromStdString(cp932::ToUtf8(ch));
    // Bytes that do not decode are kept as they are, so damaged text can still be found by its own
    // bytes.
    if (decoded.contains(QChar(0xFFFD))) return std::string(ch);
    const std::string folded = StrictCp932(FoldUnicode(decoded));
    return folded.empty() ? std::string(ch) : folded;
}

// Every character's folded bytes, built once: single bytes, double bytes by lead and
// trail, and half-width kana with a following sound mark (ｶﾞ folds to ガ as a pair).
class FoldTable {
public:
    FoldTable() {
        // Every byte first stands for itself; the next loop replaces capitals and half-width
        // characters. Lead bytes keep this entry, which Step uses when no valid trail byte
        // follows.
        for (int b = 0; b < 256; ++b) Set(single_, b, std::string(1, static_cast<char>(b)));
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            if (b >= 'A' && b <= 'Z')
                Set(single_, b, std::string(1, static_cast<char>(b + 0x20)));
            else if (b >= 0xA1 && b <= 0xDF)
                Set(single_, b, FoldCharacter(std::string_view(&c, 1)));
        }
        for (int lead = 0; lead < 256; ++lead) {
            if (!IsLead(static_cast<unsigned char>(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char ch[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                Set(double_, lead << 8 | trail, FoldCharacter(std::string_view(ch, 2)));
            }
        }
        for (int kana = 0xA6; kana <= 0xDD; ++kana)
            for (int mark = 0; mark < 2; ++mark) {
                const char ch[2] = {static_cast<char>(kana), static_cast<char>(0xDE + mark)};
                // A pair gets an entry only if it composes to one character. ｶﾞ becomes ガ, in slot
                // (0xB6 - 0xA6) * 2 + 0 = 32; ｱﾞ has no composed form, so its slot keeps length 0
                // and Step folds the two bytes one by one.
                const QString composed = FoldUnicode(QString::fromStdString(cp932::ToUtf8(std::string_view(ch, 2))));
                std::string folded = composed.size() == 1 ? StrictCp932(composed) : std::string();
                Set(pair_, (kana - 0xA6) * 2 + mark, folded);
            }
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            // A lead byte is never marked as unchanged on its own, so a cut-off character at the
            // end of a text goes through Step.
            sameSingle_[b] = !IsLead(static_cast<unsigned char>(b)) && Folds(single_, b, std::string_view(&c, 1));
        }
        for (unsigned code = 0; code < 65536; ++code) {
            const char ch[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 255)};
            const bool trail = (code & 255) >= 0x40 && (code & 255) <= 0xFC;
            // A lead byte before a byte that is no trail is read as a single byte.
            const bool same = IsLead(static_cast<unsigned char>(code >> 8)) && trail &&
                              Folds(double_, code, std::string_view(ch, 2));
            // One bit per two-byte code, 64 to a word: 0x834A is 33610, which is word 525, bit 10.
            if (same) sameDouble_[code >> 6] |= uint64_t{1} << (code & 63);
        }
    }

    // Whether the character at in[i] folds to itself; width gets its byte count.
    bool Identity(std::string_view in, size_t i, size_t& width) const {
        const auto b = static_cast<unsigned char>(in[i]);
        if (IsLead(b) && i + 1 < in.size()) {
            width = 2;
            const unsigned code = b << 8 | static_cast<unsigned char>(in[i + 1]);
            return sameDouble_[code >> 6] >> (code & 63) & 1;
        }
        width = 1;
        // A kana followed by a sound mark counts as changed, because the two may fold as a pair.
        // The width is of no use to the callers when the result is false.
        if (IsHalfWidthKana(b) && i + 1 < in.size() && IsSoundMark(static_cast<unsigned char>(in[i + 1])))
            return false;
        return sameSingle_[b];
    }

    // Folds the character at in[i], returns the bytes it took.
    size_t Step(std::string_view in, size_t i, std::string& out) const {
        const auto b = static_cast<unsigned char>(in[i]);
        if (IsLead(b) && i + 1 < in.size()) {
            const auto t = static_cast<unsigned char>(in[i + 1]);
            if (t >= 0x40 && t <= 0xFC) {
                Append(double_, b << 8 | t, out);
                return 2;
            }
        }
        // This test must come before the single-byte case, or ｶﾞ would fold to カ and a separate
        // mark and no longer equal a typed ガ.
        if (IsHalfWidthKana(b) && i + 1 < in.size() && IsSoundMark(static_cast<unsigned char>(in[i + 1]))) {
            const size_t slot = static_cast<size_t>((b - 0xA6) * 2 + (static_cast<unsigned char>(in[i + 1]) - 0xDE));
            if (pair_[slot].length) {
                Append(pair_, slot, out);
                return 2;
            }
        }
        Append(single_, b, out);
        return 1;
    }

private:
    // A place in pool_. The folded form may be longer than the character: ㈱ takes two bytes and
    // becomes (株), which takes four. Length 0 means there is no entry.
    struct Slot {
        uint32_t offset = 0;
        uint8_t length = 0;
    };
    void Set(std::vector<Slot>& table, size_t index, const std::string& folded) {
        if (table.size() <= index) table.resize(index + 1);
        table[index] = Slot{static_cast<uint32_t>(pool_.size()), static_cast<uint8_t>(folded.size())};
        pool_ += folded;
    }
    bool Folds(const std::vector<Slot>& table, size_t index, std::string_view to) const {
        const Slot s = index < table.size() ? table[index] : Slot{};
        return std::string_view(pool_).substr(s.offset, s.length) == to;
    }
    void Append(const std::vector<Slot>& table, size_t index, std::string& out) const {
        const Slot s = index < table.size() ? table[index] : Slot{};
        out.append(pool_, s.offset, s.length);
    }

    std::string pool_;
    std::vector<Slot> single_, double_, pair_;
    bool sameSingle_[256] = {};
    uint64_t sameDouble_[1024] = {};
};

const FoldTable& Table() {
    // A local static is built once, at the first call, even with several threads, and is only read
    // afterwards.
    static const FoldTable table;
    return table;
}

}  // namespace

size_t FirstChange(std::string_view cp932) {
    const FoldTable& table = Table();
    size_t i = 0, width = 1;
    while (i < cp932.size()) {
        // Plain ASCII in bulk: the common case between Japanese characters.
        const auto b = static_cast<unsigned char>(cp932[i]);
        // Capitals fall through to Identity, which reports them as changed.
        if (b < 0x80 && !(b >= 'A' && b <= 'Z')) {
            ++i;
            continue;
        }
        if (!table.Identity(cp932, i, width)) return i;
        i += width;
    }
    return std::string_view::npos;
}

// A capital only raises the result to AsciiCase and the scan goes on, since a later character may
// still make it Other: "PC" is AsciiCase, "PCｶ" is Other.
FoldKind Classify(std::string_view cp932) {
    const FoldTable& table = Table();
    FoldKind kind = FoldKind::Same;
    size_t i = 0, width = 1;
    while (i < cp932.size()) {
        const auto b = static_cast<unsigned char>(cp932[i]);
        if (b < 0x80) {
            if (b >= 'A' && b <= 'Z') kind = FoldKind::AsciiCase;
            ++i;
            continue;
        }
        if (!table.Identity(cp932, i, width)) return FoldKind::Other;
        i += width;
    }
    return kind;
}

bool AsciiCaseContains(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return true;
    // The folded copy, made in one pass and searched like any other: comparing from every
    // position instead would cost the needle's length at each one ("A"×2,000 against
    // "a"×300 + "b"). Single bytes are lower-cased, double bytes stay as they are.
    thread_local std::string folded;
    folded.assign(hay);
    for (size_t i = 0; i < folded.size();) {
        const auto b = static_cast<unsigned char>(folded[i]);
        if (IsLead(b) && i + 1 < folded.size()) {
            i += 2;
            continue;
        }
        if (b >= 'A' && b <= 'Z') folded[i] = static_cast<char>(b + 0x20);
        ++i;
    }
    return FoldedContains(folded, needle);
}

void FoldAppend(std::string_view cp932, std::string& out) {
    const FoldTable& table = Table();
    size_t i = 0;
    while (i < cp932.size()) {
        // Runs that fold to themselves are copied whole.
        const size_t change = FirstChange(cp932.substr(i));
        if (change == std::string_view::npos) {
            out.append(cp932.substr(i));
            return;
        }
        out.append(cp932.substr(i, change));
        i += change;
        // The position is a changed character inside the text, so Step takes at least one byte and
        // the loop ends. "abＡc" is written as the run "ab", the folded "a" and the run "c".
        i += table.Step(cp932, i, out);
    }
}

std::string Fold(std::string_view cp932) {
    std::string out;
    out.reserve(cp932.size());
    FoldAppend(cp932, out);
    return out;
}

std::string FoldNeedle(const QString& text) {
    if (text.isEmpty()) return std::string();
    std::string bytes = StrictCp932(FoldUnicode(text));
    // Normalizing may turn a CP932 character into one that CP932 lacks. The log side keeps such a
    // character unchanged, so the typed text is tried as it stands and Fold then treats it by the
    // same table.
    if (bytes.empty()) bytes = StrictCp932(text);
    return bytes.empty() ? std::string() : Fold(bytes);
}

namespace {

// Every occurrence of needle in hay from `from` on, in one pass (Knuth-Morris-Pratt),
// until one starts at a character boundary.
bool BoundaryMatchFrom(std::string_view hay, std::string_view needle, size_t from, size_t boundary) {
    std::vector<size_t> border(needle.size() + 1, 0);
    for (size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && needle[i] != needle[k]) k = border[k];
        if (needle[i] == needle[k]) ++k;
        border[i + 1] = k;
    }
    for (size_t i = from, k = 0; i < hay.size(); ++i) {
        while (k > 0 && hay[i] != needle[k]) k = border[k];
        if (hay[i] == needle[k]) ++k;
        if (k < needle.size()) continue;
        const size_t at = i + 1 - needle.size();
        while (boundary < at) boundary += IsLead(static_cast<unsigned char>(hay[boundary])) ? 2 : 1;
        if (boundary == at) return true;
        k = border[k];
    }
    return false;
}

}  // namespace

bool FoldedContains(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return true;
    // The library's search finds the first occurrence in linear time; only when that one
    // starts inside a double-byte character does the rest need a search that cannot go
    // back over the text for every further occurrence.
    const void* hit = memmem(hay.data(), hay.size(), needle.data(), needle.size());
    if (!hit) return false;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - hay.data());
    size_t boundary = 0;
    while (boundary < at) boundary += IsLead(static_cast<unsigned char>(hay[boundary])) ? 2 : 1;
    if (boundary == at) return true;
    return BoundaryMatchFrom(hay, needle, at + 1, boundary);
}

}  // namespace tw
