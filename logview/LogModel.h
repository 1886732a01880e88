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

#include "log/LogFile.h"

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
    size_t EntryCount() const { return entries_.size(); }
    // The entry's position in the file, 0 at the top.
    size_t FileIndex(int row) const { return entries_.size() - 1 - Storage(row); }
    // The body with CR LF line breaks (CP932).
    std::string Message(int row) const;

    // Shows only the rows whose sender, receiver or body holds text, folded; an empty
    // text shows every row.
    void SetFilter(const QString& text);
    bool Filtering() const { return filtering_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        TLogEntryIndex e;
        bool extra = false;  // its texts are in extra_, not in the log's bytes
    };
    // Folded sender, receiver and body; a span with Length npos means "as the original".
    struct Folded {
        TLogSpan f[3];
    };

    size_t Storage(int row) const {
        return filtering_ ? visible_[visible_.size() - 1 - static_cast<size_t>(row)]
                          : entries_.size() - 1 - static_cast<size_t>(row);
    }
    std::string_view Text(const Row& r, const TLogSpan& s) const {
        return std::string_view(r.extra ? extra_ : bytes_).substr(s.Begin, s.Length);
    }
    void FoldRow(size_t s);
    bool Matches(size_t s) const;

    // Oldest first, so that a new entry is an append and row r is entries_[n - 1 - r].
    std::vector<Row> entries_;
    std::string bytes_, extra_;
    std::vector<Folded> folded_;  // built at the first search, then kept in step
    std::string foldPool_;
    bool filtering_ = false;
    std::string needle_;
    std::vector<size_t> visible_;  // storage indices of the matching rows, ascending
    QIcon sent_, received_;
};

}  // namespace tw
