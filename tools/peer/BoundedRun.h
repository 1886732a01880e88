#pragma once
// Runs a system program for its output: a fixed argument list and no shell, the
// standard input closed, its output and its time bounded.

#include <chrono>
#include <string>
#include <vector>

namespace tw::peer {

struct RunResult {
    bool started = false;  // false: the program could not be run at all
    int status = -1;       // its exit status; -1 when it was killed or ended by a signal
    bool timedOut = false;
    bool truncated = false;  // it wrote more than the bound (and was killed)
    std::string out, err;
};

RunResult RunBounded(const std::vector<std::string>& argv, size_t maxBytes, std::chrono::milliseconds timeout);

// The first of the paths that is an executable file, else "".
std::string FindProgram(const std::vector<std::string>& paths);

}  // namespace tw::peer
