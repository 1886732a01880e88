/*
 * Keeps a single running copy with an exclusive file lock, and lets a later start reach the holder
 * over a Unix socket in the same private folder. Choosing that folder comes first; Acquire then
 * locks it and remembers it, and both AcquireSettingsFolder and Listen build on the remembered
 * path. Listening is driven by Qt notifiers: Accept registers a client, ReadClient gathers its
 * bytes, and Retire takes it out of service on a finished request, an error or a timeout.
 * AskToShow is the other end, run by the later start, and uses plain blocking calls without an
 * event loop.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tw {
namespace {

constexpr const char* kLockName = "Tellwater 2.lock";
constexpr const char* kFolderLockName = ".Tellwater2.lock";
// A record whose newline does not fall within this many bytes is treated as unknown by
// AcquireSettingsFolder.
constexpr size_t kMaxRecordedDirectory = 4096;
constexpr const char* kSocketName = "Tellwater 2.socket";
// Arrays, not pointers, so that sizeof yields the length: "show\n" has sizeof 6, and the 5 bytes
// without the terminator go over the socket.
constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "shown\n";

// A folder that only this user can reach: a real folder (no link), owned by us, closed
// to group and others.
bool PrivateFolder(const std::string& path, std::string& why) {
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
    // Any permission bit for group or others disqualifies the folder: 0700 & 077 is 0 and passes,
    // 0750 & 077 is 050 and fails.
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
    // The terminating zero must fit too. With the 108 bytes of sun_path on Linux the longest path
    // is 107, and the slash and socket name take 19 of them, which leaves 88 for the directory.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

namespace {

// mkdir -p with mode 0700 for every folder it creates.
void MakePrivateDirectories(const std::string& path) {
    // Starting at 1 skips the leading slash. For "/a/b" the calls are mkdir "/a" at pos 2 and
    // "/a/b" at pos 4, where the end of the string stands in for a slash.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            // Folders that already exist keep their mode. Any other failure ends the loop
            // silently; the caller's MakePrivateFolder then fails in turn and supplies the reason.
            if (mkdir(path.substr(0, pos).c_str(), 0700) != 0 && errno != EEXIST) return;
        }
    }
}

std::string WithoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// parent + "/" + name made with mode 0700 if missing; "" with why when it is not a
// private folder of ours. mkdir does not follow a link planted in its place;
// PrivateFolder then sees it.
std::string MakePrivateFolder(const std::string& parent, const std::string& name, std::string& why) {
    const std::string dir = WithoutTrailingSlash(parent) + "/" + name;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = dir + ": " + std::strerror(errno);
        return std::string();
    }
    return PrivateFolder(dir, why) ? dir : std::string();
}

}  // namespace

std::string ChooseSingleInstanceDirectory(const char* runtimeDir, const std::string& tempDir,
                                          const std::string& cacheDir, std::string& error) {
    std::string why;
    if (runtimeDir && runtimeDir[0] == '/' && PrivateFolder(runtimeDir, why)) return WithoutTrailingSlash(runtimeDir);
    std::string tempWhy;
    // The user id in the name gives each user a separate folder in the shared temporary directory.
    const std::string temp = MakePrivateFolder(tempDir.empty() ? std::string("/tmp") : tempDir,
                                               "Tellwater2-" + std::to_string(getuid()), tempWhy);
    if (!temp.empty()) return temp;
    // Anyone may take a name in the temporary directory first; the cache folder is ours.
    if (cacheDir.empty() || cacheDir[0] != '/') {
        error = tempWhy;
        return std::string();
    }
    MakePrivateDirectories(WithoutTrailingSlash(cacheDir));
    std::string cacheWhy;
    const std::string cache = MakePrivateFolder(cacheDir, "Tellwater2", cacheWhy);
    // Both reasons are reported, since the temporary folder and the cache folder each failed on
    // their own account.
    if (cache.empty()) error = tempWhy + "; " + cacheWhy;
    return cache;
}

std::string SingleInstanceDirectory(std::string& error) {
    std::error_code ec;
    std::string temp = std::filesystem::temp_directory_path(ec).string();
    // An empty string makes ChooseSingleInstanceDirectory fall back to "/tmp".
    if (ec) temp.clear();
    std::string cache;
    // A relative XDG_CACHE_HOME counts as unset, and the home folder is used instead.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        cache = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeDir = home ? home : "";
        // HOME may be unset or empty; the user database then supplies the home folder. If that
        // fails too, cache stays empty and the choice ends with the temporary folder.
        if (homeDir.empty())
            if (const passwd* pw = getpwuid(getuid())) homeDir = pw->pw_dir;
        if (!homeDir.empty()) cache = homeDir + "/.cache";
    }
    return ChooseSingleInstanceDirectory(std::getenv("XDG_RUNTIME_DIR"), temp, cache, error);
}

struct SingleInstance::Client {
    int id = 0;
    int fd = -1;
    std::string bytes;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> timer;

    // The notifier goes before the descriptor is closed, so it never watches a number the system
    // may already have given to another file.
    ~Client() {
        timer.reset();
        notifier.reset();
        if (fd >= 0) close(fd);
    }
};

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    clients_.clear();
    retired_.clear();
    notifier_.reset();
    // Only a copy that listened removes the socket file. It does so while fd_ still holds the
    // lock, so no successor can have put its own socket there yet; closing fd_ last is what keeps
    // this true.
    if (listenFd_ >= 0) {
        close(listenFd_);
        sockaddr_un address;
        if (SocketAddress(directory_, address)) unlink(address.sun_path);
    }
    if (folderFd_ >= 0) close(folderFd_);
    if (fd_ >= 0) close(fd_);
}

namespace {
// A lock file of this user's, never through a link, never another user's file; -1 with
// the reason in error otherwise.
int OpenOwnLockFile(const std::string& path, std::string& error) {
    // O_NOFOLLOW makes a link fail with ELOOP, O_NONBLOCK keeps the open from waiting on a special
    // file, and O_CLOEXEC keeps programs started from here from inheriting the descriptor and with
    // it the lock. Mode 0600 applies only when the file is created.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        error = path + ": " + (errno == ELOOP ? std::string("is a symbolic link") : std::strerror(errno));
        return -1;
    }
    struct stat st {};
    // The descriptor is checked, not the path, so the file examined is the very one that gets
    // locked.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        close(fd);
        error = path + (S_ISREG(st.st_mode) ? " belongs to another user" : " is not a plain file");
        return -1;
    }
    return fd;
}
}  // namespace

SingleInstance::Result SingleInstance::Acquire(const std::string& directory, std::string& error) {
    // A repeated call succeeds without looking at directory; the first folder stays in force.
    if (fd_ >= 0) return Result::Acquired;
    const std::string path = directory + "/" + kLockName;
    const int fd = OpenOwnLockFile(path, error);
    if (fd < 0) return Result::Refused;
    // LOCK_NB makes the call fail at once instead of waiting for the holder to end.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return Result::Running;
    }
    fd_ = fd;
    directory_ = directory;
    return Result::Acquired;
}

SingleInstance::Result SingleInstance::AcquireSettingsFolder(const std::string& settingsFolder,
                                                             std::string& runningDirectory, std::string& error) {
    runningDirectory.clear();
    if (folderFd_ >= 0) return Result::Acquired;
    std::string folder = settingsFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string path = folder + "/" + kFolderLockName;
    const int fd = OpenOwnLockFile(path, error);
    if (fd < 0) return Result::Refused;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The holder wrote where its socket is; ask there only when it is our own folder.
        char buffer[kMaxRecordedDirectory];
        const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
        close(fd);
        std::string recorded = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
        const size_t end = recorded.find('\n');
        std::string why;
        // A record "/run/user/1000\n" has end 14 and yields "/run/user/1000". An empty file or one
        // without a newline leaves runningDirectory empty, and the result is still Running.
        if (end != std::string::npos && recorded[0] == '/' && PrivateFolder(recorded.substr(0, end), why))
            runningDirectory = recorded.substr(0, end);
        return Result::Running;
    }
    const std::string record = directory_ + "\n";
    // The file is changed only once the lock is held, so a losing copy cannot wipe the holder's
    // record. A short write counts as a failure.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, record.data(), record.size(), 0) != static_cast<ssize_t>(record.size())) {
        // The lock holds all the same; a later copy then only ends without asking.
        [[maybe_unused]] int ignored = ftruncate(fd, 0);
    }
    folderFd_ = fd;
    return Result::Acquired;
}

bool SingleInstance::Listen(std::function<void()> onShow, int clientTimeoutMs) {
    // Needs a successful Acquire first, and works once per object.
    if (fd_ < 0 || listenFd_ >= 0) return false;
    sockaddr_un address;
    if (!SocketAddress(directory_, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Whoever made a socket here before has ended: we hold the lock.
    unlink(address.sun_path);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return false;
    }
    // Members are set only after bind and listen succeed, so the destructor unlinks just a socket
    // this object serves.
    listenFd_ = fd;
    onShow_ = std::move(onShow);
    clientTimeoutMs_ = clientTimeoutMs;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Accept(); });
    return true;
}

// One client per notification, never waited on: the notifier fires again while more
// are queued, and each client is read when its bytes arrive.
void SingleInstance::Accept() {
    retired_.clear();
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    // New clients are appended, so the front is the oldest. Retiring it at 8 leaves 7, and the new
    // one makes 8 again.
    if (clients_.size() >= kMaxPendingShowClients) Retire(clients_.front()->id);
    auto client = std::make_unique<Client>();
    client->id = ++nextClientId_;
    client->fd = fd;
    // The handlers capture the id, not a pointer: an event for a client already retired finds no
    // match and does nothing.
    const int id = client->id;
    client->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(client->notifier.get(), &QSocketNotifier::activated, client->notifier.get(),
                     [this, id] { ReadClient(id); });
    client->timer = std::make_unique<QTimer>();
    client->timer->setSingleShot(true);
    QObject::connect(client->timer.get(), &QTimer::timeout, client->timer.get(), [this, id] { Retire(id); });
    // Started once and not restarted by reads, so a client sending one byte at a time still has to
    // finish within the limit.
    client->timer->start(clientTimeoutMs_);
    clients_.push_back(std::move(client));
}

void SingleInstance::ReadClient(int id) {
    const auto it = std::find_if(clients_.begin(), clients_.end(), [id](const auto& c) { return c->id == id; });
    if (it == clients_.end()) return;
    Client& client = **it;
    constexpr size_t kRequest = sizeof kShowRequest - 1;
    char buffer[16];
    const ssize_t n = recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) return Retire(id);
    client.bytes.append(buffer, static_cast<size_t>(n));
    // "sho" waits for more. "no\n" is short but has its newline, so it goes on to the comparison,
    // fails it and is closed; "show\nx" fails it as well.
    if (client.bytes.size() < kRequest && client.bytes.find('\n') == std::string::npos) return;
    if (client.bytes == kShowRequest) {
        // Answered before the window is raised: onShow may run a nested event loop.
        [[maybe_unused]] ssize_t w =
            send(client.fd, kShownAnswer, sizeof kShownAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        // Retired before the callback, so during a nested event loop the client no longer counts
        // as pending and its timer is stopped.
        Retire(id);
        if (onShow_) onShow_();
        return;
    }
    Retire(id);
}

// Closes the client now; its objects are freed outside their own handlers.
void SingleInstance::Retire(int id) {
    const auto it = std::find_if(clients_.begin(), clients_.end(), [id](const auto& c) { return c->id == id; });
    if (it == clients_.end()) return;
    // Ownership is taken out before erase, which would otherwise delete the client while its own
    // notifier or timer may be calling this.
    std::unique_ptr<Client> client = std::move(*it);
    clients_.erase(it);
    client->notifier->setEnabled(false);
    client->timer->stop();
    // Setting fd to -1 keeps ~Client from closing the same number a second time, when it may
    // belong to another file.
    close(std::exchange(client->fd, -1));
    retired_.push_back(std::move(client));
}

bool SingleInstance::AskToShow(const std::string& directory, int timeoutMs) {
    sockaddr_un address;
    if (!SocketAddress(directory, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool shown = false;
    // MSG_NOSIGNAL turns a peer that has gone into a failed send instead of a SIGPIPE that would
    // end this process.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, kShowRequest, sizeof kShowRequest - 1, MSG_NOSIGNAL) ==
            static_cast<ssize_t>(sizeof kShowRequest - 1)) {
        char buffer[16] = {};
        pollfd p{fd, POLLIN, 0};
        // A peer that closes without answering also wakes poll; read then returns 0 and shown
        // stays false.
        if (poll(&p, 1, timeoutMs) == 1) {
            const ssize_t n = read(fd, buffer, sizeof buffer - 1);
            // The length is compared first, so memcmp runs only with n equal to 6, never with a
            // negative result from read.
            shown = n == static_cast<ssize_t>(sizeof kShownAnswer - 1) && std::memcmp(buffer, kShownAnswer, n) == 0;
        }
    }
    close(fd);
    return shown;
}

}  // namespace tw
