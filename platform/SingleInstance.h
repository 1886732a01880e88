#pragma once
// One running copy per user: an exclusive flock on "Tellwater 2.lock" held for the
// whole run (the kernel drops it when the process ends, however it ends). Beside it a
// local socket, "Tellwater 2.socket", on which a later start asks the running copy to
// bring its main window to the front.

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace tw {

// The folder for the lock and the socket, without a trailing "/": $XDG_RUNTIME_DIR when
// it is a folder of this user closed to others, else "Tellwater2-<uid>" in the
// temporary directory, created with mode 0700. "" with the reason in error when that
// folder is not a folder, belongs to another user or is open to others.
std::string SingleInstanceDirectory(std::string& error);
// The choice itself, for a given runtime and temporary directory.
std::string ChooseSingleInstanceDirectory(const char* runtimeDir, const std::string& tempDir, std::string& error);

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

    // The copy holding the lock listens on the socket and calls onShow for every later
    // start that asks for the main window (needs a Qt event loop). False when the
    // socket cannot be made; the single instance still holds.
    bool Listen(std::function<void()> onShow);

    // A later start: asks the running copy in directory to show its main window and
    // waits up to timeoutMs for it to answer that it has. False when nobody answered.
    static bool AskToShow(const std::string& directory, int timeoutMs = 3000);

private:
    void Accept();

    int fd_ = -1;
    int listenFd_ = -1;
    std::string directory_;
    std::function<void()> onShow_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tw
