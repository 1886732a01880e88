#pragma once
// The command line of tellwater-peer: one command, its positional arguments and options.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw::peer {

struct Options {
    std::string command;
    std::vector<std::string> args;  // UTF-8, as typed

    uint16_t port = 51000;
    std::string handle;  // empty: the machine name
    std::string kind = "TellwaterPeer";
    std::vector<std::string> direct;
    bool scramble = false;
    std::optional<std::string> absent;
    bool menu = false;

    std::optional<double> forSeconds;  // watch
    double waitSeconds = 2;            // peers
    bool json = false;                 // peers
    std::optional<std::string> toKind;
    std::optional<double> timeoutSeconds;

    bool help = false;
    bool version = false;
};

// Parses argv; on a wrong argument returns nothing and sets error to a one-line text.
std::optional<Options> ParseArguments(const std::vector<std::string>& argv, std::string& error);

// The usage text: general when command is empty or unknown, else that command's.
std::string UsageText(const std::string& command);

}  // namespace tw::peer
