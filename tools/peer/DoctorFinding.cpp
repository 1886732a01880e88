/*
 * Turns findings into what gets printed: a JSON object, or a block of Japanese and English lines.
 * Both forms are built from the same Finding and leave out the fix lines when those are empty, and
 * AnyProblem reduces a list of findings to a yes or no. ShownName and Dotted make names and IPv4
 * addresses fit to print.
 */
#include "tools/peer/DoctorFinding.h"

#include "tools/peer/PeerJson.h"

namespace tw::peer::doctor {

const char* LevelName(Level level) {
    switch (level) {
        case Level::Ok:
            return "ok";
        case Level::Info:
            return "info";
        case Level::Unchecked:
            return "unchecked";
        case Level::Problem:
            return "problem";
    }
    // Reached when the value is none of the named levels.
    return "info";
}

std::string FindingJson(const Finding& f) {
    JsonObject o;
    o.Add("check", f.check).Add("code", f.code).Add("level", LevelName(f.level)).Add("ja", f.ja).Add("en", f.en);
    if (!f.fixJa.empty()) o.Add("fix_ja", f.fixJa);
    if (!f.fixEn.empty()) o.Add("fix_en", f.fixEn);
    for (const auto& [key, value] : f.details) o.Add(key, value);
    return o.Text();
}

std::string FindingText(const Finding& f) {
    const char* label = "[情報 INFO]";
    if (f.level == Level::Ok) label = "[OK]";
    if (f.level == Level::Unchecked) label = "[未確認 UNCHECKED]";
    if (f.level == Level::Problem) label = "[問題 PROBLEM]";
    std::string text = std::string(label) + " " + f.check + ": " + f.ja + "\n    " + f.en + "\n";
    if (!f.fixJa.empty()) text += "    対処: " + f.fixJa + "\n";
    if (!f.fixEn.empty()) text += "    Fix: " + f.fixEn + "\n";
    return text;
}

bool AnyProblem(const std::vector<Finding>& findings) {
    for (const Finding& f : findings)
        if (f.level == Level::Problem) return true;
    return false;
}

// The bound counts bytes after escaping and does not include the ellipsis. With bound 4, "abあ" (5
// bytes) becomes "ab…", because the three-byte character would end at byte 5.
std::string ShownName(std::string_view utf8, size_t bound) {
    // The JSON escaping of `watch`, without the quotes around it.
    std::string escaped = JsonString(utf8);
    escaped = escaped.substr(1, escaped.size() - 2);
    if (escaped.size() <= bound) return escaped;
    // Whole escapes and whole characters only.
    size_t cut = 0;
    while (cut < escaped.size()) {
        size_t unit = 1;
        const auto c = static_cast<unsigned char>(escaped[cut]);
        if (c == '\\')
            unit = cut + 1 < escaped.size() && escaped[cut + 1] == 'u' ? 6 : 2;
        else if (c >= 0xF0)
            unit = 4;
        else if (c >= 0xE0)
            unit = 3;
        else if (c >= 0xC0)
            unit = 2;
        if (cut + unit > bound) break;
        cut += unit;
    }
    return escaped.substr(0, cut) + "…";
}

std::string Dotted(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF);
}

}  // namespace tw::peer::doctor
