#pragma once
// One running copy per user: an exclusive flock on "Tellwater 2.lock" held for the
// whole run (the kernel drops it when the process ends, however it ends). Beside it a
// local socket, "Tellwater 2.socket", on which a later start asks the running copy to
// bring its main window to the front. A second flock, on ".Tellwater2.lock" beside the
// settings file, keeps copies whose lock folders differ (a session with a runtime
// folder and one without) from sharing one settings folder.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace tw {

// The folder for the lock and the socket, without a trailing "/": $XDG_RUNTIME_DIR when
// it is a folder of this user closed to others, else "Tellwater2-<uid>" in the
// temporary directory, created with mode 0700, else (when another user holds that name,
// or it is not a private folder of ours) "Tellwater2" in $XDG_CACHE_HOME or ~/.cache,
// created with mode 0700. "" with the reasons in error when none is a private folder.
std::string SingleInstanceDirectory(std::string& error);
// The choice itself, for a given runtime, temporary and cache directory (the cache
// directory "" when there is none).
std::string ChooseSingleInstanceDirectory(const char* runtimeDir, const std::string& tempDir,
                                          const std::string& cacheDir, std::string& error);

// Local clients served at once; a further one closes the oldest.
inline constexpr size_t kMaxPendingShowClients = 8;
// How long a client may take to send its request.
inline constexpr int kShowClientTimeoutMs = 2000;

class SingleInstance {
public:
    enum class Result { Acquired, Running, Refused };

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock in directory. Running: another copy holds it. Refused (with the
    // reason in error): the lock file belongs to another user or is not a plain file.
    Result Acquire(const std::string& directory, std::string& error);

    // After Acquire: takes the lock beside the settings file in settingsFolder and
    // records there the folder of this copy's socket. Running: another copy uses the
    // folder, and runningDirectory is where its socket is ("" when unknown or not a
    // private folder of this user). Refused, with the reason in error: the lock file
    // is a link, another user's, or cannot be made.
    Result AcquireSettingsFolder(const std::string& settingsFolder, std::string& runningDirectory,
                                 std::string& error);

    // The copy holding the lock listens on the socket and calls onShow for every later
    // start that asks for the main window (needs a Qt event loop). Each client is read
    // without blocking as its bytes arrive and closed after clientTimeoutMs without a
    // whole request. False when the socket cannot be made; the single instance still holds.
    bool Listen(std::function<void()> onShow, int clientTimeoutMs = kShowClientTimeoutMs);

    // A later start: asks the running copy in directory to show its main window and
    // waits up to timeoutMs for it to answer that it has. False when nobody answered.
    static bool AskToShow(const std::string& directory, int timeoutMs = 3000);

    // Clients accepted and not yet answered or closed.
    size_t PendingClients() const { return clients_.size(); }

private:
    struct Client;
    void Accept();
    void ReadClient(int id);
    void Retire(int id);

    int fd_ = -1;
    int folderFd_ = -1;
    int listenFd_ = -1;
    std::string directory_;
    std::function<void()> onShow_;
    int clientTimeoutMs_ = kShowClientTimeoutMs;
    int nextClientId_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::unique_ptr<Client>> clients_;
    // Closed clients whose notifiers may still be delivering; freed outside their handlers.
    std::vector<std::unique_ptr<Client>> retired_;
};

}  // namespace tw
