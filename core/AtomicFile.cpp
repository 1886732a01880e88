/*
 * Replaces files through a temporary neighbour, reads whole files, and clears temporaries that a
 * broken save left behind. A writer goes through Open, Write as often as needed, and Commit; a
 * failure on the way runs through Fail, which keeps the first reason and removes the temporary.
 * The descriptor and temporary name held by the writer tell Abort what is left to undo. The name
 * pattern built in Open is the one IsOurTemporaryName recognises, so the two must change together.
 */
#include "core/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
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

}  // namespace

void SetFileReplaceHook(FileReplaceHook hook) {
    Hook() = std::move(hook);
}

// targetName_ copies the member, not the moved-from parameter; this relies on fileName_ being
// declared first in the class.
AtomicFileWriter::AtomicFileWriter(std::string fileName) : fileName_(std::move(fileName)), targetName_(fileName_) {}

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
    struct stat st {};
    mode_t mode = S_IRUSR | S_IWUSR;
    if (lstat(fileName_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link points at, not the link itself.
        char resolved[PATH_MAX];
        if (realpath(fileName_.c_str(), resolved) != nullptr) targetName_ = resolved;
    }
    if (stat(targetName_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return Fail("not a regular file");
        if (access(targetName_.c_str(), W_OK) != 0) return Fail(std::strerror(errno));
        // Keeps the permission bits with set-id and sticky bits, and drops the file type.
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return Fail(std::strerror(errno));
    }

    // The temporary sits beside the target because rename cannot cross file systems. For "/d/a.b"
    // the pattern is "/d/.a.b.XXXXXX", and mkstemp fills in the last six characters in place.
    std::string pattern = DirectoryOf(targetName_) + "/." + BaseOf(targetName_) + ".XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) return Fail(std::strerror(errno));
    // Set only once mkstemp has succeeded, so Abort never unlinks a name this writer did not
    // create.
    tempName_ = pattern;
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
    // Without the sync, a crash after the rename could leave the new name on content that never
    // reached the disk.
    if (fsync(fd_) != 0) return Fail(std::strerror(errno));
    // The member is emptied before close, so that Abort does not close the same number again if
    // close reports an error; it might by then belong to another file.
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) return Fail(std::strerror(errno));
    if (Hook() && !Hook()(fileName_)) return Fail("the save was interrupted");
    if (rename(tempName_.c_str(), targetName_.c_str()) != 0) return Fail(std::strerror(errno));
    tempName_.clear();
    return true;
}

void AtomicFileWriter::Abort() {
    // Both members are emptied as they are used, so a second call, such as the destructor's after
    // Fail, does nothing.
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (!tempName_.empty()) unlink(std::exchange(tempName_, std::string()).c_str());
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
int OpenForReading(const std::string& fileName, int flags, bool& missing, std::string& error) {
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) {
        if (errno == ENOENT)
            missing = true;
        else
            error = fileName + ": " + std::strerror(errno);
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

bool ReadWholeFile(const std::string& fileName, std::string& content, bool& missing, std::string& error) {
    content.clear();
    missing = false;
    const int fd = OpenForReading(fileName, 0, missing, error);
    // A missing file counts as success with empty content; other open failures return false with
    // error set.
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
    // A plain open of a FIFO would wait for a writer, before fstat could show that it is no
    // regular file.
    const int fd = OpenForReading(fileName, O_NONBLOCK, missing, error);
    if (fd < 0) return missing;
    const auto fail = [&](const std::string& reason) {
        error = fileName + ": " + reason;
        content.clear();
        close(fd);
        return false;
    };
    struct stat st {};
    // Checks the open descriptor rather than the name, so the file examined is the one that is
    // read even if the name is replaced meanwhile.
    if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return fail(std::strerror(EFBIG));
    content.reserve(static_cast<size_t>(st.st_size));
    if (const int failure = ReadUpTo(fd, content, maxBytes); failure != 0) return fail(std::strerror(failure));
    // The size check above saw one moment; a file that grew past the limit since then is caught
    // here.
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
