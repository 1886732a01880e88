/*
 * Lets one process per folder hold a file lock and lets later starts signal it over a Unix socket.
 * The folder is chosen first, and both sides must use the same one to meet. The holder calls
 * Acquire and then Listen, which needs the lock; after that a socket notifier drives Accept from
 * the event loop. A start that gets Running can call AskToShow, whose short request Accept answers
 * once the callback has returned.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tw {
namespace {

constexpr const char* kLockName = "Tellwater 2.lock";
constexpr const char* kSocketName = "Tellwater 2.socket";
// Arrays rather than pointers, so that sizeof minus the final NUL gives the message length: 5
// bytes here, 6 for the answer.
constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "shown\n";

// A folder that only this user can reach: a real folder (no link), owned by us, closed
// to group and others.
bool PrivateFolder(const std::string& path, std::string& why) {
    // lstat looks at the path itself, so a symbolic link fails the folder test even when its
    // target would pass.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = path + " is not a folder";
        return false;
    }
    if (st.st_uid != getuid()) {
        why = path + " belongs to another user";
        return false;
    }
    // Any group or other bit refuses the folder: 0750 leaves 050 and fails, 0700 leaves 0 and
    // passes.
    if ((st.st_mode & 077) != 0) {
        why = path + " is open to other users";
        return false;
    }
    return true;
}

bool SocketAddress(const std::string& directory, sockaddr_un& address) {
    const std::string path = directory + "/" + kSocketName;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminating NUL, so a length equal to the array's size is already
    // too long.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

std::string ChooseSingleInstanceDirectory(const char* runtimeDir, const std::string& tempDir, std::string& error) {
    std::string why;
    // An unset, relative or unsuitable runtime folder is no error: the reason in why is dropped
    // and the temporary directory is tried.
    if (runtimeDir && runtimeDir[0] == '/' && PrivateFolder(runtimeDir, why)) {
        std::string dir = runtimeDir;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    std::string dir = (tempDir.empty() ? std::string("/tmp") : tempDir);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The user id in the name keeps users who share one temporary directory apart. An existing
    // folder is accepted here and must then pass the same check as a new one.
    dir += "/Tellwater2-" + std::to_string(getuid());
    // mkdir does not follow a link planted in its place; PrivateFolder then sees it.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = dir + ": " + std::strerror(errno);
        return std::string();
    }
    if (!PrivateFolder(dir, why)) {
        error = why;
        return std::string();
    }
    return dir;
}

std::string SingleInstanceDirectory(std::string& error) {
    std::error_code ec;
    std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (ec) temp.clear();
    return ChooseSingleInstanceDirectory(std::getenv("XDG_RUNTIME_DIR"), temp, error);
}

SingleInstance::SingleInstance() = default;

// The order matters. The notifier goes before the descriptor it watches, and the lock is released
// last, so the unlink cannot remove the socket of a successor that has just taken the lock. The
// lock file itself stays on disk.
SingleInstance::~SingleInstance() {
    notifier_.reset();
    if (listenFd_ >= 0) {
        close(listenFd_);
        sockaddr_un address;
        if (SocketAddress(directory_, address)) unlink(address.sun_path);
    }
    if (fd_ >= 0) close(fd_);
}

SingleInstance::Result SingleInstance::Acquire(const std::string& directory, std::string& error) {
    if (fd_ >= 0) return Result::Acquired;
    const std::string path = directory + "/" + kLockName;
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_CLOEXEC keeps the descriptor, and
    // with it the lock, from passing to programs started later.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return Result::Refused;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        close(fd);
        error = path + (S_ISREG(st.st_mode) ? " belongs to another user" : " is not a plain file");
        return Result::Refused;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return Result::Running;
    }
    // The descriptor stays open from here on, because closing it would give up the lock.
    fd_ = fd;
    directory_ = directory;
    return Result::Acquired;
}

bool SingleInstance::Listen(std::function<void()> onShow) {
    if (fd_ < 0 || listenFd_ >= 0) return false;
    sockaddr_un address;
    if (!SocketAddress(directory_, address)) return false;
    // The listening socket must not block: Accept takes clients until accept4 fails, which is how
    // its loop ends when none is left.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Whoever made a socket here before has ended: we hold the lock.
    unlink(address.sun_path);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return false;
    }
    listenFd_ = fd;
    onShow_ = std::move(onShow);
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Accept(); });
    return true;
}

void SingleInstance::Accept() {
    for (;;) {
        const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        // Only this user can reach the folder; still, read a short request with a bound wait.
        char buffer[16] = {};
        pollfd p{client, POLLIN, 0};
        ssize_t n = 0;
        // A silent client holds up the event loop for at most 500 ms. The buffer takes up to 15
        // bytes, so a request with extra text yields a length other than 5 and gets no answer.
        if (poll(&p, 1, 500) == 1) n = read(client, buffer, sizeof buffer - 1);
        if (n == static_cast<ssize_t>(sizeof kShowRequest - 1) && std::memcmp(buffer, kShowRequest, n) == 0) {
            if (onShow_) onShow_();
            [[maybe_unused]] ssize_t w = send(client, kShownAnswer, sizeof kShownAnswer - 1, MSG_NOSIGNAL);
        }
        close(client);
    }
}

bool SingleInstance::AskToShow(const std::string& directory, int timeoutMs) {
    sockaddr_un address;
    if (!SocketAddress(directory, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool shown = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, kShowRequest, sizeof kShowRequest - 1, MSG_NOSIGNAL) ==
            static_cast<ssize_t>(sizeof kShowRequest - 1)) {
        char buffer[16] = {};
        pollfd p{fd, POLLIN, 0};
        // timeoutMs bounds only this wait for the answer. If the other side closes without
        // answering, poll also wakes, read returns 0 and the result stays false.
        if (poll(&p, 1, timeoutMs) == 1) {
            const ssize_t n = read(fd, buffer, sizeof buffer - 1);
            shown = n == static_cast<ssize_t>(sizeof kShownAnswer - 1) && std::memcmp(buffer, kShownAnswer, n) == 0;
        }
    }
    close(fd);
    return shown;
}

}  // namespace tw
