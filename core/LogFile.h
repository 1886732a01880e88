#pragma once
// The message log "Tellwater2.LOG": entries newest first, each closed by a line of
// 80 hyphens. Writes rewrite the file atomically; a failed write leaves it as it was.
// Nothing here shows anything: every operation returns what happened, and the
// windows tell the user.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/EngineHost.h"

namespace tw {

inline constexpr const char* kLogFileName = "Tellwater2.LOG";
inline constexpr size_t kLogSeparatorLength = 80;

// One entry as the reader finds it.
struct TLogEntry {
    uint8_t Kind = 1;  // 0 sent, 1 received
    std::string Sender;
    std::string Receiver;
    std::string Date;     // without its prefix
    std::string Message;  // line breaks as CR LF
};

// An entry's date text is the engine's arrival-time text, wire::FormatRecvTime.

// A text as an entry stores it: control bytes, which some readers take for the end of
// the file or of a string, become caret forms ("^Z" for 0x1A). TAB stays; CR and LF
// stay in a message (lineBreaks) and become "^M" and "^J" in a header field, whose
// line must stay one line. Applying it twice changes nothing more.
std::string LogSafeText(std::string_view text, bool lineBreaks);

// The bytes of one entry, every line ended by CR LF. Kind 0 is a sent entry, any other
// value a received one. The texts pass through LogSafeText; the message keeps its line
// ends as they are (lone CR or LF included), and a message line that would read as the
// separator (80 hyphens after any number of spaces) gets one more leading space, which
// the reader removes again.
std::string BuildLogEntry(uint8_t kind, const std::string& sender, const std::string& receiver,
                          const std::string& date, const std::string& message);

struct TLogWriteResult {
    bool Ok = false;
    std::string Date;   // the entry's date text, for the viewer's new row
    std::string Error;  // "<file>: <reason>" when !Ok
};
// Puts the entry on top of the file (created when missing, readable by the user only).
// The older entries follow with every line end made CR LF; a 0x1A among them becomes
// "^Z" and those at the very end are dropped, so no reader stops early at one. On
// failure the file keeps its earlier content.
TLogWriteResult WriteLog(const std::string& fileName, uint8_t kind, const std::string& sender,
                         const std::string& receiver, const std::string& message, const LocalTime& now,
                         const std::string& am, const std::string& pm);

// One entry waiting to be written, with the time it was logged at.
struct TLogNewEntry {
    uint8_t Kind = 1;
    std::string Sender;
    std::string Receiver;
    std::string Message;
    LocalTime Time;
};
struct TLogBatchResult {
    bool Ok = false;
    std::vector<std::string> Dates;  // each entry's date text, in the entries' order
    std::string Error;               // "<file>: <reason>" when !Ok
};
// Writes entries, oldest first, in one rewrite: the file ends up with the same bytes as
// after one WriteLog per entry in that order (the last entry on top, written as it is;
// the earlier ones below it with their line ends made CR LF, as the next rewrite would
// make them). On failure the file keeps its earlier content and no entry is written.
TLogBatchResult WriteLogEntries(const std::string& fileName, const std::vector<TLogNewEntry>& entries,
                                const std::string& am, const std::string& pm);

enum class TLogReadStatus {
    Loaded,      // Index holds the file's entries, newest first (maybe none)
    NoFile,      // there is no log file
    OpenFailed,  // the file exists but cannot be opened; Error says why
    ReadError,   // reading failed part-way; Index is empty
};

// Where one field lies in the bytes of a log.
struct TLogSpan {
    size_t Begin = 0;
    size_t Length = 0;
};
// One entry as offsets into the log's bytes: a long log is read once and its texts are
// taken out only when shown. The message span keeps the file's line ends as they are.
struct TLogEntryIndex {
    uint8_t Kind = 1;  // 0 sent, 1 received
    TLogSpan Date, Sender, Receiver, Message;
    TLogSpan Whole;  // from the header line to the end of the separator's line end
};
struct TLogIndex {
    std::string Bytes;                    // the file up to its end mark
    std::vector<TLogEntryIndex> Entries;  // newest first
    std::string_view Text(const TLogSpan& s) const { return std::string_view(Bytes).substr(s.Begin, s.Length); }
    TLogEntry Entry(size_t i) const;
};
// A message span's bytes with every line end (CR LF, lone CR, lone LF) as CR LF, and
// the extra space of an escaped separator line removed.
std::string LogMessageText(std::string_view raw);

struct TLogReadResult {
    TLogReadStatus Status = TLogReadStatus::NoFile;
    TLogIndex Index;
    std::string Error;
};
// The reader relies on the fixed line positions and checks no header or prefix. CR LF,
// a lone CR and a lone LF each end a line, as for the writer and the deletions, so the
// k-th entry read is the k-th entry they count; lines read past the end are empty. Only
// 0x1A bytes at the very end of the file end it: one inside (a received byte an older
// writer stored as it came) is an ordinary byte and hides nothing after it. A body runs
// up to the separator or to the end of the file, its last line included.
TLogReadResult ReadLog(const std::string& fileName);
TLogIndex IndexLog(std::string bytes);
std::vector<TLogEntry> ParseLog(std::string_view bytes);

enum class TLogDeleteStatus {
    Deleted,
    NoFile,       // the log file does not exist
    NoSuchEntry,  // the file holds no entry with that index; the file is unchanged
    Changed,      // the entry at that index is not the one expected; the file is unchanged
    Failed,       // loading, removing or saving failed; the file is unchanged; Error says why
};
struct TLogDeleteResult {
    TLogDeleteStatus Status = TLogDeleteStatus::Failed;
    std::string Error;
};
// Removes the file. A write-protected file is refused, like a locked one.
TLogDeleteResult DeleteAllLog(const std::string& fileName);
// Removes entry index (0 = top): the lines after the index-th separator up to and
// including the next one, found by counting separator lines; the rest is written back
// with CR LF line ends. With expected (the entry's bytes as they were read, line ends as
// found), the entry is removed only when its lines are those, byte for byte. The file
// is streamed through in blocks, so the memory it takes does not grow with the log.
TLogDeleteResult DeleteLogEntry(const std::string& fileName, size_t index,
                                std::optional<std::string_view> expected = std::nullopt);

}  // namespace tw
