#pragma once
// One running copy per user: an exclusive flock on "Tellwater 2.lock" held for the
// whole run (the kernel drops it when the process ends, however it ends).

#include <string>

namespace tw {

// The lock file: in $XDG_RUNTIME_DIR, else the temporary directory with the user id
// in the name.
std::string SingleInstanceLockPath();

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another copy holds the lock.
    bool Acquire(const std::string& path);

private:
    int fd_ = -1;
};

}  // namespace tw
