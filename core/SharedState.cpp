#include "core/SharedState.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tw {
namespace {

bool SlotFree(const TMessageRecvSub& m) {
    return m.MachineName.empty();
}

// mkdir -p with the given mode for every directory it creates.
void MakeDirectories(const std::string& path, mode_t mode) {
    // "/a/b" makes "/a" at position 2 and "/a/b" at position 4; starting at 1 skips the root.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            const std::string part = path.substr(0, pos);
            if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return;
        }
    }
}

}  // namespace

bool RecvQueueEmpty(const TRecvMessages& q) {
    return SlotFree(q[0]);
}

bool RecvQueueFull(const TRecvMessages& q) {
    return !SlotFree(q[kRecvMessageSlots - 1]);
}

int RecvQueueCount(const TRecvMessages& q) {
    return q.waiting_;
}

void TRecvMessages::Rotate() {
    first_ = (first_ + 1) % kRecvMessageSlots;
    if (waiting_ > 0) --waiting_;
}

template <typename Message>
bool AppendTo(TRecvMessages& q, Message&& m) {
    // A record without a machine name leaves its slot free: the next arrival overwrites it.
    const bool occupies = !SlotFree(m);
    bool dropped = false;
    if (q.waiting_ == kRecvMessageSlots) {
        // The oldest's record is reused for the newest: its texts keep their buffers.
        q.Rotate();
        dropped = true;
    }
    q.At(q.waiting_) = std::forward<Message>(m);
    if (occupies) ++q.waiting_;
    return dropped;
}

bool AppendRecvMessage(TRecvMessages& q, const TMessageRecvSub& m) {
    return AppendTo(q, m);
}

bool AppendRecvMessage(TRecvMessages& q, TMessageRecvSub&& m) {
    return AppendTo(q, std::move(m));
}

void RemoveRecvHead(TRecvMessages& q) {
    q.At(0) = TMessageRecvSub{};
    q.Rotate();
}

void ClearRecvMessages(TRecvMessages& q) {
    q.slots_.fill(TMessageRecvSub{});
    q.first_ = 0;
    q.waiting_ = 0;
}

int AbsenceCount(const TAbsenceMessage& a) {
    int n = 0;
    while (n < kAbsenceKinds && !a[n].Title.empty()) ++n;
    return n;
}

// An installed copy (share/tellwater2 beside its bin folder, or anything under /usr) never
// writes beside itself, not even when run as root and the folder is writable.
namespace {
bool InstalledProgramDirectory(const std::string& exeDir) {
    // rfind from position 0 tests only the beginning: "/usr/bin" matches, "/home/usr/" does not.
    if (exeDir.rfind("/usr/", 0) == 0 || exeDir == "/usr" || exeDir == "/bin" || exeDir == "/sbin") return true;
    struct stat st {};
    return stat((exeDir + "/../share/tellwater2").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

namespace {
// Whoever may write the folder may plant the settings or a link in the log's place.
bool OwnClosedFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool UsableProgramDirectory(const std::string& exeDir) {
    struct stat st {};
    return !exeDir.empty() && access(exeDir.c_str(), W_OK) == 0 && !InstalledProgramDirectory(exeDir) &&
           stat(exeDir.c_str(), &st) == 0 && OwnClosedFolder(st);
}
}  // namespace

std::string ChooseProgramPath(const std::string& exeDir, const char* xdgConfigHome, const char* home,
                              std::string& error) {
    if (UsableProgramDirectory(exeDir)) return exeDir.back() == '/' ? exeDir : exeDir + "/";
    std::string base;
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        base = xdgConfigHome;
    } else {
        std::string homeDir = home != nullptr ? home : "";
        if (homeDir.empty()) {
            if (const passwd* pw = getpwuid(getuid())) homeDir = pw->pw_dir;
        }
        base = homeDir + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string dir = base + "/Tellwater2";
    MakeDirectories(dir, 0700);
    // The folder itself, not what a link in its place points at.
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        error = dir + ": " + std::strerror(errno);
        return std::string();
    }
    std::string why;
    if (S_ISLNK(st.st_mode))
        why = " is a symbolic link";
    else if (!S_ISDIR(st.st_mode))
        why = " is not a folder";
    else if (st.st_uid != geteuid())
        why = " belongs to another user";
    else if (!OwnClosedFolder(st))
        why = " may be written by other users";
    if (why.empty()) return dir + "/";
    error = dir + why;
    return std::string();
}

std::string ComputeProgramPath(std::string& error) {
    std::string exe(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
    std::string exeDir;
    if (n > 0) {
        exe.resize(static_cast<size_t>(n));
        const size_t slash = exe.find_last_of('/');
        if (slash != std::string::npos) exeDir = exe.substr(0, slash == 0 ? 1 : slash);
    }
    return ChooseProgramPath(exeDir, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), error);
}

}  // namespace tw
