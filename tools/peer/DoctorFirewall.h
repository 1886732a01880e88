#pragma once
// Whether the packet filter lets the protocol's broadcasts in: the rules of nftables
// (its JSON listing) or of iptables (iptables-save), reduced to chains of rules that
// each match a peer's broadcast on the port for sure, perhaps, or not at all, and
// walked as the kernel walks them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/peer/DoctorFinding.h"

namespace tw::peer::doctor {

// The packet in question: a LOGIN or LOGIN_OK of a peer on the own subnet, from the
// port to the port, to 255.255.255.255, arriving on the own interface, new to conntrack.
struct PacketContext {
    uint16_t port = 51000;
    std::string interfaceName;
    uint32_t ownIPv4 = 0;  // host byte order
    uint32_t netmask = 0;
};

enum class Tri { No, Maybe, Yes };

enum class Verdict { None, Accept, Drop, Reject, Jump, Goto, Return };

struct FwRule {
    Tri match = Tri::Yes;
    // Whether a part of the rule is about this packet for sure (a match on the port or
    // on UDP): a rule that only perhaps matches is reported only then.
    bool aboutPacket = false;
    Verdict verdict = Verdict::None;
    std::string target;  // of a jump or goto
    std::string text;    // the rule as a person reads it
    std::string handle;  // nftables' rule handle, empty for iptables
};

struct FwChain {
    std::string family;  // "inet", "ip", "netdev"; "ip" for iptables
    std::string table;
    std::string name;
    std::string hook;  // "input", "prerouting", "ingress"; empty for a regular chain
    std::string policy;
    std::vector<FwRule> rules;
};

struct FwRuleset {
    std::string source;  // "nftables" or "iptables"
    std::vector<FwChain> chains;
};

// Returns false and sets error when the text is no nftables JSON listing.
bool ParseNftJson(std::string_view json, const PacketContext& packet, FwRuleset& into, std::string& error);
FwRuleset ParseIptablesSave(std::string_view text, const PacketContext& packet);

// What stops the packet: a rule that drops or rejects it, or a chain's drop policy.
struct FwBlock {
    const FwChain* chain = nullptr;
    const FwRule* rule = nullptr;  // nullptr: the chain's policy
    bool certain = false;
};
std::vector<FwBlock> FindBlocks(const FwRuleset& ruleset);

// The firewall front-ends installed, whose commands open the port.
struct FirewallManagers {
    bool ufwInstalled = false;
    bool ufwEnabled = false;
    bool ufwProfile = false;  // the application profile "Tellwater 2" is installed
    bool firewalldRunning = false;
    bool firewalldService = false;  // the service "tellwater2" is installed
};

// One finding per block (a problem), or one that says nothing stops the packet.
std::vector<Finding> FirewallFindings(const FwRuleset& ruleset, const FirewallManagers& managers, uint16_t port);
// What to run to open the port, in the order of the managers installed.
std::string OpenPortCommand(const FirewallManagers& managers, uint16_t port, const FwBlock* block,
                            const FwRuleset* ruleset);

}  // namespace tw::peer::doctor
