/*
 * Turns the command line into Options or a one-line complaint, and writes the usage text. A single
 * table of commands drives both: argument counts, permitted options, synopsis and description.
 * ParseArguments first reads the words in order, with Apply checking each option value, and only
 * afterwards holds options and arguments against the command, which may come after its options.
 * Texts bound for a packet are checked in their CP932 form, the one that is sent.
 */
#include "tools/peer/PeerOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include "core/Cp932.h"
#include "network/TellwaterNetwork.h"
#include "network/WireFormat.h"

namespace tw::peer {

namespace {

struct CommandShape {
    size_t minArgs;
    size_t maxArgs;                    // SIZE_MAX: any number from minArgs
    std::vector<std::string> options;  // command options besides the common ones
    const char* synopsis;
    const char* description;
};

// The synopsis is data as well as help: ArgumentNames reads the argument names from it, so they
// must stand before the first bracket with single spaces between. The map sorts by name, so the
// general usage lists commands alphabetically, not in the order written here.
const std::map<std::string, CommandShape>& Commands() {
    static const std::map<std::string, CommandShape> commands = {
        {"watch",
         {0,
          0,
          {"--for"},
          "watch [--for SECONDS]",
          "Logs in and prints every event as one JSON object per line until the time is up\n"
          "or SIGINT/SIGTERM arrives, then logs out."}},
        {"doctor",
         {0,
          0,
          {"--for", "--json"},
          "doctor [--for SECONDS] [--json] [--port N]",
          "Checks why peers may not see each other: the own name, address and interface and\n"
          "which way the broadcast leaves, who holds the UDP port, packet-filter rules that stop\n"
          "it, and one login round (3 s by default) listing who answered and how. Each finding\n"
          "says what is wrong and what to do, in Japanese and English; --json prints one JSON\n"
          "object per finding and line. Exit 0 when nothing was found, 4 when a problem was."}},
        {"peers",
         {0,
          0,
          {"--wait", "--json"},
          "peers [--wait SECONDS] [--json]",
          "Logs in, waits (2 s by default), prints the peer table and logs out. Plain output is\n"
          "one peer per line: machine, address, kind, handle, version, absence, menu (tab-separated;\n"
          "backslash, tab, line breaks and other control characters escaped as in JSON)."}},
        {"send",
         {2,
          2,
          {"--to-kind", "--timeout"},
          "send MACHINE TEXT [--to-kind KIND] [--timeout SECONDS]",
          "Sends a message once MACHINE is in the peer table and prints its MessageID. Without\n"
          "--to-kind the kind of the first peer of that machine is used. Exit 0 when confirmed,\n"
          "3 when not confirmed in time (10 s by default), 2 when the peer never appeared."}},
        {"ask-line",
         {3,
          3,
          {"--to-kind", "--timeout"},
          "ask-line MACHINE QUESTION LABEL [--to-kind KIND] [--timeout SECONDS]",
          "Asks a client (kind Tellwater2 unless --to-kind) for one line of input and prints\n"
          "the answer. Exit 3 when no answer arrives in time (60 s by default)."}},
        {"ask-text",
         {2,
          2,
          {"--to-kind", "--timeout"},
          "ask-text MACHINE QUESTION [--to-kind KIND] [--timeout SECONDS]",
          "Asks a client for a block of text and prints the answer (exit 3 on time-out)."}},
        {"ask-select",
         {3,
          SIZE_MAX,
          {"--to-kind", "--timeout"},
          "ask-select MACHINE QUESTION CHOICE=VALUE... [--to-kind KIND] [--timeout SECONDS]",
          "Asks a client to choose among the CHOICEs; prints the VALUE returned (exit 3 on time-out)."}},
        {"notice",
         {2,
          2,
          {"--to-kind", "--timeout"},
          "notice MACHINE TEXT [--to-kind KIND] [--timeout SECONDS]",
          "Shows a notice on a client (kind Tellwater2 unless --to-kind)."}},
        {"reply",
         {3,
          3,
          {"--to-kind", "--timeout"},
          "reply MACHINE TAG TEXT [--to-kind KIND] [--timeout SECONDS]",
          "Answers the input request tagged TAG that MACHINE made. Without --to-kind the kind of\n"
          "the first peer of that machine is used."}},
    };
    return commands;
}

// Options that take a value. A new one also needs its own branch in Apply, or it is read as a
// number of seconds and stored nowhere.
const std::vector<std::string> kValueOptions = {"--port", "--handle", "--kind",    "--direct", "--absent",
                                                "--for",  "--wait",   "--to-kind", "--timeout"};
// Options every command accepts. --version need not be here, since ParseArguments returns before
// this list is used when it is given.
const std::vector<std::string> kCommonOptions = {"--port",   "--handle",   "--kind", "--direct",
                                                 "--absent", "--scramble", "--menu", "--help"};

// Returns false so that a check can set the message and leave in one statement; Reject does the
// same for functions returning an optional.
bool Fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

std::nullopt_t Reject(std::string& error, std::string text) {
    error = std::move(text);
    return std::nullopt;
}

bool Contains(const std::vector<std::string>& list, const std::string& s) {
    for (const auto& item : list)
        if (item == s) return true;
    return false;
}

// Every text the tool puts into a packet must fit a frame with room for the rest, so
// that a long one is refused here rather than failing later as a send.
constexpr size_t kMaxTextBytes = 16000;

// Plain decimal seconds ("2", "0.5"); strtod alone would also take "0x3", "inf" or "1e3".
bool IsDecimal(const std::string& text) {
    // At least one digit is needed, so "." is refused while "5." and ".5" pass; a second point
    // fails the test below and ends in the refusal.
    size_t digits = 0;
    size_t points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && ++points == 1)
            continue;
        else
            return false;
    }
    return digits > 0;
}

// A text for the wire, checked as the input windows check theirs: in CP932, without
// the sequences the wire reserves, and of a size that fits a packet.
bool CheckText(const std::string& what, const std::string& utf8, std::string& error) {
    // The size that counts is the one after conversion: 6000 kanji take 18000 bytes in UTF-8 but
    // 12000 in CP932, and so fit.
    const std::string cp932 = cp932::FromUtf8(utf8);
    if (const char* reserved = wire::FindReservedSequence(cp932))
        return Fail(error, what + " must not contain \"" + reserved +
                               "\" (\"&|\", \"&:\" and \"\\|\" are reserved on the wire)");
    if (cp932.size() > kMaxTextBytes)
        return Fail(error, what + " is " + std::to_string(cp932.size()) + " bytes long in CP932; at most " +
                               std::to_string(kMaxTextBytes) + " fit a packet");
    return true;
}

// The names of a command's arguments from its synopsis ("send MACHINE TEXT [...]").
std::vector<std::string> ArgumentNames(const std::string& synopsis) {
    std::vector<std::string> names;
    // "send MACHINE TEXT [--to-kind KIND]" gives MACHINE and TEXT: each round starts at the space
    // before a word and stops at the first bracket or the end. "watch [--for SECONDS]" gives no
    // names.
    size_t at = synopsis.find(' ');
    while (at != std::string::npos && at + 1 < synopsis.size() && synopsis[at + 1] != '[') {
        const size_t end = synopsis.find(' ', at + 1);
        std::string name = synopsis.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        // The dots that mark a repeatable argument are dropped, so "CHOICE=VALUE..." is named
        // CHOICE=VALUE in messages.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "...") == 0) name.resize(name.size() - 3);
        names.push_back(name);
        at = end;
    }
    return names;
}

// Accepts 0 up to one week, 604800 seconds. errno is cleared first because strtod sets it only on
// a range error, and the test of end refuses a text read only in part.
bool ParseSeconds(const std::string& text, double& value) {
    if (!IsDecimal(text)) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value) && value >= 0 && value <= 86400 * 7;
}

bool ParsePort(const std::string& text, uint16_t& port) {
    // Digits only: a sign is no part of a port number.
    const std::optional<int32_t> v = text.find_first_of("+-") == 0 ? std::nullopt : wire::ParseDecimal(text);
    // Port 0 is refused because binding to it means any free port, not a port of that number.
    if (!v || *v < 1 || *v > 65535) return false;
    port = static_cast<uint16_t>(*v);
    return true;
}

// Expects a name from kValueOptions. A repeated option overwrites the earlier value, except
// --direct, which collects addresses. On failure o may be partly filled, and ParseArguments then
// returns no Options at all.
bool Apply(Options& o, const std::string& name, const std::string& value, std::string& error) {
    double seconds = 0;
    if (name == "--port") {
        if (!ParsePort(value, o.port))
            return Fail(error, "--port wants a number from 1 to 65535, not '" + value + "'");
    } else if (name == "--handle") {
        if (!CheckText(name, value, error)) return false;
        o.handle = value;
    } else if (name == "--kind") {
        if (value.empty()) return Fail(error, "--kind must not be empty");
        if (!CheckText(name, value, error)) return false;
        o.kind = value;
    } else if (name == "--direct") {
        std::string address = value;
        // The copy given to the check is the one stored, while the message quotes the value as
        // typed.
        if (!TTellwaterNetwork::CheckIPAddress(address))
            return Fail(error, "--direct wants an IPv4 address, not '" + value + "'");
        o.direct.push_back(address);
    } else if (name == "--absent") {
        if (!CheckText(name, value, error)) return false;
        o.absent = value;
    } else if (name == "--to-kind") {
        // An empty kind would make AwaitTarget choose the kind itself, as if none had been asked
        // for.
        if (value.empty()) return Fail(error, "--to-kind must not be empty");
        if (!CheckText(name, value, error)) return false;
        o.toKind = value;
    } else {
        // The remaining names all take seconds, so they share one check and the name decides where
        // the value goes.
        if (!ParseSeconds(value, seconds))
            return Fail(error, name + " wants a number of seconds, not '" + value + "'");
        if (name == "--for") o.forSeconds = seconds;
        if (name == "--wait") o.waitSeconds = seconds;
        if (name == "--timeout") o.timeoutSeconds = seconds;
    }
    return true;
}

}  // namespace

// Starts at 1 because argv[0] is the program's name. The first word that is no option becomes the
// command and later ones its arguments, so options may stand before, between or after them.
std::optional<Options> ParseArguments(const std::vector<std::string>& argv, std::string& error) {
    Options o;
    std::vector<std::string> seenOptions;
    bool optionsEnded = false;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // A lone "-" and an empty word are arguments. A text that begins with a dash needs "--"
        // before it: "send PC -- -5" sends "-5".
        if (optionsEnded || a.size() < 2 || a[0] != '-' || a == "-") {
            if (o.command.empty())
                o.command = a;
            else
                o.args.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = a, value;
        bool inlineValue = false;
        // Only the first '=' divides, so "--handle=a=b" gives the value "a=b".
        if (auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        if (name == "-h" || name == "--help") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else if (name == "--scramble") {
            o.scramble = true;
        } else if (name == "--menu") {
            o.menu = true;
        } else if (name == "--json") {
            o.json = true;
        } else if (Contains(kValueOptions, name)) {
            // The flag, not an empty value, decides: "--handle=" is a handle given as empty,
            // whereas "--handle" alone takes the next word, even one that starts with a dash.
            if (!inlineValue) {
                if (i + 1 >= argv.size()) return Reject(error, name + " wants a value");
                value = argv[++i];
            }
            if (!Apply(o, name, value, error)) return std::nullopt;
        } else {
            return Reject(error, "unknown option " + name);
        }
        // Kept for the check after the loop, because the command may not be known yet; "-h" is
        // stored under the name kCommonOptions has.
        seenOptions.push_back(name == "-h" ? "--help" : name);
    }
    // Help and version need no valid command, so they leave before the checks below; o.command may
    // then be empty or unknown, which UsageText copes with.
    if (o.help || o.version) return o;
    if (o.command.empty()) return Reject(error, "no command given (try --help)");
    auto shape = Commands().find(o.command);
    if (shape == Commands().end()) return Reject(error, "unknown command " + o.command + " (try --help)");
    for (const std::string& name : seenOptions)
        if (!Contains(kCommonOptions, name) && !Contains(shape->second.options, name))
            return Reject(error, name + " does not apply to " + o.command);
    if (o.args.size() < shape->second.minArgs || o.args.size() > shape->second.maxArgs)
        return Reject(error,
                      "wrong number of arguments; usage: tellwater-peer " + std::string(shape->second.synopsis));
    // The choices start at the third argument, after machine and question. Ask relies on each
    // having an '='.
    if (o.command == "ask-select")
        for (size_t i = 2; i < o.args.size(); ++i)
            if (o.args[i].find('=') == std::string::npos)
                return Reject(error, "a choice reads CHOICE=VALUE, not '" + o.args[i] + "'");
    const std::vector<std::string> names = ArgumentNames(shape->second.synopsis);
    // Further choices share the last name: the fifth argument of ask-select, index 4, is reported
    // as names[2], CHOICE=VALUE. With no names the argument count above has already made sure that
    // this loop does not run.
    for (size_t i = 0; i < o.args.size(); ++i)
        if (!CheckText(names[std::min(i, names.size() - 1)], o.args[i], error)) return std::nullopt;
    return o;
}

std::string UsageText(const std::string& command) {
    static const char* common =
        "Common options:\n"
        "  --port N          UDP port (51000)\n"
        "  --handle NAME     handle name (default: the machine name)\n"
        "  --kind KIND       own client kind (TellwaterPeer)\n"
        "  --direct ADDR     also send every packet to ADDR (repeatable)\n"
        "  --scramble        send scrambled packets\n"
        "  --absent TEXT     be absent with this absence message\n"
        "  --menu            offer a menu and print menu requests\n"
        "  --help            this text\n"
        "  --version         the version, and nothing else\n"
        "Texts are UTF-8 here and CP932 on the wire.\n";
    // A name not in the table, the empty one included, gets the general text with the list of
    // commands and exit statuses; a known one gets its own synopsis and description.
    auto shape = Commands().find(command);
    if (shape == Commands().end()) {
        std::string text = "Usage: tellwater-peer [options] COMMAND [ARGS]\nCommands:\n";
        for (const auto& [name, s] : Commands()) text += "  " + std::string(s.synopsis) + "\n";
        return text + common +
               "Exit status: 0 done, 1 bad argument or port, 2 peer not found, 3 timed out,\n"
               "4 doctor found a problem.\n";
    }
    return "Usage: tellwater-peer [options] " + std::string(shape->second.synopsis) + "\n" +
           shape->second.description + "\n" + common;
}

}  // namespace tw::peer
