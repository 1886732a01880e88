#pragma once
// The rows of the log viewer: a table model over the log's bytes and an index of its
// entries, so a long log costs its bytes and a few offsets per entry; column texts and
// bodies are decoded only when the view asks for them. Entries written while the viewer
// is open go on top. A search filter hides the rows that do not match.

#include <QAbstractTableModel>
#include <QIcon>
#include <cstdint>
#include <string>
#include <vector>

#include "core/LogFile.h"

namespace tw {

class TLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TLogModel(QObject* parent = nullptr);

    void SetIcons(const QIcon& sent, const QIcon& received);
    // Replaces every row by the entries of a log (newest first).
    void Load(TLogIndex index);
    void Clear();
    // A new entry on top of the file; it shows when it matches the filter.
    void Prepend(uint8_t kind, const std::string& sender, const std::string& receiver, const std::string& date,
                 const std::string& message);
    // Removes the entry shown in row.
    void RemoveRow(int row);

    // Entries of the log, shown or not.
    size_t EntryCount() const { return file_.size() + extra_.size(); }
    // The entry's position in the file, 0 at the top.
    size_t FileIndex(int row) const { return EntryCount() - 1 - Storage(row); }
    // The body with CR LF line breaks (CP932), of at most limit bytes as stored (cut
    // before a character that would not fit whole).
    std::string Message(int row, size_t limit = static_cast<size_t>(-1)) const;
    // The body's size as stored.
    size_t MessageBytes(int row) const;
    // The entry's bytes as the file holds them, for checking that the file still holds
    // this entry at its place.
    std::string EntryBytes(int row) const;

    // Shows only the rows whose sender, receiver or body holds text, folded; an empty
    // text shows every row.
    void SetFilter(const QString& text);
    bool Filtering() const { return filtering_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Folded sender, receiver and body; a span whose Length is one of the markers of
    // LogModel.cpp stands for the original itself.
    struct Folded {
        TLogSpan f[3];
    };

    // Rows are numbered by storage index s, oldest first: the log's entries (kept in
    // file order, newest first, as the reader gave them), then the entries written since.
    size_t Storage(int row) const {
        return filtering_ ? visible_[visible_.size() - 1 - static_cast<size_t>(row)]
                          : EntryCount() - 1 - static_cast<size_t>(row);
    }
    bool IsExtra(size_t s) const { return s >= file_.size(); }
    const TLogEntryIndex& At(size_t s) const {
        return IsExtra(s) ? extra_[s - file_.size()] : file_[file_.size() - 1 - s];
    }
    std::string_view Text(size_t s, const TLogSpan& span) const {
        return std::string_view(IsExtra(s) ? extraBytes_ : bytes_).substr(span.Begin, span.Length);
    }
    void FoldRow(size_t s);
    bool Matches(size_t s) const;

    std::vector<TLogEntryIndex> file_;   // newest first
    std::vector<TLogEntryIndex> extra_;  // oldest first, texts in extraBytes_
    std::string bytes_, extraBytes_;
    std::vector<Folded> folded_;  // by storage index; built at the first search, then kept in step
    std::string foldPool_;
    bool filtering_ = false;
    std::string needle_;
    std::vector<size_t> visible_;  // storage indices of the matching rows, ascending
    QIcon sent_, received_;
};

}  // namespace tw
