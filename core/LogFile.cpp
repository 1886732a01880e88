#include "core/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "core/AtomicFile.h"
#include "core/Cp932.h"
#include "network/WireFormat.h"

namespace tw {
namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr char kEndOfFile = 0x1A;

const std::string& Separator() {
    static const std::string sep(kLogSeparatorLength, '-');
    return sep;
}

struct Texts {
    std::string sentHeader = cp932::FromUtf8("【メッセージ送信】");
    std::string recvHeader = cp932::FromUtf8("【メッセージ受信】");
    std::string datePrefix = cp932::FromUtf8("≪日時≫ ");
    std::string senderPrefix = cp932::FromUtf8("≪送信者≫ ");
    std::string receiverPrefix = cp932::FromUtf8("≪受信者≫ ");
    std::string sentMark = cp932::FromUtf8("送");
};
const Texts& T() {
    static const Texts texts;
    return texts;
}

std::string SystemError(const std::string& fileName) {
    return fileName + ": " + std::strerror(errno);
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens the log for reading without waiting on it: a FIFO or a device in its place would
// block the open or never end the read, so anything but a regular file is refused like
// an unreadable one (errno ENOENT when there is no file at all).
int OpenLogForReading(const std::string& fileName, std::string& error) {
    std::string reason;
    const int fd = OpenOwnFileForReading(fileName, reason);
    if (fd < 0) {
        error = fileName + ": " + reason;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = fileName + ": not a regular file";
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

ssize_t ReadSome(int fd, char* buffer, size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// The reader's line rules over the bytes of a log: CR LF, a lone CR and a lone LF each
// end a line; past the end every line is empty. The next CR and the next LF are each
// looked for once and remembered until passed, so a file with only one of them is read
// in one pass, not searched to its end for the other on every line.
class LineCursor {
public:
    explicit LineCursor(std::string_view bytes) : data_(bytes) {}
    bool AtEnd() const { return pos_ >= data_.size(); }
    size_t Pos() const { return pos_; }

    TLogSpan Next() {
        TLogSpan line{pos_, 0};
        if (AtEnd()) return line;
        const size_t endAt = std::min(Find('\r', nextCr_), Find('\n', nextLf_));
        line.Length = endAt - pos_;
        pos_ = endAt;
        if (pos_ < data_.size()) {
            const bool crLf = data_[pos_] == '\r' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '\n';
            pos_ += crLf ? 2 : 1;
        }
        return line;
    }

private:
    size_t Find(char c, size_t& cached) const {
        if (cached != kUnknown && cached >= pos_) return cached;
        const void* at = std::memchr(data_.data() + pos_, c, data_.size() - pos_);
        cached = at ? static_cast<size_t>(static_cast<const char*>(at) - data_.data()) : data_.size();
        return cached;
    }

    static constexpr size_t kUnknown = static_cast<size_t>(-1);
    std::string_view data_;
    size_t pos_ = 0;
    size_t nextCr_ = kUnknown, nextLf_ = kUnknown;
};

// A line that is the separator after one or more spaces: the writer's escape of a
// message line that would otherwise end the entry.
bool IsEscapedSeparator(std::string_view line) {
    if (line.size() <= kLogSeparatorLength || line[0] != ' ') return false;
    const size_t spaces = line.size() - kLogSeparatorLength;
    return line.find_first_not_of(' ') == spaces && line.substr(spaces) == Separator();
}
bool NeedsSeparatorEscape(std::string_view line) {
    return line == Separator() || IsEscapedSeparator(line);
}

TLogSpan Tail(const TLogSpan& line, size_t from) {
    if (line.Length <= from) return TLogSpan{line.Begin, 0};
    return TLogSpan{line.Begin + from, line.Length - from};
}

std::vector<TLogEntryIndex> Parse(std::string_view bytes) {
    std::vector<TLogEntryIndex> entries;
    // Room for entries of 128 bytes or more: pages never written cost no memory, and a
    // log of 100,000 entries is not copied while it grows.
    entries.reserve(bytes.size() / 128 + 1);
    const std::string_view sep = Separator();
    const auto isSeparator = [&](const TLogSpan& l) { return bytes.substr(l.Begin, l.Length) == sep; };
    LineCursor lines(bytes);
    while (!lines.AtEnd()) {
        TLogEntryIndex e;
        e.Whole.Begin = lines.Pos();
        const TLogSpan header = lines.Next();
        e.Kind = header.Length >= 14 && bytes.substr(header.Begin + 12, 2) == T().sentMark ? 0 : 1;
        lines.Next();
        e.Date = Tail(lines.Next(), 9);
        e.Sender = Tail(lines.Next(), 11);
        e.Receiver = Tail(lines.Next(), 11);
        lines.Next();
        // Empty lines before the first text add nothing to the body.
        bool started = false;
        e.Message = TLogSpan{header.Begin, 0};
        while (!lines.AtEnd()) {
            const TLogSpan line = lines.Next();
            if (isSeparator(line)) break;
            if (!started) {
                if (line.Length == 0) continue;
                started = true;
                e.Message.Begin = line.Begin;
            }
            e.Message.Length = line.Begin + line.Length - e.Message.Begin;
        }
        e.Whole.Length = lines.Pos() - e.Whole.Begin;
        entries.push_back(e);
    }
    return entries;
}

// Copies old log content so that CR LF, a lone CR and a lone LF each become CR LF, and
// a last line without a line end gets one. A 0x1A inside becomes "^Z", so that no
// reader that stops at the first one loses what follows; those at the very end (an end
// mark) are dropped. State carries across blocks.
class LineEndNormaliser {
public:
    using Sink = std::function<bool(std::string_view)>;
    explicit LineEndNormaliser(Sink out) : out_(std::move(out)) { buffer_.reserve(kBlockSize * 2 + 16); }

    bool Feed(std::string_view in) {
        if (in.empty()) return true;
        if (!std::memchr(in.data(), kEndOfFile, in.size()) && AllCrLf(in)) {
            // The usual case: nothing to change, so the block goes out as it is.
            skipLf_ = false;
            last_ = in.back();
            EmitMarks();
            return Flush() && out_(in);
        }
        for (const char c : in) {
            if (std::exchange(skipLf_, false) && c == '\n') continue;
            if (c == kEndOfFile) {
                ++marks_;
                continue;
            }
            EmitMarks();
            last_ = c;
            if (c == '\r' || c == '\n') {
                buffer_ += "\r\n";
                skipLf_ = c == '\r';
            } else {
                buffer_ += c;
            }
        }
        return buffer_.size() < kBlockSize || Flush();
    }

    bool Finish() {
        if (last_ != 0 && last_ != '\r' && last_ != '\n') buffer_ += "\r\n";
        return Flush();
    }

private:
    void EmitMarks() {
        for (; marks_ > 0; --marks_) buffer_ += "^Z";
    }

    // Every CR is followed by LF and every LF follows a CR inside the block. Sixteen
    // bytes at a time: this check runs over every byte of the old log at each entry.
    static bool AllCrLf(std::string_view in) {
        using V = signed char __attribute__((vector_size(16)));
        const char* p = in.data();
        const size_t n = in.size();
        const auto loneAt = [p, n](size_t i) {
            if (p[i] == '\r') return i + 1 >= n || p[i + 1] != '\n';
            if (p[i] == '\n') return i == 0 || p[i - 1] != '\r';
            return false;
        };
        if (n < 18) {
            for (size_t i = 0; i < n; ++i)
                if (loneAt(i)) return false;
            return true;
        }
        if (loneAt(0)) return false;
        const V cr = V{} + '\r', lf = V{} + '\n';
        V bad{};
        size_t i = 1;
        for (; i + 17 <= n; i += 16) {
            V prev, cur, next;
            std::memcpy(&prev, p + i - 1, 16);
            std::memcpy(&cur, p + i, 16);
            std::memcpy(&next, p + i + 1, 16);
            bad |= reinterpret_cast<V>((cur == cr) & (next != lf)) | reinterpret_cast<V>((cur == lf) & (prev != cr));
        }
        for (; i < n; ++i)
            if (loneAt(i)) return false;
        for (int k = 0; k < 16; ++k)
            if (bad[k]) return false;
        return true;
    }

    bool Flush() {
        if (buffer_.empty()) return true;
        const bool ok = out_(buffer_);
        buffer_.clear();
        return ok;
    }

    Sink out_;
    std::string buffer_;
    bool skipLf_ = false;
    char last_ = 0;
    size_t marks_ = 0;  // 0x1A bytes not yet known to be inside
};

std::string NormalisedLog(std::string_view bytes) {
    std::string out;
    LineEndNormaliser copy([&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    copy.Feed(bytes);
    copy.Finish();
    return out;
}

bool FileMissing(const std::string& fileName, bool& missing, std::string& error) {
    struct stat st {};
    missing = false;
    if (stat(fileName.c_str(), &st) == 0) return true;
    if (errno == ENOENT) {
        missing = true;
        return true;
    }
    error = SystemError(fileName);
    return false;
}

}  // namespace

std::string LogSafeText(std::string_view text, bool lineBreaks) {
    const auto harmful = [lineBreaks](unsigned char b) {
        return b < 0x20 && b != '\t' && !(lineBreaks && (b == '\r' || b == '\n'));
    };
    std::string out;
    out.reserve(text.size());
    // Control bytes are never part of a double-byte character, so bytes can be looked
    // at one by one.
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (harmful(b)) {
            out += '^';
            out += static_cast<char>(b + 0x40);
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// The message's lines with their line ends as they are; a line that the reader would
// take for the separator gets one more leading space.
void AppendEscapedMessage(std::string_view message, std::string& out) {
    size_t pos = 0;
    while (pos <= message.size()) {
        const size_t end = std::min(message.find_first_of("\r\n", pos), message.size());
        const std::string_view line = message.substr(pos, end - pos);
        if (NeedsSeparatorEscape(line)) out += ' ';
        out.append(line);
        if (end == message.size()) return;
        const size_t next =
            message[end] == '\r' && end + 1 < message.size() && message[end + 1] == '\n' ? end + 2 : end + 1;
        out.append(message.substr(end, next - end));
        pos = next;
    }
}

}  // namespace

std::string BuildLogEntry(uint8_t kind, const std::string& sender, const std::string& receiver,
                          const std::string& date, const std::string& message) {
    const Texts& t = T();
    std::string e;
    e.reserve(160 + sender.size() + receiver.size() + date.size() + message.size());
    e += (kind == 0 ? t.sentHeader : t.recvHeader) + "\r\n";
    e += "\r\n";
    e += t.datePrefix + LogSafeText(date, false) + "\r\n";
    e += t.senderPrefix + LogSafeText(sender, false) + "\r\n";
    e += t.receiverPrefix + LogSafeText(receiver, false) + "\r\n";
    e += "\r\n";
    AppendEscapedMessage(LogSafeText(message, true), e);
    e += "\r\n";
    e += Separator() + "\r\n";
    return e;
}

namespace {

// The rewrite every write makes: top as it is, then below (new entries that an earlier
// rewrite would already have passed through) and the old file, both with their line
// ends made CR LF. Empty on success, else the error.
std::string RewriteLog(const std::string& fileName, const std::string& top, const std::string& below) {
    std::string openError;
    Fd old(OpenLogForReading(fileName, openError));
    if (old.get() < 0 && errno != ENOENT) return openError;
    AtomicFileWriter out(fileName);
    if (!out.Open() || !out.Write(top)) return out.Error();
    LineEndNormaliser copy([&out](std::string_view piece) { return out.Write(piece); });
    if (!below.empty() && !copy.Feed(below)) return out.Error();
    if (old.get() >= 0) {
        std::unique_ptr<char[]> block(new char[kBlockSize]);
        for (;;) {
            const ssize_t n = ReadSome(old.get(), block.get(), kBlockSize);
            if (n < 0) return SystemError(fileName);
            if (n == 0) break;
            if (!copy.Feed(std::string_view(block.get(), static_cast<size_t>(n)))) return out.Error();
        }
    }
    if (!copy.Finish() || !out.Commit()) return out.Error();
    return {};
}

}  // namespace

TLogWriteResult WriteLog(const std::string& fileName, uint8_t kind, const std::string& sender,
                         const std::string& receiver, const std::string& message, const LocalTime& now,
                         const std::string& am, const std::string& pm) {
    TLogWriteResult result;
    result.Date = wire::FormatRecvTime(now, am, pm);
    result.Error = RewriteLog(fileName, BuildLogEntry(kind, sender, receiver, result.Date, message), {});
    result.Ok = result.Error.empty();
    return result;
}

TLogBatchResult WriteLogEntries(const std::string& fileName, const std::vector<TLogNewEntry>& entries,
                                const std::string& am, const std::string& pm) {
    TLogBatchResult result;
    if (entries.empty()) {
        result.Ok = true;
        return result;
    }
    for (const TLogNewEntry& e : entries) result.Dates.push_back(wire::FormatRecvTime(e.Time, am, pm));
    const auto build = [&](size_t i) {
        const TLogNewEntry& e = entries[i];
        return BuildLogEntry(e.Kind, e.Sender, e.Receiver, result.Dates[i], e.Message);
    };
    // Every entry ends with the separator's CR LF, so normalising the earlier entries
    // together gives the same bytes as normalising each of them at its own rewrite.
    std::string below;
    for (size_t i = entries.size() - 1; i-- > 0;) below += build(i);
    result.Error = RewriteLog(fileName, build(entries.size() - 1), below);
    result.Ok = result.Error.empty();
    return result;
}

std::string LogMessageText(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    size_t pos = 0;
    while (pos <= raw.size()) {
        const size_t end = std::min(raw.find_first_of("\r\n", pos), raw.size());
        std::string_view line = raw.substr(pos, end - pos);
        if (IsEscapedSeparator(line)) line.remove_prefix(1);
        out.append(line);
        if (end == raw.size()) break;
        out += "\r\n";
        pos = raw[end] == '\r' && end + 1 < raw.size() && raw[end + 1] == '\n' ? end + 2 : end + 1;
    }
    return out;
}

TLogEntry TLogIndex::Entry(size_t i) const {
    const TLogEntryIndex& e = Entries[i];
    return TLogEntry{e.Kind, std::string(Text(e.Sender)), std::string(Text(e.Receiver)), std::string(Text(e.Date)),
                     LogMessageText(Text(e.Message))};
}

TLogIndex IndexLog(std::string bytes) {
    TLogIndex index;
    const size_t end = bytes.find_last_not_of(kEndOfFile);
    bytes.resize(end == std::string::npos ? 0 : end + 1);
    index.Bytes = std::move(bytes);
    index.Entries = Parse(index.Bytes);
    return index;
}

std::vector<TLogEntry> ParseLog(std::string_view bytes) {
    const TLogIndex index = IndexLog(std::string(bytes));
    std::vector<TLogEntry> entries;
    entries.reserve(index.Entries.size());
    for (size_t i = 0; i < index.Entries.size(); ++i) entries.push_back(index.Entry(i));
    return entries;
}

TLogReadResult ReadLog(const std::string& fileName) {
    TLogReadResult result;
    // Without blocking: a FIFO in the log's place must not hold the window.
    std::string reason;
    Fd fd(OpenOwnFileForReading(fileName, reason));
    if (fd.get() < 0) {
        result.Status = errno == ENOENT ? TLogReadStatus::NoFile : TLogReadStatus::OpenFailed;
        if (result.Status == TLogReadStatus::OpenFailed) result.Error = reason;
        return result;
    }
    struct stat st {};
    const bool statted = fstat(fd.get(), &st) == 0;
    // A FIFO or a device (a link to /dev/zero) is no log and could be read without end; a
    // directory opens and then fails to read, which is reported as a read error.
    if (statted && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        result.Status = TLogReadStatus::OpenFailed;
        result.Error = "not a regular file";
        return result;
    }
    // The whole file in one buffer: the index points into it, so nothing is copied twice.
    // The buffer grows only when the file grew since fstat.
    std::string bytes;
    if (statted && st.st_size > 0) bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        char probe[4096];
        const bool room = got < bytes.size();
        const ssize_t n = room ? ReadSome(fd.get(), bytes.data() + got, bytes.size() - got)
                               : ReadSome(fd.get(), probe, sizeof probe);
        if (n < 0) {
            result.Status = TLogReadStatus::ReadError;
            result.Error = SystemError(fileName);
            return result;
        }
        if (n == 0) break;
        if (!room) {
            bytes.resize(got + static_cast<size_t>(n));
            std::memcpy(bytes.data() + got, probe, static_cast<size_t>(n));
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    result.Index = IndexLog(std::move(bytes));
    result.Status = TLogReadStatus::Loaded;
    return result;
}

TLogDeleteResult DeleteAllLog(const std::string& fileName) {
    TLogDeleteResult result;
    bool missing = false;
    if (!FileMissing(fileName, missing, result.Error)) return result;
    if (missing) {
        result.Status = TLogDeleteStatus::NoFile;
        return result;
    }
    if (access(fileName.c_str(), W_OK) != 0 || unlink(fileName.c_str()) != 0) {
        result.Error = SystemError(fileName);
        return result;
    }
    result.Status = TLogDeleteStatus::Deleted;
    return result;
}

namespace {

// Takes one entry out of a log's bytes as they stream by, after the normaliser has made
// every line end CR LF: lines before and after it go to out, its own lines are compared
// with the expected bytes (normalised the same way) when there are any.
class EntryCutter {
public:
    EntryCutter(size_t index, const std::string* expected, AtomicFileWriter& out)
        : index_(index), expected_(expected), out_(out), state_(index == 0 ? State::Inside : State::Before) {}

    bool Feed(std::string_view in) {
        // Bytes to keep go out in runs, not line by line.
        size_t runFrom = 0, pos = 0;
        while (pos < in.size()) {
            const void* lf = std::memchr(in.data() + pos, '\n', in.size() - pos);
            const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - in.data()) + 1 : in.size();
            Pass(in.substr(pos, end - pos));
            pos = end;
            if (!lf) break;
            const bool wasInside = state_ == State::Inside;
            EndLine();
            if (!wasInside && state_ == State::Inside) {
                if (!out_.Write(in.substr(runFrom, pos - runFrom))) return false;
            } else if (wasInside && state_ != State::Inside) {
                runFrom = pos;
            }
        }
        return state_ == State::Inside || out_.Write(in.substr(runFrom));
    }

    bool Found() const { return taken_ > 0; }
    bool Matches() const { return !expected_ || (same_ && taken_ == expected_->size()); }

private:
    enum class State { Before, Inside, After };

    void Pass(std::string_view piece) {
        if (lineBytes_ <= kLogSeparatorLength + 2)
            dashes_ += static_cast<size_t>(std::count(piece.begin(), piece.end(), '-'));
        lineBytes_ += piece.size();
        if (state_ != State::Inside) return;
        if (expected_ && same_)
            same_ = taken_ + piece.size() <= expected_->size() &&
                    std::string_view(*expected_).substr(taken_, piece.size()) == piece;
        taken_ += piece.size();
    }

    void EndLine() {
        const bool separator = lineBytes_ == kLogSeparatorLength + 2 && dashes_ == kLogSeparatorLength;
        lineBytes_ = dashes_ = 0;
        if (!separator) return;
        if (state_ == State::Before && ++passed_ == index_)
            state_ = State::Inside;
        else if (state_ == State::Inside)
            state_ = State::After;
    }

    const size_t index_;
    const std::string* expected_;
    AtomicFileWriter& out_;
    State state_;
    size_t passed_ = 0, taken_ = 0;
    size_t lineBytes_ = 0, dashes_ = 0;  // of the current line, line end included
    bool same_ = true;
};

}  // namespace

TLogDeleteResult DeleteLogEntry(const std::string& fileName, size_t index, std::optional<std::string_view> expected) {
    TLogDeleteResult result;
    Fd old(OpenLogForReading(fileName, result.Error));
    if (old.get() < 0) {
        if (errno == ENOENT) {
            result.Error.clear();
            result.Status = TLogDeleteStatus::NoFile;
        }
        return result;
    }
    const std::string wanted = expected ? NormalisedLog(*expected) : std::string();
    AtomicFileWriter out(fileName);
    if (!out.Open()) {
        result.Error = out.Error();
        return result;
    }
    EntryCutter cutter(index, expected ? &wanted : nullptr, out);
    LineEndNormaliser copy([&cutter](std::string_view piece) { return cutter.Feed(piece); });
    std::unique_ptr<char[]> block(new char[kBlockSize]);
    for (;;) {
        const ssize_t n = ReadSome(old.get(), block.get(), kBlockSize);
        if (n < 0) {
            result.Error = SystemError(fileName);
            return result;
        }
        if (n == 0) break;
        if (!copy.Feed(std::string_view(block.get(), static_cast<size_t>(n)))) {
            result.Error = out.Error();
            return result;
        }
    }
    if (!copy.Finish()) {
        result.Error = out.Error();
        return result;
    }
    // Nothing is replaced unless the entry was there and was the one meant.
    if (!cutter.Found()) {
        result.Status = TLogDeleteStatus::NoSuchEntry;
        return result;
    }
    if (!cutter.Matches()) {
        result.Status = TLogDeleteStatus::Changed;
        return result;
    }
    if (!out.Commit()) {
        result.Error = out.Error();
        return result;
    }
    result.Status = TLogDeleteStatus::Deleted;
    return result;
}

}  // namespace tw
