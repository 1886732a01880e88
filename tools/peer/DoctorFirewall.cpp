/*
 * Works out whether a packet filter would stop a peer's UDP broadcast on its way to the port.
 * ParseNftJson and ParseIptablesSave read a listing into an FwRuleset and judge its rules against
 * one PacketContext while reading: Yes, No, or Maybe where a condition cannot be decided.
 * FindBlocks then walks the chains that have a hook, follows their jumps and notes the rules and
 * policies that drop the packet. FirewallFindings turns these blocks into findings with a command
 * that opens the port. The blocks point into the ruleset, so it must stay alive and unchanged
 * while they are in use.
 */
#include "tools/peer/DoctorFirewall.h"

#include <arpa/inet.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

namespace tw::peer::doctor {

namespace {

// Jumps deeper than this are not followed (a loop of chains, or a hostile listing).
constexpr int kMaxChainDepth = 16;
// The listing of a real ruleset is far smaller; a larger text is not parsed.
constexpr size_t kMaxListingBytes = 64 * 1024 * 1024;

// What the packet shows to one kind of match: a number or range of numbers (a port,
// a protocol number, the range of the peers' addresses) and the names it goes by.
struct Probe {
    // lo and hi count only when this is set. Where lo is below hi, the packet's value is some
    // unknown number in that range, so a condition that covers just a part of it cannot be
    // decided.
    bool numeric = false;
    uint64_t lo = 0, hi = 0;
    std::vector<std::string> names;
};

Probe Number(uint64_t n, std::vector<std::string> names = {}) {
    return Probe{true, n, n, std::move(names)};
}

Probe Names(std::vector<std::string> names) {
    return Probe{false, 0, 0, std::move(names)};
}

// Maybe stays Maybe, since the opposite of an undecided test is undecided too.
Tri Not(Tri t) {
    return t == Tri::Yes ? Tri::No : t == Tri::No ? Tri::Yes : Tri::Maybe;
}

// One No settles the result, even beside undecided conditions: a TCP match together with a rate
// limit is No, not Maybe.
Tri And(Tri a, Tri b) {
    if (a == Tri::No || b == Tri::No) return Tri::No;
    return a == Tri::Yes && b == Tri::Yes ? Tri::Yes : Tri::Maybe;
}

// One Yes settles the result, so a set that names the port holds it even if other elements cannot
// be judged.
Tri Or(Tri a, Tri b) {
    if (a == Tri::Yes || b == Tri::Yes) return Tri::Yes;
    return a == Tri::No && b == Tri::No ? Tri::No : Tri::Maybe;
}

Tri RangeHolds(uint64_t a, uint64_t b, const Probe& p) {
    if (!p.numeric) return Tri::Maybe;
    if (a > b) std::swap(a, b);
    if (a <= p.lo && p.hi <= b) return Tri::Yes;
    if (b < p.lo || a > p.hi) return Tri::No;
    return Tri::Maybe;
}

std::optional<uint64_t> TextNumber(const std::string& s) {
    in_addr a{};
    if (inet_pton(AF_INET, s.c_str(), &a) == 1) return ntohl(a.s_addr);
    // At most 11 digits get through, which cannot overflow 64 bits. Signs are refused, so "-1" is
    // no number here.
    if (!s.empty() && s.size() < 12 && s.find_first_not_of("0123456789") == std::string::npos)
        return std::strtoull(s.c_str(), nullptr, 10);
    return std::nullopt;
}

// Changes ASCII letters only, whatever the locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// One element of a match's right-hand side given as text: a name, a number, an address
// ("10.0.0.0/8" and "a-b" or "a:b" ranges too), an interface with a trailing wildcard.
Tri TextHolds(const std::string& text, const Probe& p) {
    const std::string s = Lower(text);
    // Names come before numbers, so both "udp" and "17" match a probe made with Number(17,
    // {"udp"}).
    for (const std::string& name : p.names) {
        if (Lower(name) == s) return Tri::Yes;
        // nft writes the trailing wildcard as "*" and iptables as "+"; "eth*" and "eth+" both hold
        // eth0.
        if (s.size() > 1 && (s.back() == '*' || s.back() == '+') &&
            Lower(name).rfind(s.substr(0, s.size() - 1), 0) == 0)
            return Tri::Yes;
    }
    if (const size_t slash = s.find('/'); slash != std::string::npos) {
        const auto base = TextNumber(s.substr(0, slash));
        const auto bits = TextNumber(s.substr(slash + 1));
        if (base && bits && *bits <= 32) {
            const uint64_t mask = *bits == 0 ? 0 : (0xFFFFFFFFull << (32 - *bits)) & 0xFFFFFFFFull;
            return RangeHolds(*base & mask, (*base & mask) | (~mask & 0xFFFFFFFFull), p);
        }
    }
    for (char separator : {':', '-'})
        if (const size_t at = s.find(separator); at != std::string::npos && at > 0) {
            // Both halves must be numbers or addresses. A name that merely contains a hyphen falls
            // through to the tests below.
            const auto a = TextNumber(s.substr(0, at));
            const auto b = TextNumber(s.substr(at + 1));
            if (a && b) return RangeHolds(*a, *b, p);
        }
    if (const auto n = TextNumber(s); n && p.numeric) return RangeHolds(*n, *n, p);
    // What is left is text that could not be compared. Without names in the probe, as for a port
    // given by its service name, the answer is open. With names, their list counts as complete and
    // another name is No: "established" does not hold a packet whose state is "new".
    return p.names.empty() ? Tri::Maybe : Tri::No;
}

// ---- nftables ----

QJsonValue At(const QJsonObject& o, const char* key) {
    return o.value(QLatin1StringView(key));
}

// A missing key or a value of another type becomes the empty string, which the callers compare
// like any other text.
std::string Str(const QJsonValue& v) {
    return v.toString().toStdString();
}

// The only key of a one-key object ({"match": {...}}), and its value.
std::pair<std::string, QJsonValue> Only(const QJsonObject& o) {
    // An object with no key or several gives the empty key. ValueHolds then answers Maybe, and
    // NftRule passes over the expression.
    if (o.size() != 1) return {"", QJsonValue()};
    return {o.begin().key().toStdString(), o.begin().value()};
}

using NamedSets = std::map<std::string, QJsonArray>;  // "family table name" -> elements

// Family and table are those of the chain that holds the rule: "@name" in a rule refers to a set
// of the same table. The packet and the sets are held by reference and must outlive the context.
struct NftContext {
    const PacketContext& packet;
    const NamedSets& sets;
    std::string family, table;
};

std::optional<uint64_t> JsonNumber(const QJsonValue& v) {
    if (v.isDouble() && v.toDouble() >= 0) return static_cast<uint64_t>(v.toDouble());
    if (v.isString()) return TextNumber(Str(v));
    return std::nullopt;
}

// Judges the right-hand side of a match by recursing through sets, elements, ranges and prefixes
// down to numbers and text. A form not read here gives Maybe, so an unfamiliar listing weakens a
// verdict instead of turning it around.
Tri ValueHolds(const QJsonValue& v, const Probe& p, const NftContext& c, int depth = 0) {
    // An "@name" can lead back to the set it stands in; this ends such a loop.
    if (depth > 8) return Tri::Maybe;
    if (v.isDouble()) return p.numeric ? RangeHolds(uint64_t(v.toDouble()), uint64_t(v.toDouble()), p) : Tri::Maybe;
    if (v.isString()) {
        const std::string s = Str(v);
        if (!s.empty() && s[0] == '@') {
            auto it = c.sets.find(c.family + " " + c.table + " " + s.substr(1));
            // A set that the listing does not define could hold anything.
            return it == c.sets.end() ? Tri::Maybe : ValueHolds(it->second, p, c, depth + 1);
        }
        return TextHolds(s, p);
    }
    if (v.isArray()) {
        // Starts from No, so an empty set holds nothing.
        Tri any = Tri::No;
        for (const QJsonValue& e : v.toArray()) any = Or(any, ValueHolds(e, p, c, depth + 1));
        return any;
    }
    if (!v.isObject()) return Tri::Maybe;
    const auto [key, inner] = Only(v.toObject());
    if (key == "set") return ValueHolds(inner, p, c, depth + 1);
    if (key == "elem") return ValueHolds(At(inner.toObject(), "val"), p, c, depth + 1);
    if (key == "range") {
        const QJsonArray ends = inner.toArray();
        const auto a = ends.size() == 2 ? JsonNumber(ends[0]) : std::nullopt;
        const auto b = ends.size() == 2 ? JsonNumber(ends[1]) : std::nullopt;
        return a && b ? RangeHolds(*a, *b, p) : Tri::Maybe;
    }
    if (key == "prefix") {
        const QJsonObject o = inner.toObject();
        // A missing length becomes -1, which TextNumber refuses, so the prefix is not taken for
        // /0, which would hold every address.
        return TextHolds(Str(At(o, "addr")) + "/" + std::to_string(At(o, "len").toInt(-1)), p);
    }
    return Tri::Maybe;
}

// Probe: the packet's value is known well enough to compare. NeverOurs: the match demands another
// protocol and fails for our packet. Unknown: NftRule has to answer Maybe.
enum class LeftKind { Probe, NeverOurs, Unknown };

struct Left {
    LeftKind kind = LeftKind::Unknown;
    Probe probe;
    bool aboutPacket = false;  // a match on the port or on UDP
    std::string text;
};

// Says what the expected broadcast shows to the left-hand side of a match, as a probe that
// ValueHolds can compare. The text is filled in for the unknown kinds as well, because the finding
// quotes the rule with it.
Left Classify(const QJsonValue& value, const PacketContext& packet) {
    Left l;
    const auto [key, inner] = Only(value.toObject());
    const QJsonObject o = inner.toObject();
    const uint32_t mask = packet.netmask;
    if (key == "payload") {
        const std::string protocol = Str(At(o, "protocol")), field = Str(At(o, "field"));
        l.text = protocol + " " + field;
        if (protocol == "udp" || protocol == "th") {
            // A source port is judged by the same number as the destination port.
            if (field == "dport" || field == "sport") {
                l.kind = LeftKind::Probe;
                l.probe = Number(packet.port);
                l.aboutPacket = true;
            }
        } else if (protocol == "ip") {
            l.kind = LeftKind::Probe;
            if (field == "saddr")
                l.probe = Probe{true, packet.ownIPv4 & mask, (packet.ownIPv4 & mask) | (~mask & 0xFFFFFFFFu), {}};
            else if (field == "daddr")
                l.probe = Number(0xFFFFFFFFu);
            else if (field == "protocol")
                l.probe = Number(17, {"udp"}), l.aboutPacket = true;
            else
                l.kind = LeftKind::Unknown;
        } else if (!protocol.empty() && protocol != "ether" && protocol != "vlan") {
            // A match on another header (tcp, icmp, ip6, ...) brings its own protocol test.
            l.kind = LeftKind::NeverOurs;
        }
    } else if (key == "meta") {
        const std::string k = Str(At(o, "key"));
        l.text = "meta " + k;
        l.kind = LeftKind::Probe;
        if (k == "l4proto")
            l.probe = Number(17, {"udp"}), l.aboutPacket = true;
        else if (k == "nfproto")
            l.probe = Number(2, {"ipv4"});
        else if (k == "protocol")
            l.probe = Number(0x0800, {"ip"});
        else if (k == "iifname" || k == "iif")
            l.probe = Names({packet.interfaceName});
        else if (k == "pkttype")
            l.probe = Number(1, {"broadcast"});
        else
            l.kind = LeftKind::Unknown;
    } else if (key == "ct") {
        const std::string k = Str(At(o, "key"));
        l.text = "ct " + k;
        // A peer's broadcast belongs to no connection the kernel tracks, and no address
        // translation has touched it.
        if (k == "state") l.kind = LeftKind::Probe, l.probe = Names({"new"});
        if (k == "status") l.kind = LeftKind::Probe, l.probe = Names({"none"});
    } else if (key == "fib") {
        l.text = "fib";
        bool daddr = false;
        // The flags may be a list or a single string, so both forms are read, here and on the next
        // line.
        for (const QJsonValue& flag : At(o, "flags").toArray()) daddr = daddr || flag.toString() == u"daddr";
        if (At(o, "flags").isString()) daddr = At(o, "flags").toString() == u"daddr";
        if (daddr && At(o, "result").toString() == u"type") l.kind = LeftKind::Probe, l.probe = Names({"broadcast"});
    } else {
        l.text = key.empty() ? "?" : key;
    }
    return l;
}

// Writes a value much as nft does, for the rule text in a finding: a range of 5000 and 5010
// becomes "5000-5010", a set "{ 22, 80 }". An object of another kind is shown by its key alone.
std::string RenderValue(const QJsonValue& v) {
    if (v.isDouble()) return std::to_string(static_cast<long long>(v.toDouble()));
    if (v.isString()) return Str(v);
    if (v.isArray()) {
        std::string text;
        for (const QJsonValue& e : v.toArray()) text += (text.empty() ? "" : ", ") + RenderValue(e);
        return "{ " + text + " }";
    }
    if (!v.isObject()) return "?";
    const auto [key, inner] = Only(v.toObject());
    if (key == "set") return inner.isArray() ? RenderValue(inner) : "{ " + RenderValue(inner) + " }";
    if (key == "range" && inner.toArray().size() == 2)
        return RenderValue(inner.toArray()[0]) + "-" + RenderValue(inner.toArray()[1]);
    if (key == "prefix")
        return Str(At(inner.toObject(), "addr")) + "/" + std::to_string(At(inner.toObject(), "len").toInt());
    if (key == "elem") return RenderValue(At(inner.toObject(), "val"));
    return key;
}

// None means that the statement gives no verdict. NftRule uses that to tell verdicts from
// counters, logs and the like.
Verdict VerdictOf(const std::string& key) {
    if (key == "accept") return Verdict::Accept;
    if (key == "drop") return Verdict::Drop;
    if (key == "reject") return Verdict::Reject;
    if (key == "jump") return Verdict::Jump;
    if (key == "goto") return Verdict::Goto;
    if (key == "return") return Verdict::Return;
    return Verdict::None;
}

// Reads the expressions from left to right. Conditions are joined with And into r.match, a verdict
// sets r.verdict and r.target, and the words collected on the way become the text of the rule,
// such as "udp dport 51000 drop".
FwRule NftRule(const QJsonArray& expressions, const NftContext& c) {
    FwRule r;
    std::vector<std::string> words;
    for (const QJsonValue& e : expressions) {
        const auto [key, inner] = Only(e.toObject());
        const QJsonObject o = inner.toObject();
        if (key == "match") {
            const Left left = Classify(At(o, "left"), c.packet);
            const std::string op = At(o, "op").isString() ? Str(At(o, "op")) : "==";
            words.push_back(left.text + (op == "==" || op == "in" ? "" : " " + op) + " " +
                            RenderValue(At(o, "right")));
            Tri t = Tri::Maybe;
            // Tested before the operator, because "tcp dport != 22" still asks for a TCP packet:
            // negating the comparison must not turn it into a Yes.
            if (left.kind == LeftKind::NeverOurs) {
                t = Tri::No;
            } else if (left.kind == LeftKind::Probe) {
                if (op == "==" || op == "in") {
                    t = ValueHolds(At(o, "right"), left.probe, c);
                } else if (op == "!=") {
                    // Not keeps an undecided comparison undecided, so "!=" with an unknown set
                    // stays Maybe.
                    t = Not(ValueHolds(At(o, "right"), left.probe, c));
                } else if (const auto n = JsonNumber(At(o, "right"));
                           n && left.probe.numeric && left.probe.lo == left.probe.hi) {
                    // An ordering test needs a single number on the packet's side. A range, such
                    // as the peers' addresses, could lie on both sides of the limit and stays
                    // Maybe.
                    const uint64_t v = left.probe.lo;
                    // The last branch also computes a value for operators that are not listed; the
                    // next statement discards it and gives Maybe.
                    bool holds = op == "<" ? v < *n : op == ">" ? v > *n : op == "<=" ? v <= *n : v >= *n;
                    t = op == "<" || op == ">" || op == "<=" || op == ">=" ? (holds ? Tri::Yes : Tri::No)
                                                                           : Tri::Maybe;
                }
            }
            // Set only by a sure match on the port or on UDP. WalkChain uses it to choose which
            // uncertain drops are worth telling of.
            if (t == Tri::Yes && left.aboutPacket) r.aboutPacket = true;
            r.match = And(r.match, t);
        } else if (key == "vmap") {
            // A verdict map: the verdict of the first element that holds the packet.
            const Left left = Classify(At(o, "key"), c.packet);
            words.push_back(left.text + " vmap " + RenderValue(At(o, "data")));
            QJsonValue data = At(o, "data");
            if (data.isObject() && data.toObject().contains(QLatin1StringView("set")))
                data = At(data.toObject(), "set");
            // The best answer so far over the pairs. For a packet in state "new", a map of
            // "established : accept, invalid : drop" leaves it at No, and the rule does not match.
            Tri found = Tri::No;
            for (const QJsonValue& pair : data.toArray()) {
                const QJsonArray kv = pair.toArray();
                if (kv.size() != 2 || left.kind != LeftKind::Probe) continue;
                const Tri t = ValueHolds(kv[0], left.probe, c);
                if (t == Tri::No || found == Tri::Yes) continue;
                const auto [verdict, arguments] = Only(kv[1].toObject());
                // A sure element replaces one that only perhaps held the packet; a second
                // uncertain one leaves the first in place.
                if (found == Tri::No || t == Tri::Yes) {
                    r.verdict = VerdictOf(verdict);
                    r.target = Str(At(arguments.toObject(), "target"));
                }
                found = t;
            }
            if (left.kind != LeftKind::Probe) found = Tri::Maybe;
            if (left.aboutPacket && found == Tri::Yes) r.aboutPacket = true;
            r.match = And(r.match, found);
        } else if (VerdictOf(key) != Verdict::None) {
            r.verdict = VerdictOf(key);
            r.target = Str(At(o, "target"));
            words.push_back(key + (r.target.empty() ? "" : " " + r.target));
        } else if (key == "limit" || key == "quota" || key == "xt" || key == "connlimit" || key == "meter") {
            // Whether these match depends on earlier traffic or on an extension, which the listing
            // does not settle. An accept behind a rate limit therefore does not count as a sure
            // accept.
            r.match = And(r.match, Tri::Maybe);
            words.push_back(key);
        } else if (!key.empty()) {
            words.push_back(key);  // counter, log and other statements that do not decide
        }
    }
    for (const std::string& w : words) r.text += (r.text.empty() ? "" : " ") + w;
    return r;
}

// Picks the base chains a received IPv4 broadcast passes on its way in. Chains of another type,
// such as nat, are left out, and so are those of other families, such as ip6. A chain without a
// type is let through to the family test.
bool Watched(const std::string& family, const std::string& hook, const std::string& type) {
    if (!type.empty() && type != "filter") return false;
    if (family == "ip" || family == "inet") return hook == "input" || hook == "prerouting" || hook == "ingress";
    return family == "netdev" && hook == "ingress";
}

// ---- iptables-save ----

std::vector<std::string> Words(const std::string& line) {
    // Quotes are removed and spaces inside them kept, so a quoted comment is one word and
    // IptablesRule does not mistake its contents for options.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char ch : line) {
        if (ch == '"') {
            quoted = !quoted;
            // Marks that a word has begun, so that "" yields an empty word instead of vanishing.
            any = true;
        } else if ((ch == ' ' || ch == '\t') && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += ch;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// A comma list holds the packet if one item does. For port 51000, "22,51000:51010" is No for the
// first item and Yes for the second, so Yes.
Tri ListHolds(const std::string& list, const Probe& p) {
    Tri any = Tri::No;
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) any = Or(any, TextHolds(item, p));
    return any;
}

// Reads the options from word number from on, which lies past "-A" and the chain name. Branches
// that use up a value advance i past it; otherwise the value would be read as the next option.
FwRule IptablesRule(const std::vector<std::string>& w, size_t from, const PacketContext& packet) {
    FwRule r;
    bool negate = false;
    const uint32_t mask = packet.netmask;
    const Probe sources{true, packet.ownIPv4 & mask, (packet.ownIPv4 & mask) | (~mask & 0xFFFFFFFFu), {}};
    // Joins one condition to the rule and uses up a "!" that came before it, so the negation
    // applies to one option. "! -p udp" gives Yes for the protocol, then No after the negation.
    auto apply = [&](Tri t, bool about) {
        if (negate) t = Not(t);
        negate = false;
        if (t == Tri::Yes && about) r.aboutPacket = true;
        r.match = And(r.match, t);
    };
    for (size_t i = from; i < w.size(); ++i) {
        const std::string& a = w[i];
        const bool hasValue = i + 1 < w.size();
        const std::string value = hasValue ? w[i + 1] : "";
        if (a == "!") {
            negate = true;
        } else if ((a == "-p" || a == "--protocol") && hasValue) {
            // "all" and 0 stand for every protocol, so the condition holds for UDP too.
            const std::string p = Lower(value);
            apply(p == "all" || p == "0" ? Tri::Yes : TextHolds(p, Number(17, {"udp"})), true), ++i;
        } else if ((a == "-s" || a == "--source") && hasValue) {
            apply(ListHolds(value, sources), false), ++i;
        } else if ((a == "-d" || a == "--destination") && hasValue) {
            apply(ListHolds(value, Number(0xFFFFFFFFu)), false), ++i;
        } else if ((a == "-i" || a == "--in-interface") && hasValue) {
            apply(TextHolds(value, Names({packet.interfaceName})), false), ++i;
        } else if ((a == "-m" || a == "--match") && hasValue) {
            // The module's name decides nothing here; the options that follow it are judged on
            // their own.
            ++i;
        } else if ((a == "--dport" || a == "--dports" || a == "--destination-port" || a == "--destination-ports" ||
                    a == "--sport" || a == "--sports" || a == "--source-port" || a == "--source-ports") &&
                   hasValue) {
            apply(ListHolds(value, Number(packet.port)), true), ++i;
        } else if ((a == "--ctstate" || a == "--state") && hasValue) {
            apply(ListHolds(value, Names({"new"})), false), ++i;
        } else if (a == "--dst-type" && hasValue) {
            apply(ListHolds(value, Names({"broadcast"})), false), ++i;
        } else if ((a == "-j" || a == "--jump" || a == "-g" || a == "--goto") && hasValue) {
            const std::string target = value;
            ++i;
            if (target == "ACCEPT")
                r.verdict = Verdict::Accept;
            else if (target == "DROP")
                r.verdict = Verdict::Drop;
            else if (target == "REJECT")
                r.verdict = Verdict::Reject;
            else if (target == "RETURN")
                r.verdict = Verdict::Return;
            else
                r.verdict = a == "-g" || a == "--goto" ? Verdict::Goto : Verdict::Jump, r.target = target;
            // A target that is no chain (LOG, MARK, ...) does not decide; the walk skips it.
        } else if (a == "-c" && i + 2 < w.size()) {
            // Skips the packet and byte counters, two numbers.
            i += 2;
        } else if (a.rfind("-", 0) == 0) {
            // An option not read here: the rule perhaps matches. Its values follow it.
            if (a != "--comment" && a.rfind("--log", 0) != 0 && a != "--set-mark" && a != "--reject-with")
                apply(Tri::Maybe, false);
            while (i + 1 < w.size() && w[i + 1].rfind("-", 0) != 0 && w[i + 1] != "!") ++i;
            // The skipped option may not have gone through apply, and its "!" must not carry over
            // to the next option.
            negate = false;
        }
    }
    return r;
}

// ---- walking the chains ----

enum class Flow { Continue, Accept, Drop, Return };

// The state of the walk through one hooked chain and the chains it jumps to. The list of blocks is
// shared between walks, while uncertain starts anew in each.
struct Walk {
    const FwRuleset& ruleset;
    std::vector<FwBlock>& blocks;
    bool uncertain = false;  // a rule passed that perhaps took the packet elsewhere
};

// A jump stays within its table. A null result means that the target is no chain of the listing,
// for instance LOG in an iptables rule.
const FwChain* FindChain(const FwRuleset& rs, const FwChain& from, const std::string& name) {
    for (const FwChain& c : rs.chains)
        if (c.family == from.family && c.table == from.table && c.name == name) return &c;
    return nullptr;
}

// A chain can be reached by several jumps; comparing the pointers keeps a rule from being reported
// twice, and the first entry stands. A null rule stands for the chain's policy.
void Record(Walk& w, const FwChain& c, const FwRule* r, bool certain) {
    for (const FwBlock& b : w.blocks)
        if (b.chain == &c && b.rule == r) return;
    w.blocks.push_back(FwBlock{&c, r, certain});
}

// Follows the packet rule by rule, as the kernel would, and returns how it leaves the chain. sure
// says whether the packet reaches this chain for certain. If it does not, no rule in it counts as
// definite, so the chain can leave uncertainty and possible drops behind but cannot decide.
Flow WalkChain(Walk& w, const FwChain& c, bool sure, int depth) {
    if (depth > kMaxChainDepth) {
        // What lies deeper might have accepted the packet, so later drops can no longer be called
        // certain.
        w.uncertain = true;
        return Flow::Continue;
    }
    for (const FwRule& r : c.rules) {
        // Rules that cannot match and rules without a verdict leave the packet where it is.
        if (r.match == Tri::No || r.verdict == Verdict::None) continue;
        const bool definite = sure && r.match == Tri::Yes;
        switch (r.verdict) {
            case Verdict::Accept:
                if (definite) return Flow::Accept;
                // The packet may have been accepted here. The walk goes on, but a drop found later
                // is only possible. Example: peers in a /24 and a rule that accepts its lower /25,
                // followed by a drop policy, give a policy block with certain unset.
                w.uncertain = true;
                break;
            case Verdict::Drop:
            case Verdict::Reject:
                // Reached for sure, it drops; reached only perhaps (an earlier rule may have
                // taken the packet elsewhere), it may.
                if (definite) {
                    Record(w, c, &r, !w.uncertain);
                    return Flow::Drop;
                }
                // A rule that only perhaps matches is told of when it is about the port.
                if (r.aboutPacket) Record(w, c, &r, false);
                break;
            case Verdict::Jump:
            case Verdict::Goto: {
                const FwChain* target = FindChain(w.ruleset, c, r.target);
                // No chain to follow, so the walk moves on to the next rule.
                if (!target) break;
                const Flow f = WalkChain(w, *target, definite, depth + 1);
                // Whether the jump was taken is open, so the target's result is not used. The
                // target may still have recorded possible drops of its own.
                if (!definite) {
                    w.uncertain = true;
                    break;
                }
                if (f == Flow::Accept || f == Flow::Drop) return f;
                // Unlike a jump, a goto does not come back to this chain. When its target ends
                // without a decision, the packet goes on in the caller, or meets the policy if
                // this is the hooked chain.
                if (r.verdict == Verdict::Goto) return Flow::Return;
                break;
            }
            case Verdict::Return:
                // After a sure return the later rules of this chain are not reached. A possible
                // one leaves them reachable, with less certainty.
                if (definite) return Flow::Return;
                w.uncertain = true;
                break;
            case Verdict::None:
                break;
        }
    }
    return Flow::Continue;
}

std::string TableName(const FwChain& c) {
    return c.family + " " + c.table;
}

}  // namespace

// Returns false with error set when the listing is too large, is not valid JSON or has no
// "nftables" list; into is then left as it was. On success its former contents are replaced.
bool ParseNftJson(std::string_view json, const PacketContext& packet, FwRuleset& into, std::string& error) {
    if (json.size() > kMaxListingBytes) {
        error = "the listing is larger than " + std::to_string(kMaxListingBytes) + " bytes";
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
    const QJsonArray items = At(document.object(), "nftables").toArray();
    if (document.isNull() || !document.isObject() || !At(document.object(), "nftables").isArray()) {
        // Tells broken JSON, reported in the parser's words, from valid JSON of another shape.
        error = parseError.error != QJsonParseError::NoError ? parseError.errorString().toStdString()
                                                             : "no \"nftables\" list in the listing";
        return false;
    }
    into = FwRuleset{"nftables", {}};
    NamedSets sets;
    // The sets are gathered in a pass of their own, because rules are judged while they are read
    // and may name a set that stands later in the listing. Maps go into the same table.
    for (const QJsonValue& item : items) {
        const auto [key, inner] = Only(item.toObject());
        const QJsonObject o = inner.toObject();
        if (key == "set" || key == "map")
            sets[Str(At(o, "family")) + " " + Str(At(o, "table")) + " " + Str(At(o, "name"))] =
                At(o, "elem").toArray();
    }
    std::map<std::string, size_t> chainIndex;
    for (const QJsonValue& item : items) {
        const auto [key, inner] = Only(item.toObject());
        const QJsonObject o = inner.toObject();
        if (key == "chain") {
            FwChain c;
            c.family = Str(At(o, "family"));
            c.table = Str(At(o, "table"));
            c.name = Str(At(o, "name"));
            if (At(o, "hook").isString() && Watched(c.family, Str(At(o, "hook")), Str(At(o, "type")))) {
                c.hook = Str(At(o, "hook"));
                // A hooked chain listed without a policy accepts by default.
                c.policy = At(o, "policy").isString() ? Str(At(o, "policy")) : "accept";
            } else if (At(o, "hook").isString()) {
                continue;  // output, forward, nat: not on the way of a received broadcast
            }
            // Chains without a hook are kept as well, since jumps lead to them. Index and chain
            // must be added together: the index is the position in into.chains, which stays valid
            // as the vector grows.
            chainIndex[c.family + " " + c.table + " " + c.name] = into.chains.size();
            into.chains.push_back(std::move(c));
        } else if (key == "rule") {
            auto it = chainIndex.find(Str(At(o, "family")) + " " + Str(At(o, "table")) + " " + Str(At(o, "chain")));
            // The rule belongs to a chain that was left out above, or that has not appeared yet; a
            // chain has to stand before its rules.
            if (it == chainIndex.end()) continue;
            FwChain& c = into.chains[it->second];
            const NftContext context{packet, sets, c.family, c.table};
            FwRule r = NftRule(At(o, "expr").toArray(), context);
            if (At(o, "handle").isDouble()) r.handle = std::to_string(At(o, "handle").toInt());
            c.rules.push_back(std::move(r));
        }
    }
    return true;
}

// Reads line by line: "*" opens a table, ":" declares a chain with its policy, "-A" adds a rule to
// a chain declared before it. Rules are judged as they are read, as in ParseNftJson.
FwRuleset ParseIptablesSave(std::string_view text, const PacketContext& packet) {
    FwRuleset rs{"iptables", {}};
    std::istringstream lines{std::string(text.substr(0, std::min(text.size(), kMaxListingBytes)))};
    std::string line, table;
    std::map<std::string, size_t> chainIndex;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '*') {
            table = line.substr(1);
            continue;
        }
        const std::vector<std::string> w = Words(line);
        if (line[0] == ':' && w.size() >= 2) {
            FwChain c;
            c.family = "ip";
            c.table = table;
            c.name = w[0].substr(1);
            // The nat table gets no hook, so FindBlocks does not start a walk in its chains.
            const bool filtering = table == "filter" || table == "raw" || table == "mangle";
            if (filtering && (c.name == "INPUT" || c.name == "PREROUTING")) {
                c.hook = c.name == "INPUT" ? "input" : "prerouting";
                // Lower case, as in nftables listings, because FindBlocks compares with "drop":
                // ":INPUT DROP [0:0]" gives "drop".
                c.policy = Lower(w[1]);
            }
            // The table is part of the key, since chains such as PREROUTING occur in several
            // tables.
            chainIndex[table + " " + c.name] = rs.chains.size();
            rs.chains.push_back(std::move(c));
        } else if ((w[0] == "-A" || w[0] == "--append") && w.size() >= 2) {
            auto it = chainIndex.find(table + " " + w[1]);
            if (it == chainIndex.end()) continue;
            FwRule r = IptablesRule(w, 2, packet);
            // The finding quotes the line as it stood in the listing.
            r.text = line;
            rs.chains[it->second].rules.push_back(std::move(r));
        }
    }
    return rs;
}

// Walks the hooked chains one after another. An accept in one of them does not end the search,
// because the packet still has to pass the others. The result points into ruleset, so it must not
// be used after the ruleset has changed or gone.
std::vector<FwBlock> FindBlocks(const FwRuleset& ruleset) {
    std::vector<FwBlock> blocks;
    for (const FwChain& c : ruleset.chains) {
        if (c.hook.empty()) continue;
        Walk w{ruleset, blocks};
        const Flow f = WalkChain(w, c, true, 0);
        // The policy applies when no rule has decided, whether the rules ran out or the packet
        // returned from the hooked chain. If a rule on the way perhaps accepted it, the block is
        // marked as not certain.
        if ((f == Flow::Continue || f == Flow::Return) && c.policy == "drop") Record(w, c, nullptr, !w.uncertain);
    }
    return blocks;
}

// Names the front-end's command first where one is in charge, then the tool of the listing, aimed
// at the chain that blocks. block and ruleset may be null; the last line then falls back to a
// common nft table and chain.
std::string OpenPortCommand(const FirewallManagers& m, uint16_t port, const FwBlock* block,
                            const FwRuleset* ruleset) {
    const std::string n = std::to_string(port);
    if (m.ufwEnabled) {
        std::string command = "sudo ufw allow " + n + "/udp";
        // The named profile, like the firewalld service below, is offered for port 51000 only;
        // another port needs the number.
        if (m.ufwProfile && port == 51000) command += "  (or: sudo ufw allow \"Tellwater 2\")";
        return command;
    }
    if (m.firewalldRunning) {
        std::string command = "sudo firewall-cmd --add-port=" + n + "/udp --permanent && sudo firewall-cmd --reload";
        if (m.firewalldService && port == 51000)
            command += "  (or: sudo firewall-cmd --add-service=tellwater2 --permanent && sudo firewall-cmd --reload)";
        return command;
    }
    // "insert" and, for iptables, "-I" put the rule at the head of the chain, before the one that
    // drops. Appended at the end, it would come too late.
    if (block && ruleset && ruleset->source == "nftables")
        return "sudo nft insert rule " + block->chain->family + " " + block->chain->table + " " + block->chain->name +
               " udp dport " + n + " accept";
    if (block && ruleset && ruleset->source == "iptables")
        return std::string("sudo iptables ") +
               (block->chain->table == "filter" ? "" : "-t " + block->chain->table + " ") + "-I " +
               block->chain->name + " -p udp --dport " + n + " -j ACCEPT";
    return "sudo nft insert rule inet filter input udp dport " + n + " accept";
}

// Makes one finding per block, or a single Ok finding when there are none, so the result is not
// empty.
std::vector<Finding> FirewallFindings(const FwRuleset& ruleset, const FirewallManagers& managers, uint16_t port) {
    std::vector<Finding> findings;
    const std::string n = std::to_string(port);
    for (const FwBlock& b : FindBlocks(ruleset)) {
        Finding f;
        f.check = "firewall";
        // A possible drop is a Problem too; code and wording carry the difference in certainty.
        f.level = Level::Problem;
        const std::string where =
            ruleset.source == "nftables" ? "table " + TableName(*b.chain) : "table " + b.chain->table;
        const std::string whereJa = ruleset.source + " の表 " +
                                    (ruleset.source == "nftables" ? TableName(*b.chain) : b.chain->table) +
                                    "、チェーン " + b.chain->name;
        if (b.rule) {
            const bool reject = b.rule->verdict == Verdict::Reject;
            const std::string handle = b.rule->handle.empty() ? "" : " (handle " + b.rule->handle + ")";
            f.code = b.certain ? "firewall-rule-drops" : "firewall-rule-may-drop";
            f.ja = whereJa + " の規則" + handle + "「" + b.rule->text + "」が UDP " + n + " を" +
                   (reject ? "拒否" : "破棄") +
                   (b.certain ? "します。" : "することがあります（判定できない条件があります）。");
            f.en = "The rule \"" + b.rule->text + "\"" + handle + " in chain " + b.chain->name + " of " +
                   ruleset.source + " " + where +
                   (b.certain ? (reject ? " rejects" : " drops") : (reject ? " may reject" : " may drop")) + " UDP " +
                   n + (b.certain ? "." : " (some of its conditions cannot be judged here).");
            f.Detail("rule", b.rule->text);
            if (!b.rule->handle.empty()) f.Detail("handle", b.rule->handle);
        } else {
            f.code = b.certain ? "firewall-policy-drops" : "firewall-policy-may-drop";
            f.ja = whereJa + " の既定のポリシーが drop で、UDP " + n + " を" +
                   (b.certain ? "受け入れる規則がありません。"
                              : "確実に受け入れる規則が見当たりません（判定できない規則があります）。");
            f.en = "Chain " + b.chain->name + " of " + ruleset.source + " " + where +
                   " drops by default (policy drop), and " +
                   (b.certain
                        ? "no rule accepts UDP " + n + "."
                        : "no rule was found that surely accepts UDP " + n + " (some rules cannot be judged here).");
        }
        // Kept apart from the fix texts, so that the "command" detail holds the command without
        // the advice added below.
        const std::string command = OpenPortCommand(managers, port, &b, &ruleset);
        f.fixJa = "受信できるようにポートを開いてください: " + command;
        f.fixEn = "Open the port for receiving: " + command;
        // A rule added by hand lasts until the next start; the front-ends keep theirs.
        if (command.rfind("sudo nft ", 0) == 0) {
            f.fixJa += "（再起動後も残すには /etc/nftables.conf に書き加えてください）";
            f.fixEn += " (to keep it after a restart, add the rule to /etc/nftables.conf)";
        } else if (command.rfind("sudo iptables ", 0) == 0) {
            f.fixJa += "（再起動後も残すには iptables-persistent で保存してください）";
            f.fixEn += " (to keep it after a restart, save it with iptables-persistent)";
        }
        f.Detail("source", ruleset.source)
            .Detail("table", ruleset.source == "nftables" ? TableName(*b.chain) : b.chain->table)
            .Detail("chain", b.chain->name)
            .Detail("command", command);
        findings.push_back(std::move(f));
    }
    if (findings.empty()) {
        Finding f;
        f.check = "firewall";
        f.code = "firewall-open";
        f.level = Level::Ok;
        f.ja = ruleset.source + " の規則に UDP " + n + " を止めるものはありません。";
        f.en = "No " + ruleset.source + " rule stops UDP " + n + ".";
        f.Detail("source", ruleset.source);
        findings.push_back(std::move(f));
    }
    return findings;
}

}  // namespace tw::peer::doctor
