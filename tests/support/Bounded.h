#pragma once
// Running work that builds big files or might not end, so that a fault cannot take the
// machine: in a child process with a deadline and a bound on the growth of its
// resident memory, or in this process under a resident-memory watchdog.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace tw::test {

// Kilobytes of a /proc/self/status field ("VmRSS", "VmHWM").
inline long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Ends the process when its resident memory grows by more than maxGrowthBytes over what
// it was when the guard was made; checked every millisecond.
class ResidentGuard {
public:
    explicit ResidentGuard(size_t maxGrowthBytes) : limitKb_(static_cast<long>(maxGrowthBytes / 1024)) {
        const long base = StatusKb("VmRSS");
        thread_ = std::thread([this, base] {
            while (!stop_) {
                if (StatusKb("VmRSS") - base > limitKb_) {
                    std::fprintf(stderr, "resident memory grew by more than %ld kB\n", limitKb_);
                    _exit(97);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~ResidentGuard() {
        stop_ = true;
        thread_.join();
    }
    ResidentGuard(const ResidentGuard&) = delete;
    ResidentGuard& operator=(const ResidentGuard&) = delete;

private:
    const long limitKb_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct BoundedRun {
    bool finished = false;    // ended by itself before the deadline
    bool overMemory = false;  // stopped by the memory bound
    int code = -1;            // what body returned
    long peakGrowthKb = -1;   // resident high-water mark above the start
};

// body runs in a forked child (no gtest assertions there: its return value is the
// verdict); the child is killed at the deadline or when its memory grows past the bound.
inline BoundedRun RunBounded(const std::function<int()>& body, std::chrono::seconds deadline, size_t maxGrowthBytes) {
    int fds[2];
    BoundedRun run;
    if (pipe(fds) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";  // the high-water mark starts again from here
        }
        const long base = StatusKb("VmRSS");
        int code;
        {
            ResidentGuard guard(maxGrowthBytes);
            code = body();
        }
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%d %ld\n", code, StatusKb("VmHWM") - base);
        if (write(fds[1], line, static_cast<size_t>(n)) != n) _exit(98);
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return run;
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(fds[0]);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.overMemory = WIFEXITED(status) && WEXITSTATUS(status) == 97;
    char buffer[64] = {};
    const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && got > 0) {
        run.finished = std::sscanf(buffer, "%d %ld", &run.code, &run.peakGrowthKb) == 2;
    }
    return run;
}

}  // namespace tw::test
