/*
 * Stores the message log as CP932 text with the newest entry first, and reads, parses and trims
 * it. WriteLog sends the new entry to an AtomicFileWriter, then the old content through
 * LineEndNormaliser, and finishes with Commit. ReadLog and ParseLog share Parse, which takes the
 * fields by line position and byte offset, so BuildLogEntry's layout and those offsets must change
 * together. Entries carry no number: DeleteLogEntry finds one by counting separator lines.
 */
#include "log/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Cp932.h"
#include "settings/AtomicFile.h"

namespace tw {
namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr char kEndOfFile = 0x1A;

const std::string& Separator() {
    static const std::string sep(kLogSeparatorLength, '-');
    return sep;
}

// Converted once, on the first call of T(), because the log is written and compared as CP932
// bytes. Parse depends on the byte lengths of these texts.
struct Texts {
    std::string sentHeader = cp932::FromUtf8("【メッセージ送信】");
    std::string recvHeader = cp932::FromUtf8("【メッセージ受信】");
    std::string datePrefix = cp932::FromUtf8("≪日時≫ ");
    std::string senderPrefix = cp932::FromUtf8("≪送信者≫ ");
    std::string receiverPrefix = cp932::FromUtf8("≪受信者≫ ");
    std::string sentMark = cp932::FromUtf8("送");
    std::string year = cp932::FromUtf8("年"), month = cp932::FromUtf8("月"), day = cp932::FromUtf8("日");
    std::string hour = cp932::FromUtf8("時"), minute = cp932::FromUtf8("分"), second = cp932::FromUtf8("秒");
};
const Texts& T() {
    static const Texts texts;
    return texts;
}

std::string SystemError(const std::string& fileName) {
    return fileName + ": " + std::strerror(errno);
}

// Closes the descriptor on every way out of its scope. Copying is deleted because two owners would
// close the same number twice.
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
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Building the message can change errno, and WriteLog uses it to tell a missing log from
        // an unreadable one.
        const int saved = errno;
        error = SystemError(fileName);
        errno = saved;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = fileName + ": not a regular file";
        close(fd);
        // Must differ from ENOENT, or WriteLog would take the refused file for a missing one and
        // carry on. Set after close, which can change errno itself.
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

// The reader's line rules over a file or a block of memory.
class LineReader {
public:
    explicit LineReader(std::string_view bytes) : data_(bytes) {}
    explicit LineReader(int fd) : fd_(fd), buffer_(new char[kBlockSize]) {}

    // May load the next block over the bytes data_ points at, so ReadLine stores what it has found
    // before asking again. The 0x1A byte is not consumed, so once reached it keeps reporting the
    // end.
    bool Eof() {
        if (pos_ == data_.size() && !Refill()) return true;
        return data_[pos_] == kEndOfFile;
    }
    bool Failed() const { return failed_; }

    // Ends a line at CR or CR LF; a lone LF stays in the text, unlike in SplitAnyLineEnd. Second
    // bytes of CP932 characters start at 0x40, so these byte searches cannot hit the middle of a
    // character.
    void ReadLine(std::string& line) {
        line.clear();
        while (!Eof()) {
            const char* begin = data_.data() + pos_;
            const char* end = data_.data() + data_.size();
            const void* cr = std::memchr(begin, '\r', static_cast<size_t>(end - begin));
            const char* stop = cr ? static_cast<const char*>(cr) : end;
            const void* eof = std::memchr(begin, kEndOfFile, static_cast<size_t>(stop - begin));
            const char* p = eof ? static_cast<const char*>(eof) : stop;
            line.append(begin, static_cast<size_t>(p - begin));
            pos_ += static_cast<size_t>(p - begin);
            if (p == end) continue;
            if (*p == kEndOfFile) return;
            ++pos_;  // the CR
            // Eof also loads the next block here, so the LF is skipped even when the CR was the
            // last byte of its block.
            if (!Eof() && data_[pos_] == '\n') ++pos_;
            return;
        }
    }

private:
    // A reader over memory has fd_ -1 and ends with its only view. After an error nothing more is
    // read, and failed_ tells that apart from a normal end.
    bool Refill() {
        if (fd_ < 0 || failed_) return false;
        const ssize_t n = ReadSome(fd_, buffer_.get(), kBlockSize);
        if (n < 0) failed_ = true;
        if (n <= 0) return false;
        data_ = std::string_view(buffer_.get(), static_cast<size_t>(n));
        pos_ = 0;
        return true;
    }

    std::string_view data_;
    size_t pos_ = 0;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    bool failed_ = false;
};

void AssignTail(std::string& field, const std::string& line, size_t from) {
    if (line.size() > from) field.assign(line, from, std::string::npos);
}

std::vector<TLogEntry> Parse(LineReader& reader) {
    std::vector<TLogEntry> entries;
    std::string line;
    while (!reader.Eof()) {
        TLogEntry e;
        reader.ReadLine(line);
        // A two-byte bracket and five two-byte characters come first, so the mark sits at byte 2 +
        // 10 = 12 and the line needs 14 bytes. Anything else counts as received.
        e.Kind = line.size() >= 14 && line.compare(12, 2, T().sentMark) == 0 ? 0 : 1;
        reader.ReadLine(line);
        reader.ReadLine(line);
        // The date label is four two-byte characters and a space, 9 bytes; the sender and receiver
        // labels have five characters, hence 11.
        AssignTail(e.Date, line, 9);
        reader.ReadLine(line);
        AssignTail(e.Sender, line, 11);
        reader.ReadLine(line);
        AssignTail(e.Receiver, line, 11);
        reader.ReadLine(line);
        for (;;) {
            reader.ReadLine(line);
            // The Eof test ends the loop in a log that is cut off, where ReadLine would give empty
            // lines for ever.
            if (line == Separator() || reader.Eof()) break;
            if (!e.Message.empty()) e.Message += "\r\n";
            e.Message += line;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// Copies old log content so that CR LF, a lone CR and a lone LF each become CR LF, and
// a last line without a line end gets one. State carries across blocks.
class LineEndNormaliser {
public:
    explicit LineEndNormaliser(AtomicFileWriter& out) : out_(out) { buffer_.reserve(kBlockSize * 2 + 16); }

    // The result does not depend on where the blocks are cut: "a\r" puts "a\r\n" in the buffer and
    // sets skipLf_, then "\nb" starts past its LF and adds only "b".
    bool Feed(std::string_view in) {
        if (in.empty()) return true;
        // AllCrLf rejects a block that starts with LF, so a pending skipLf_ has nothing to skip
        // here and can be cleared. Flush comes before Write to keep earlier bytes ahead of this
        // block.
        if (AllCrLf(in)) {
            // The usual case: nothing to change, so the block goes out as it is.
            skipLf_ = false;
            last_ = in.back();
            return Flush() && out_.Write(in);
        }
        size_t pos = skipLf_ && in[0] == '\n' ? 1 : 0;
        skipLf_ = false;
        last_ = in.back();
        while (pos < in.size()) {
            const char* begin = in.data() + pos;
            const void* cr = std::memchr(begin, '\r', in.size() - pos);
            const size_t segEnd = cr ? static_cast<size_t>(static_cast<const char*>(cr) - in.data()) : in.size();
            CopyLoneLf(in.substr(pos, segEnd - pos));
            if (!cr) break;
            buffer_ += "\r\n";
            pos = segEnd + 1;
            if (pos < in.size()) {
                if (in[pos] == '\n') ++pos;
            } else {
                skipLf_ = true;
            }
        }
        return buffer_.size() < kBlockSize || Flush();
    }

    // Call once after the last Feed, as it also writes out what the buffer still holds. last_ is
    // still 0 when nothing was fed, so an empty old log gets no extra line.
    bool Finish() {
        if (last_ != 0 && last_ != '\r' && last_ != '\n') buffer_ += "\r\n";
        return Flush();
    }

private:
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
        // The first vector round needs 18 bytes: i starts at 1 and the load of next reaches up to
        // i + 17.
        if (n < 18) {
            for (size_t i = 0; i < n; ++i)
                if (loneAt(i)) return false;
            return true;
        }
        // Byte 0 has no byte before it to load, so it is tested alone. An LF here may belong to a
        // CR that ended the previous block, which Feed's slower path settles.
        if (loneAt(0)) return false;
        const V cr = V{} + '\r', lf = V{} + '\n';
        V bad{};
        size_t i = 1;
        for (; i + 17 <= n; i += 16) {
            V prev, cur, next;
            std::memcpy(&prev, p + i - 1, 16);
            std::memcpy(&cur, p + i, 16);
            std::memcpy(&next, p + i + 1, 16);
            // A lane becomes non-zero for a CR without LF after it or an LF without CR before it.
            // The lanes are gathered and tested once after the loop, which stays free of branches.
            bad |= reinterpret_cast<V>((cur == cr) & (next != lf)) | reinterpret_cast<V>((cur == lf) & (prev != cr));
        }
        // Takes the bytes too near the end for a full load: with n = 18 the vector round covers 1
        // to 16 and this loop covers 17.
        for (; i < n; ++i)
            if (loneAt(i)) return false;
        for (int k = 0; k < 16; ++k)
            if (bad[k]) return false;
        return true;
    }

    // The segment holds no CR, so every LF in it is a lone one: "a\nb" becomes "a\r\nb".
    void CopyLoneLf(std::string_view seg) {
        size_t pos = 0;
        while (pos < seg.size()) {
            const size_t lf = seg.find('\n', pos);
            if (lf == std::string_view::npos) {
                buffer_.append(seg.substr(pos));
                return;
            }
            buffer_.append(seg.substr(pos, lf - pos));
            buffer_ += "\r\n";
            pos = lf + 1;
        }
    }
    bool Flush() {
        const bool ok = out_.Write(buffer_);
        buffer_.clear();
        return ok;
    }

    AtomicFileWriter& out_;
    std::string buffer_;
    bool skipLf_ = false;
    char last_ = 0;
};

// Returns false only when stat fails for another reason than absence; a missing file counts as
// success and is reported through missing.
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

// Lines as the writer and the deletions load them: CR LF, lone CR and lone LF end a line.
std::vector<std::string_view> SplitAnyLineEnd(std::string_view text) {
    // The views point into text, which must outlive them. "a\r\n\r\nb" gives "a", "" and "b"; a
    // line end at the very end adds no empty line.
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        lines.push_back(text.substr(pos, end - pos));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        pos = end + 1;
    }
    return lines;
}

}  // namespace

std::string FormatLogDate(const LocalTime& t, const std::string& am, const std::string& pm) {
    char buf[16];
    std::string out;
    std::snprintf(buf, sizeof buf, "%04d", t.year);
    out += buf + T().year;
    std::snprintf(buf, sizeof buf, "%02d", t.month);
    out += buf + T().month;
    std::snprintf(buf, sizeof buf, "%02d", t.day);
    out += buf + T().day + " " + (t.hour < 12 ? am : pm) + " ";
    // Hours 0 and 12 both show as 12, told apart by the am or pm text; 15 shows as 3.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    out += std::to_string(hour12) + T().hour;
    std::snprintf(buf, sizeof buf, "%02d", t.minute);
    out += buf + T().minute;
    std::snprintf(buf, sizeof buf, "%02d", t.second);
    out += buf + T().second;
    return out;
}

// The empty second and sixth lines belong to the format, since Parse skips them by position. Any
// kind but 0 gets the received header.
std::string BuildLogEntry(uint8_t kind, const std::string& sender, const std::string& receiver,
                          const std::string& date, const std::string& message) {
    const Texts& t = T();
    std::string e;
    e.reserve(160 + sender.size() + receiver.size() + date.size() + message.size());
    e += (kind == 0 ? t.sentHeader : t.recvHeader) + "\r\n";
    e += "\r\n";
    e += t.datePrefix + date + "\r\n";
    e += t.senderPrefix + sender + "\r\n";
    e += t.receiverPrefix + receiver + "\r\n";
    e += "\r\n";
    e += message + "\r\n";
    e += Separator() + "\r\n";
    return e;
}

TLogWriteResult WriteLog(const std::string& fileName, uint8_t kind, const std::string& sender,
                         const std::string& receiver, const std::string& message, const LocalTime& now,
                         const std::string& am, const std::string& pm) {
    TLogWriteResult result;
    result.Date = FormatLogDate(now, am, pm);

    std::string openError;
    Fd old(OpenLogForReading(fileName, openError));
    // A missing log is the normal case for the first entry. Any other failure stops before the
    // writer is opened, because going on would replace a log whose content could not be copied.
    if (old.get() < 0 && errno != ENOENT) {
        result.Error = openError;
        return result;
    }
    AtomicFileWriter out(fileName);
    if (!out.Open() || !out.Write(BuildLogEntry(kind, sender, receiver, result.Date, message))) {
        result.Error = out.Error();
        return result;
    }
    if (old.get() >= 0) {
        LineEndNormaliser copy(out);
        std::unique_ptr<char[]> block(new char[kBlockSize]);
        for (;;) {
            const ssize_t n = ReadSome(old.get(), block.get(), kBlockSize);
            // Returning before Commit keeps a partly copied log from taking the place of the whole
            // one.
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
    }
    if (!out.Commit()) {
        result.Error = out.Error();
        return result;
    }
    result.Ok = true;
    return result;
}

std::vector<TLogEntry> ParseLog(std::string_view bytes) {
    LineReader reader(bytes);
    return Parse(reader);
}

TLogReadResult ReadLog(const std::string& fileName) {
    TLogReadResult result;
    Fd fd(open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        result.Status = errno == ENOENT ? TLogReadStatus::NoFile : TLogReadStatus::OpenFailed;
        if (result.Status == TLogReadStatus::OpenFailed) result.Error = std::strerror(errno);
        return result;
    }
    LineReader reader(fd.get());
    result.Entries = Parse(reader);
    // Parse stops on a read error just as it does at the end of the file, so only this check tells
    // them apart. The entries read so far are dropped, not shown as the whole log.
    if (reader.Failed()) {
        result.Status = TLogReadStatus::ReadError;
        result.Error = SystemError(fileName);
        result.Entries.clear();
        return result;
    }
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
    // unlink depends on the rights of the directory, not of the file, so access is asked first to
    // keep a write-protected log from being deleted.
    if (access(fileName.c_str(), W_OK) != 0 || unlink(fileName.c_str()) != 0) {
        result.Error = SystemError(fileName);
        return result;
    }
    result.Status = TLogDeleteStatus::Deleted;
    return result;
}

TLogDeleteResult DeleteLogEntry(const std::string& fileName, size_t index) {
    TLogDeleteResult result;
    std::string text;
    bool missing = false;
    if (!ReadWholeFile(fileName, text, missing, result.Error)) return result;
    if (missing) {
        result.Status = TLogDeleteStatus::NoFile;
        return result;
    }
    const std::vector<std::string_view> lines = SplitAnyLineEnd(text);
    size_t start = 0;
    for (size_t passed = 0; passed < index; ++start) {
        if (start == lines.size()) {
            result.Status = TLogDeleteStatus::NoSuchEntry;
            return result;
        }
        if (lines[start] == Separator()) ++passed;
    }
    // Past the last separator there is nothing left to delete either.
    if (start == lines.size()) {
        result.Status = TLogDeleteStatus::NoSuchEntry;
        return result;
    }
    size_t end = start;
    while (end < lines.size() && lines[end] != Separator()) ++end;
    // The separator goes with its entry; a last entry without one simply runs to the end of the
    // file.
    if (end < lines.size()) ++end;

    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i >= start && i < end) continue;
        out.append(lines[i]);
        out += "\r\n";
    }
    if (!ReplaceFile(fileName, out, result.Error)) return result;
    result.Status = TLogDeleteStatus::Deleted;
    return result;
}

}  // namespace tw
