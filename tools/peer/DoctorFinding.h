#pragma once
// One finding of `tellwater-peer doctor`: what was seen, in Japanese and English, and
// what to do about it, printed as a block of text or as one JSON object.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::peer::doctor {

enum class Level {
    Ok,         // checked, nothing wrong
    Info,       // worth knowing, not a fault
    Unchecked,  // could not be looked at (a missing privilege or tool)
    Problem,    // something that keeps peers apart; the run ends with status 4
};

struct Finding {
    std::string check;  // identity, port, firewall, segment, hazard
    std::string code;   // a short stable name, e.g. "firewall-rule-drops"
    Level level = Level::Info;
    std::string ja, en;        // what is so (UTF-8)
    std::string fixJa, fixEn;  // what to do; empty when nothing is to be done
    // Further fields of the JSON object, all text.
    std::vector<std::pair<std::string, std::string>> details;

    Finding& Detail(std::string key, std::string value) {
        details.emplace_back(std::move(key), std::move(value));
        return *this;
    }
};

const char* LevelName(Level level);
// The finding as one line of JSON.
std::string FindingJson(const Finding& finding);
// The finding as a block of lines, each ending in a line feed.
std::string FindingText(const Finding& finding);
bool AnyProblem(const std::vector<Finding>& findings);

// A name that came from the network or the system, fit to print: CR, LF, TAB and other
// control bytes escaped as `watch` escapes them, at most kShownNameBytes bytes of it
// (cut at a character boundary, with "…" after a cut), or of the bound given.
inline constexpr size_t kShownNameBytes = 64;
std::string ShownName(std::string_view utf8, size_t bound = kShownNameBytes);

std::string Dotted(uint32_t hostOrderIPv4);

}  // namespace tw::peer::doctor
