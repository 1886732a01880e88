#include "core/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace tw {
namespace {

FileReplaceHook& Hook() {
    // A local static is built on first use, so the hook can be set even while other globals are
    // still being initialised.
    static FileReplaceHook hook;
    return hook;
}

std::string DirectoryOf(const std::string& path) {
    // "a.txt" gives ".", "/a.txt" gives "/", and "/d/a.txt" gives "/d".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a link in a file's place is refused with; the system's own text for a link met
// where none is followed comes with it.
std::string LinkRefused() {
    return std::string("not a regular file (a symbolic link: ") + std::strerror(ELOOP) + ")";
}

// The folder a file of the user's may live in, opened for the *at calls: this user's
// or root's, and closed to writes by group and others (whoever may write the folder
// may put any file or link there). -1 with errno and why set.
int OpenTrustedFolder(const std::string& folder, std::string& why) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int saved = errno;
        why = std::strerror(saved);
        close(fd);
        errno = saved;
        return -1;
    }
    why.clear();
    if (st.st_uid != geteuid() && st.st_uid != 0)
        why = "its folder belongs to another user";
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = "its folder may be written by other users";
    if (why.empty()) return fd;
    close(fd);
    errno = EPERM;
    return -1;
}

// A name mkstemp would give: six letters or digits.
bool RandomSuffix(std::string& suffix) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
    suffix.clear();
    for (unsigned char b : bytes) suffix += kChars[b % (sizeof kChars - 1)];
    return true;
}

}  // namespace

void SetFileReplaceHook(FileReplaceHook hook) {
    Hook() = std::move(hook);
}

AtomicFileWriter::AtomicFileWriter(std::string fileName) : fileName_(std::move(fileName)) {}

AtomicFileWriter::~AtomicFileWriter() {
    Abort();
}

bool AtomicFileWriter::Fail(const std::string& reason) {
    // Later errors do not overwrite the first. The reason arrives as a finished string, so the
    // close and unlink in Abort cannot change the errno it was made from.
    if (error_.empty()) error_ = fileName_ + ": " + reason;
    Abort();
    return false;
}

bool AtomicFileWriter::Open() {
    std::string why;
    dirFd_ = OpenTrustedFolder(DirectoryOf(fileName_), why);
    if (dirFd_ < 0) return Fail(why);
    baseName_ = BaseOf(fileName_);
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat st {};
    if (fstatat(dirFd_, baseName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // A link is refused rather than replaced by a file: the link and what it points
        // at both stay as they were, and the refusal is reported.
        if (S_ISLNK(st.st_mode)) return Fail(LinkRefused());
        if (!S_ISREG(st.st_mode)) return Fail("not a regular file");
        if (st.st_uid != geteuid()) return Fail("the file belongs to another user");
        // The owner's write bit decides for the owner; root may write any file.
        if (geteuid() != 0 && (st.st_mode & S_IWUSR) == 0) return Fail(std::strerror(EACCES));
        // Others may read what the user let them read, but never write it.
        mode = st.st_mode & (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    } else if (errno != ENOENT) {
        return Fail(std::strerror(errno));
    }

    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string suffix;
        if (!RandomSuffix(suffix)) return Fail(std::strerror(errno));
        const std::string name = "." + baseName_ + "." + suffix;
        fd_ = openat(dirFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd_ >= 0)
            tempName_ = name;
        else if (errno != EEXIST)
            return Fail(std::strerror(errno));
    }
    if (fd_ < 0) return Fail(std::strerror(EEXIST));
    if (fchmod(fd_, mode) != 0) return Fail(std::strerror(errno));
    return true;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
    if (fd_ < 0) return Fail("not open");
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(std::strerror(errno));
        }
        // write may take less than it was given: if 4 of 10 bytes went out, the next round offers
        // the other 6.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (fd_ < 0) return Fail("not open");
    if (fsync(fd_) != 0) return Fail(std::strerror(errno));
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) return Fail(std::strerror(errno));
    if (Hook() && !Hook()(fileName_)) return Fail("the save was interrupted");
    // Within the folder checked at Open: a link put in the file's place meanwhile is
    // replaced itself, never followed.
    if (renameat(dirFd_, tempName_.c_str(), dirFd_, baseName_.c_str()) != 0) return Fail(std::strerror(errno));
    tempName_.clear();
    close(std::exchange(dirFd_, -1));
    return true;
}

void AtomicFileWriter::Abort() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (!tempName_.empty() && dirFd_ >= 0) unlinkat(dirFd_, tempName_.c_str(), 0);
    tempName_.clear();
    if (dirFd_ >= 0) close(std::exchange(dirFd_, -1));
}

bool ReplaceFile(const std::string& fileName, std::string_view content, std::string& error) {
    AtomicFileWriter writer(fileName);
    if (writer.Open() && writer.Write(content) && writer.Commit()) return true;
    error = writer.Error();
    return false;
}

namespace {

// Opens the file for reading: its descriptor, or -1 with missing set when there is no
// such file, or -1 with error set for any other failure.
int OpenForReading(const std::string& fileName, bool& missing, std::string& error) {
    std::string reason;
    const int fd = OpenOwnFileForReading(fileName, reason);
    if (fd < 0) {
        if (errno == ENOENT)
            missing = true;
        else
            error = fileName + ": " + reason;
    }
    return fd;
}

// Appends what fd holds until its end or until content is longer than maxBytes (one
// byte more than allowed tells a file that grew since it was measured). 0, or errno.
int ReadUpTo(int fd, std::string& content, size_t maxBytes) {
    char buffer[65536];
    while (content.size() <= maxBytes) {
        const size_t room = maxBytes - content.size();
        // For maxBytes 100 and 100 bytes already read, room is 0 and one byte is requested: end of
        // file stops the loop at 100, another byte makes it 101, which the caller sees as too
        // large. The 1 is added only to a small room, so the largest size_t as limit does not
        // overflow.
        const size_t want = room < sizeof buffer ? room + 1 : sizeof buffer;
        const ssize_t n = read(fd, buffer, want);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    return 0;
}

}  // namespace

int OpenOwnFileForReading(const std::string& fileName, std::string& reason) {
    const int dir = OpenTrustedFolder(DirectoryOf(fileName), reason);
    if (dir < 0) return -1;
    const int fd = openat(dir, BaseOf(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    const int saved = errno;
    close(dir);
    if (fd < 0) {
        // With O_NOFOLLOW, ELOOP says the name itself is a link.
        reason = saved == ELOOP ? LinkRefused() : std::strerror(saved);
        errno = saved;
        return -1;
    }
    struct stat st {};
    const bool statted = fstat(fd, &st) == 0;
    if (statted && st.st_uid == geteuid()) return fd;
    const int failure = statted ? EPERM : errno;
    reason = statted ? "the file belongs to another user" : std::strerror(failure);
    close(fd);
    errno = failure;
    return -1;
}

bool ReadWholeFile(const std::string& fileName, std::string& content, bool& missing, std::string& error) {
    content.clear();
    missing = false;
    const int fd = OpenForReading(fileName, missing, error);
    if (fd < 0) return missing;
    const int failure = ReadUpTo(fd, content, std::numeric_limits<size_t>::max());
    close(fd);
    if (failure == 0) return true;
    error = fileName + ": " + std::strerror(failure);
    return false;
}

bool ReadRegularFile(const std::string& fileName, std::string& content, bool& missing, std::string& error,
                     size_t maxBytes) {
    content.clear();
    missing = false;
    const int fd = OpenForReading(fileName, missing, error);
    if (fd < 0) return missing;
    const auto fail = [&](const std::string& reason) {
        error = fileName + ": " + reason;
        content.clear();
        close(fd);
        return false;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return fail(std::strerror(EFBIG));
    content.reserve(static_cast<size_t>(st.st_size));
    if (const int failure = ReadUpTo(fd, content, maxBytes); failure != 0) return fail(std::strerror(failure));
    if (content.size() > maxBytes) return fail(std::strerror(EFBIG));
    close(fd);
    return true;
}

namespace {

// "." + "Tellwater2." + at least one character + "." + six of mkstemp's characters.
bool IsOurTemporaryName(const std::string& name) {
    static const std::string prefix = ".Tellwater2.";
    constexpr size_t kSuffix = 7;  // "." and six characters
    // The shortest match has 12 + 1 + 7 = 20 characters, such as ".Tellwater2.a.Ab12Cd", where the
    // second-last part is "a" and dot is 13.
    if (name.size() < prefix.size() + 1 + kSuffix || name.compare(0, prefix.size(), prefix) != 0) return false;
    const size_t dot = name.size() - kSuffix;
    if (name[dot] != '.') return false;
    for (size_t i = dot + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

}  // namespace

int RemoveLeftoverTemporaryFiles(const std::string& directory) {
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return 0;
    int removed = 0;
    // This descriptor belongs to dir and is closed by closedir. Names are resolved against it, so
    // the check and the removal stay in the directory being listed.
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsOurTemporaryName(name)) continue;
        struct stat st {};
        // Not following links, and only this user's own files: a shared folder may hold
        // another user's file of the same shape.
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        if (unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

}  // namespace tw
