#include "logview/LogModel.h"

#include <algorithm>

#include "core/Cp932.h"
#include "logview/LogSearch.h"
#include "platform/QtText.h"

namespace tw {
namespace {

// Folded spans that stand for no copy: the original folds to itself, or only its ASCII
// letters change case (most messages with a machine name or a word in Latin letters).
constexpr size_t kSameAsOriginal = static_cast<size_t>(-1);
// Both markers go into a span's Length, at the top of the size_t range where no real text length
// reaches, so Matches can tell them from a span of foldPool_.
constexpr size_t kAsciiCaseOnly = static_cast<size_t>(-2);

// A column shows at most this many bytes of its text: a sender of megabytes (a hostile
// handle name, a damaged file) would otherwise be decoded and measured at every repaint.
constexpr size_t kMaxColumnBytes = 256;

QString Decode(std::string_view cp932) {
    return QString::fromStdString(cp932::ToUtf8(cp932));
}

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// How many bytes of text fit in limit without cutting a double-byte character.
size_t PrefixLength(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t i = 0;
    while (i < limit) {
        const size_t width = IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + width > limit) break;
        i += width;
    }
    return i;
}

QString ColumnText(std::string_view cp932) {
    const size_t shown = PrefixLength(cp932, kMaxColumnBytes);
    if (shown == cp932.size()) return Decode(cp932);
    return Decode(cp932.substr(0, shown)) + QChar(0x2026);
}

}  // namespace

TLogModel::TLogModel(QObject* parent) : QAbstractTableModel(parent) {}

void TLogModel::SetIcons(const QIcon& sent, const QIcon& received) {
    sent_ = sent;
    received_ = received;
}

// The filter and the folded copies refer to the old entries by index and offset, so they go
// together with them. Clear relies on this too.
void TLogModel::Load(TLogIndex index) {
    beginResetModel();
    bytes_ = std::move(index.Bytes);
    file_ = std::move(index.Entries);
    extra_.clear();
    extraBytes_.clear();
    folded_.clear();
    foldPool_.clear();
    filtering_ = false;
    needle_.clear();
    visible_.clear();
    endResetModel();
}

void TLogModel::Clear() {
    Load(TLogIndex{});
}

void TLogModel::Prepend(uint8_t kind, const std::string& sender, const std::string& receiver, const std::string& date,
                        const std::string& message) {
    // Kept as the file holds it and read back by the file's rules, so the row shows what
    // a reload would show and can be found again in the file byte for byte.
    TLogIndex one = IndexLog(BuildLogEntry(kind, sender, receiver, date, message));
    if (one.Entries.empty()) return;
    TLogEntryIndex e = one.Entries.front();
    e.Kind = kind;
    const size_t base = extraBytes_.size();
    for (TLogSpan* span : {&e.Date, &e.Sender, &e.Receiver, &e.Message, &e.Whole}) span->Begin += base;
    extraBytes_ += one.Bytes;
    const size_t s = EntryCount();
    if (filtering_) {
        // Hidden rows change no row of the view.
        extra_.push_back(e);
        FoldRow(s);
        if (!Matches(s)) return;
        beginInsertRows(QModelIndex(), 0, 0);
        visible_.push_back(s);
        endInsertRows();
        return;
    }
    beginInsertRows(QModelIndex(), 0, 0);
    extra_.push_back(e);
    FoldRow(s);
    endInsertRows();
}

void TLogModel::RemoveRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    const size_t s = Storage(row);
    beginRemoveRows(QModelIndex(), row, row);
    if (IsExtra(s))
        extra_.erase(extra_.begin() + static_cast<std::ptrdiff_t>(s - file_.size()));
    else
        file_.erase(file_.begin() + static_cast<std::ptrdiff_t>(file_.size() - 1 - s));
    // folded_ is either empty or has one element per entry; erasing here keeps position and
    // storage index equal.
    if (s < folded_.size()) folded_.erase(folded_.begin() + static_cast<std::ptrdiff_t>(s));
    if (filtering_) {
        visible_.erase(std::find(visible_.begin(), visible_.end(), s));
        // Entries above the removed one move down by one: removing 4 from {1, 4, 6} leaves {1, 5}.
        for (size_t& v : visible_)
            if (v > s) --v;
    }
    endRemoveRows();
}

std::string TLogModel::Message(int row, size_t limit) const {
    const size_t s = Storage(row);
    const std::string_view raw = Text(s, At(s).Message);
    return LogMessageText(raw.substr(0, PrefixLength(raw, limit)));
}

size_t TLogModel::MessageBytes(int row) const {
    const size_t s = Storage(row);
    return At(s).Message.Length;
}

std::string TLogModel::EntryBytes(int row) const {
    const size_t s = Storage(row);
    return std::string(Text(s, At(s).Whole));
}

void TLogModel::FoldRow(size_t s) {
    // Kept only in step with the rows once the first search has built it.
    if (folded_.size() != s) return;
    const TLogEntryIndex& e = At(s);
    Folded f;
    const TLogSpan* fields[3] = {&e.Sender, &e.Receiver, &e.Message};
    for (int i = 0; i < 3; ++i) {
        const std::string_view original = Text(s, *fields[i]);
        const FoldKind kind = Classify(original);
        if (kind != FoldKind::Other) {
            f.f[i] = TLogSpan{0, kind == FoldKind::Same ? kSameAsOriginal : kAsciiCaseOnly};
            continue;
        }
        // Kind Other means some character changes, so FirstChange finds a position and substr
        // never gets npos, which would throw.
        const size_t change = FirstChange(original);
        const size_t begin = foldPool_.size();
        foldPool_.append(original.substr(0, change));
        FoldAppend(original.substr(change), foldPool_);
        f.f[i] = TLogSpan{begin, foldPool_.size() - begin};
    }
    folded_.push_back(f);
}

bool TLogModel::Matches(size_t s) const {
    // A text that no CP932 log can hold matches nothing.
    if (needle_.empty()) return false;
    const TLogEntryIndex& e = At(s);
    const TLogSpan* fields[3] = {&e.Sender, &e.Receiver, &e.Message};
    for (int i = 0; i < 3; ++i) {
        const TLogSpan& f = folded_[s].f[i];
        if (f.Length == kAsciiCaseOnly) {
            if (AsciiCaseContains(Text(s, *fields[i]), needle_)) return true;
            continue;
        }
        const std::string_view hay =
            f.Length == kSameAsOriginal ? Text(s, *fields[i]) : std::string_view(foldPool_).substr(f.Begin, f.Length);
        if (FoldedContains(hay, needle_)) return true;
    }
    return false;
}

// The first search folds every entry; later ones reuse the copies and only compare. A needle that
// comes out empty still counts as filtering, so no row is shown.
void TLogModel::SetFilter(const QString& text) {
    beginResetModel();
    filtering_ = !text.isEmpty();
    visible_.clear();
    if (filtering_) {
        needle_ = FoldNeedle(text);
        while (folded_.size() < EntryCount()) FoldRow(folded_.size());
        for (size_t s = 0; s < EntryCount(); ++s)
            if (Matches(s)) visible_.push_back(s);
    }
    endResetModel();
}

int TLogModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(filtering_ ? visible_.size() : EntryCount());
}

int TLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant TLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return QVariant();
    const size_t s = Storage(index.row());
    const TLogEntryIndex& e = At(s);
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case 0:
                return e.Kind == 0 ? U("送信") : e.Kind == 1 ? U("受信") : QString();
            case 1:
                return ColumnText(Text(s, e.Sender));
            case 2:
                return ColumnText(Text(s, e.Receiver));
            case 3:
                return ColumnText(Text(s, e.Date));
        }
    } else if (role == Qt::DecorationRole && index.column() == 0) {
        if (e.Kind == 0) return sent_;
        if (e.Kind == 1) return received_;
    }
    return QVariant();
}

QVariant TLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    static const char* const captions[4] = {"アクション", "送信者", "受信者", "日時"};
    return section >= 0 && section < 4 ? U(captions[section]) : QVariant();
}

}  // namespace tw
