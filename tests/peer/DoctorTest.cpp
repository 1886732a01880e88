// The doctor's readers and judges on fixed texts: nftables listings and iptables-save
// output turned into findings, the kernel's UDP socket table, the hazards among the
// answers of a login round, and how names from the network are shown.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/peer/DoctorFinding.h"
#include "tools/peer/DoctorFirewall.h"
#include "tools/peer/DoctorHazards.h"
#include "tools/peer/DoctorProc.h"

namespace tw::peer::doctor {
namespace {

// Addresses here are numbers with the first octet in the highest byte: 0x0A, 0x63, 0x00, 0x01
// reads 10.99.0.1. The kernel table rows further down hold the same address in the reverse byte
// order.
constexpr uint32_t kOwn = 0x0A630001;  // 10.99.0.1/24 on eth0
const PacketContext kPacket{51000, "eth0", kOwn, 0xFFFFFF00};

// Gives the first detail stored under the key, or an empty string when there is none. A missing
// detail therefore fails a comparison with a non-empty expected value and does not crash the test.
std::string Value(const Finding& f, const std::string& key) {
    for (const auto& [k, v] : f.details)
        if (k == key) return v;
    return "";
}

// Keeps the order and the duplicates of the findings, so comparing the result with an expected
// list checks which findings came, how many and in what order. An expected empty list means no
// finding at all.
std::vector<std::string> Codes(const std::vector<Finding>& findings) {
    std::vector<std::string> codes;
    for (const Finding& f : findings) codes.push_back(f.code);
    return codes;
}

// A listing of one table "inet t" whose chains are given as JSON objects after it.
std::string Listing(const std::string& items) {
    // The items are pasted into the JSON array unchecked, so a caller joins several of them with
    // commas itself. The comma before the first item is added only when there is one; otherwise
    // the empty listing would end in a trailing comma and be invalid JSON.
    return R"({"nftables":[{"metainfo":{"version":"1.0.6","json_schema_version":1}},)"
           R"({"table":{"family":"inet","name":"t","handle":1}})" +
           (items.empty() ? "" : "," + items) + "]}";
}

// hookAndPolicy is pasted right after the handle, so it must start with a comma. Without it the
// chain has no hook: no packet enters it by itself, only through a jump or goto from another
// chain.
std::string Chain(const std::string& name, const std::string& hookAndPolicy = "") {
    return R"({"chain":{"family":"inet","table":"t","name":")" + name + R"(","handle":1)" + hookAndPolicy + "}}";
}

// A base chain on the input hook. Its policy decides about a packet that reaches the end of the
// chain without a verdict, so "accept" cases test what a rule does and "drop" cases test what the
// rules let through before the end.
std::string Input(const char* policy) {
    return Chain("input", std::string(R"(,"type":"filter","hook":"input","prio":0,"policy":")") + policy + "\"");
}

// expressions is a comma-separated run of JSON objects, evaluated left to right: matches first,
// then the verdict. Rules apply in the order in which they stand in the listing; the handle only
// identifies a rule, so it doesn't affect that order.
std::string Rule(const std::string& chain, const std::string& expressions, int handle = 7) {
    return R"({"rule":{"family":"inet","table":"t","chain":")" + chain + R"(","handle":)" + std::to_string(handle) +
           R"(,"expr":[)" + expressions + "]}}";
}

// Both sides are raw JSON. A port is passed bare, as 51000, while a string has to bring its own
// quotes, as in R"("lo")"; without them the whole listing would fail to parse.
std::string Match(const std::string& left, const std::string& right, const char* op = "==") {
    return std::string(R"({"match":{"op":")") + op + R"(","left":)" + left + R"(,"right":)" + right + "}}";
}

const std::string kUdpDport = R"({"payload":{"protocol":"udp","field":"dport"}})";
const std::string kTcpDport = R"({"payload":{"protocol":"tcp","field":"dport"}})";
const std::string kSaddr = R"({"payload":{"protocol":"ip","field":"saddr"}})";
const std::string kCtState = R"({"ct":{"key":"state"}})";
const std::string kIifname = R"({"meta":{"key":"iifname"}})";
// The tests' example of a condition that PacketContext cannot answer, since it holds no packet
// mark. A rule with it may or may not apply, which is what turns a certain finding into a "may"
// one.
const std::string kMark = R"({"meta":{"key":"mark"}})";

// One listing and what must come out of it. An empty chain skips the checks of the first finding's
// place and level, and an empty rule skips the check of its text, as for the verdict map, where
// only the code and the chain are compared.
struct NftCase {
    const char* what;
    std::string listing;
    std::vector<std::string> codes;
    std::string chain;  // of the first finding, when it names one
    // The rule as the finding words it, in a short form of nft syntax: a counter stays as
    // "counter", a rate limit becomes just "limit", and the type of a reject is left out.
    std::string rule;
};

// The judged packet is a new UDP datagram from the local subnet, so rules for established
// connections or for lo do not let it in. Three outcomes are told apart: it surely passes, it is
// surely dropped, or it depends on a condition that cannot be decided.
TEST(DoctorFirewallTest, NftListingsToFindings) {
    const std::vector<NftCase> cases = {
        {"no chains", Listing(""), {"firewall-open"}, "", ""},
        {"a drop of the port",
         Listing(Input("accept") + "," +
                 Rule("input", Match(kUdpDport, "51000") + R"(,{"counter":null},{"drop":null})")),
         {"firewall-rule-drops"},
         "input",
         "udp dport 51000 counter drop"},
        {"a drop of TCP on the same number",
         Listing(Input("accept") + "," + Rule("input", Match(kTcpDport, "51000") + R"(,{"drop":null})")),
         {"firewall-open"},
         "",
         ""},
        {"a drop of another UDP port",
         Listing(Input("accept") + "," + Rule("input", Match(kUdpDport, "22") + R"(,{"drop":null})")),
         {"firewall-open"},
         "",
         ""},
        {"a drop of all but the port",
         Listing(Input("accept") + "," + Rule("input", Match(kUdpDport, "51000", "!=") + R"(,{"drop":null})")),
         {"firewall-open"},
         "",
         ""},
        {"a reject of a set holding the port",
         Listing(Input("accept") + "," +
                 Rule("input", Match(kUdpDport, R"({"set":[22,51000]})") +
                                   R"(,{"reject":{"type":"icmpx","expr":"port-unreachable"}})")),
         {"firewall-rule-drops"},
         "input",
         "udp dport { 22, 51000 } reject"},
        {"a drop of a range around the port",
         Listing(Input("accept") + "," +
                 Rule("input", Match(kUdpDport, R"({"range":[50000,52000]})") + R"(,{"drop":null})")),
         {"firewall-rule-drops"},
         "input",
         "udp dport 50000-52000 drop"},
        {"a drop of a named set",
         R"({"nftables":[{"table":{"family":"inet","name":"t"}},{"set":{"family":"inet","table":"t","name":"closed","type":"inet_service","elem":[137,51000]}},)" +
             Input("accept") + "," + Rule("input", Match(kUdpDport, R"("@closed")") + R"(,{"drop":null})") + "]}",
         {"firewall-rule-drops"},
         "input",
         "udp dport @closed drop"},
        {"a verdict map",
         Listing(Input("accept") + "," +
                 Rule("input", R"({"vmap":{"key":)" + kUdpDport +
                                   R"(,"data":{"set":[[22,{"accept":null}],[51000,{"drop":null}]]}}})")),
         {"firewall-rule-drops"},
         "input",
         ""},
        {"a drop policy and nothing for the port",
         Listing(Input("drop") + "," + Rule("input", Match(kTcpDport, "22") + R"(,{"accept":null})")),
         {"firewall-policy-drops"},
         "input",
         ""},
        {"a drop policy with the port accepted",
         Listing(Input("drop") + "," + Rule("input", Match(kUdpDport, "51000") + R"(,{"accept":null})")),
         {"firewall-open"},
         "",
         ""},
        {"established and loopback only: a broadcast is neither",
         Listing(Input("drop") + "," +
                 Rule("input", Match(kCtState, R"(["established","related"])", "in") + R"(,{"accept":null})") + "," +
                 Rule("input", Match(kIifname, R"("lo")") + R"(,{"accept":null})", 8)),
         {"firewall-policy-drops"},
         "input",
         ""},
        {"accepting the own interface",
         Listing(Input("drop") + "," + Rule("input", Match(kIifname, R"("eth*")") + R"(,{"accept":null})")),
         {"firewall-open"},
         "",
         ""},
        {"accepting a subnet that holds the own one",
         Listing(Input("drop") + "," +
                 Rule("input", Match(kSaddr, R"({"prefix":{"addr":"10.0.0.0","len":8}})") + R"(,{"accept":null})")),
         {"firewall-open"},
         "",
         ""},
        {"accepting another subnet",
         Listing(
             Input("drop") + "," +
             Rule("input", Match(kSaddr, R"({"prefix":{"addr":"192.168.0.0","len":16}})") + R"(,{"accept":null})")),
         {"firewall-policy-drops"},
         "input",
         ""},
        {"an unknown accept before the drop policy",
         Listing(Input("drop") + "," + Rule("input", Match(kMark, "1") + R"(,{"accept":null})")),
         {"firewall-policy-may-drop"},
         "input",
         ""},
        {"an unknown accept before a drop of the port",
         Listing(Input("accept") + "," + Rule("input", Match(kMark, "1") + R"(,{"accept":null})") + "," +
                 Rule("input", Match(kUdpDport, "51000") + R"(,{"drop":null})", 8)),
         {"firewall-rule-may-drop"},
         "input",
         "udp dport 51000 drop"},
        {"a rate limit on the drop",
         Listing(Input("accept") + "," +
                 Rule("input", Match(kUdpDport, "51000") + R"(,{"limit":{"rate":10,"per":"second"}},{"drop":null})")),
         {"firewall-rule-may-drop"},
         "input",
         "udp dport 51000 limit drop"},
        {"a drop in a chain jumped to",
         Listing(Input("accept") + "," + Chain("peers") + "," + Rule("input", R"({"jump":{"target":"peers"}})") +
                 "," + Rule("peers", Match(kUdpDport, "51000") + R"(,{"drop":null})", 9)),
         {"firewall-rule-drops"},
         "peers",
         "udp dport 51000 drop"},
        {"an accept in a chain jumped to before the drop policy",
         Listing(Input("drop") + "," + Chain("peers") + "," + Rule("input", R"({"jump":{"target":"peers"}})") + "," +
                 Rule("peers", Match(kUdpDport, "51000") + R"(,{"accept":null})", 9)),
         {"firewall-open"},
         "",
         ""},
        {"chains that jump to each other",
         Listing(Input("accept") + "," + Chain("a") + "," + Rule("input", R"({"jump":{"target":"a"}})") + "," +
                 Rule("a", R"({"jump":{"target":"a"}})", 9)),
         {"firewall-open"},
         "",
         ""},
        {"a zone that does not allow the port, then a catch-all reject",
         Listing(Input("accept") + "," + Chain("zones") + "," + Chain("public") + "," +
                 Rule("input", Match(kCtState, R"(["established","related"])", "in") + R"(,{"accept":null})", 1) +
                 "," +
                 Rule("input", Match(R"({"ct":{"key":"status"}})", R"("dnat")", "in") + R"(,{"accept":null})", 2) +
                 "," + Rule("input", R"({"jump":{"target":"zones"}})", 3) + "," +
                 Rule("input", R"({"reject":{"type":"icmpx","expr":"admin-prohibited"}})", 4) + "," +
                 Rule("zones", R"({"goto":{"target":"public"}})", 5) + "," +
                 Rule("public", Match(kTcpDport, "22") + R"(,{"accept":null})", 6)),
         {"firewall-rule-drops"},
         "input",
         "reject"},
        {"a zone that allows the port",
         Listing(Input("accept") + "," + Chain("zones") + "," + Chain("public") + "," +
                 Rule("input", R"({"jump":{"target":"zones"}})", 3) + "," + Rule("input", R"({"reject":null})", 4) +
                 "," + Rule("zones", R"({"goto":{"target":"public"}})", 5) + "," +
                 Rule("public", Match(kUdpDport, "51000") + R"(,{"accept":null})", 6)),
         {"firewall-open"},
         "",
         ""},
        {"an unknown accept before a catch-all drop",
         Listing(Input("accept") + "," + Rule("input", Match(kMark, "1") + R"(,{"accept":null})") + "," +
                 Rule("input", R"({"drop":null})", 8)),
         {"firewall-rule-may-drop"},
         "input",
         "drop"},
        {"an output chain is not on the way in",
         Listing(Chain("out", R"(,"type":"filter","hook":"output","prio":0,"policy":"drop")") + "," +
                 Rule("out", Match(kUdpDport, "51000") + R"(,{"drop":null})")),
         {"firewall-open"},
         "",
         ""},
    };
    for (const NftCase& c : cases) {
        FwRuleset rules;
        std::string error;
        // A fatal check, since a listing that did not parse leaves no ruleset worth judging. It
        // ends the whole test, so the cases after it do not run.
        ASSERT_TRUE(ParseNftJson(c.listing, kPacket, rules, error)) << c.what << ": " << error;
        const std::vector<Finding> found = FirewallFindings(rules, FirewallManagers{}, 51000);
        // Not fatal, so the remaining cases still run after a mismatch. That is why the blocks
        // below ask again whether found is empty before they read found[0].
        EXPECT_EQ(Codes(found), c.codes) << c.what;
        if (!c.chain.empty() && !found.empty()) {
            EXPECT_EQ(Value(found[0], "chain"), c.chain) << c.what;
            // The table is named by family and name together, because nftables allows the same
            // table name in several families. Each listing that expects a chain here uses "inet
            // t".
            EXPECT_EQ(Value(found[0], "table"), "inet t") << c.what;
            // This holds for the "may" codes too: a drop that only might happen is still reported
            // as a problem.
            EXPECT_EQ(found[0].level, Level::Problem) << c.what;
            EXPECT_NE(found[0].en.find("inet t"), std::string::npos) << c.what << ": " << found[0].en;
        }
        if (!c.rule.empty() && !found.empty()) {
            EXPECT_EQ(Value(found[0], "rule"), c.rule) << c.what;
        }
    }
}

TEST(DoctorFirewallTest, BrokenListingsAreRefused) {
    FwRuleset rules;
    std::string error;
    // The texts fail at different depths: empty or cut off, not JSON at all, and well-formed JSON
    // of the wrong shape. "[]" has no object at the top and {"nftables":3} has a number where the
    // list belongs, so a syntax check alone would let both through.
    for (const char* text : {"", "{", "[]", R"({"nftables":3})", "not json"}) {
        EXPECT_FALSE(ParseNftJson(text, kPacket, rules, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// The same blocked port needs a different command depending on which tool manages the firewall.
// The listing stays the same in all cases; only the manager flags and the port change.
TEST(DoctorFirewallTest, TheFixNamesTheFrontEndInUse) {
    FwRuleset rules;
    std::string error;
    ASSERT_TRUE(ParseNftJson(Listing(Input("drop")), kPacket, rules, error));
    struct Case {
        FirewallManagers managers;
        uint16_t port;
        std::string command;
    };
    // The flags are filled by position, so the order of the members of FirewallManagers matters
    // here. With none set the advice is a plain nft rule for the very table and chain that drop
    // the packet. The third flag adds the alternative by name, but only for 51000: with port 52000
    // the same flags give the port command alone.
    const std::vector<Case> cases = {
        {{}, 51000, "sudo nft insert rule inet t input udp dport 51000 accept"},
        {{true, true, false, false, false}, 51000, "sudo ufw allow 51000/udp"},
        {{true, true, true, false, false}, 51000, "sudo ufw allow 51000/udp  (or: sudo ufw allow \"Tellwater 2\")"},
        {{true, true, true, false, false}, 52000, "sudo ufw allow 52000/udp"},
        {{true, false, false, true, false},
         51000,
         "sudo firewall-cmd --add-port=51000/udp --permanent && sudo firewall-cmd --reload"},
    };
    for (const Case& c : cases) {
        FwRuleset ported;
        // Parsed anew for each case, because the packet's port goes into the parsing and one case
        // uses 52000.
        ASSERT_TRUE(
            ParseNftJson(Listing(Input("drop")), PacketContext{c.port, "eth0", kOwn, 0xFFFFFF00}, ported, error));
        const std::vector<Finding> found = FirewallFindings(ported, c.managers, c.port);
        // Fatal, because the lines below read found[0] unguarded. It also makes sure that a policy
        // drop gives one finding and not one for each possible remedy.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(Value(found[0], "command"), c.command);
        // The command is wanted in the English and the Japanese advice, not only as a detail, so a
        // reader of either language can copy it.
        EXPECT_NE(found[0].fixEn.find(c.command), std::string::npos);
        EXPECT_NE(found[0].fixJa.find(c.command), std::string::npos);
    }
}

// Like NftCase but without a rule text; an empty chain again skips the checks of the finding's
// place.
struct SaveCase {
    const char* what;
    std::string save;
    std::vector<std::string> codes;
    std::string chain;
};

TEST(DoctorFirewallTest, IptablesSaveToFindings) {
    // Opens the filter table, which each case continues with its chains and closes with COMMIT.
    // The nat case leaves this head out and brings its own table line.
    const std::string head = "# Generated by iptables-save\n*filter\n";
    // The same questions as for nftables in the other syntax: a port list after --dports, a range
    // with a colon (50000:52000 holds 51000), and "!" before the option it negates. A user chain
    // has "-" in place of a policy. An option that is not understood makes the DROP uncertain; the
    // rule is neither ignored nor taken as certain.
    const std::vector<SaveCase> cases = {
        {"a drop of the port",
         head + ":INPUT ACCEPT [0:0]\n-A INPUT -p udp -m udp --dport 51000 -j DROP\nCOMMIT\n",
         {"firewall-rule-drops"},
         "INPUT"},
        {"a reject of a port list",
         head + ":INPUT ACCEPT [0:0]\n-A INPUT -p udp -m multiport --dports 137,51000 -j REJECT --reject-with "
                "icmp-port-unreachable\nCOMMIT\n",
         {"firewall-rule-drops"},
         "INPUT"},
        {"a drop of TCP",
         head + ":INPUT ACCEPT [0:0]\n-A INPUT -p tcp -m tcp --dport 51000 -j DROP\nCOMMIT\n",
         {"firewall-open"},
         ""},
        {"a negated port",
         head + ":INPUT ACCEPT [0:0]\n-A INPUT -p udp ! --dport 51000 -j DROP\nCOMMIT\n",
         {"firewall-open"},
         ""},
        {"policy drop, established only",
         head + ":INPUT DROP [0:0]\n-A INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT\n-A INPUT -i lo -j "
                "ACCEPT\nCOMMIT\n",
         {"firewall-policy-drops"},
         "INPUT"},
        {"policy drop, the port accepted in a user chain",
         head + ":INPUT DROP [0:0]\n:user-input - [0:0]\n-A INPUT -j user-input\n-A user-input -p udp -m udp --dport "
                "51000 -j ACCEPT\nCOMMIT\n",
         {"firewall-open"},
         ""},
        {"policy drop, the port range accepted",
         head + ":INPUT DROP [0:0]\n-A INPUT -p udp --dport 50000:52000 -j ACCEPT\nCOMMIT\n",
         {"firewall-open"},
         ""},
        {"an option not understood",
         head + ":INPUT ACCEPT [0:0]\n-A INPUT -p udp --dport 51000 -m recent --rcheck -j DROP\nCOMMIT\n",
         {"firewall-rule-may-drop"},
         "INPUT"},
        {"the nat table does not filter",
         "*nat\n:PREROUTING ACCEPT [0:0]\n-A PREROUTING -p udp --dport 51000 -j DROP\nCOMMIT\n",
         {"firewall-open"},
         ""},
    };
    for (const SaveCase& c : cases) {
        // Unlike ParseNftJson, this parser returns the ruleset directly and reports no error, so
        // there is nothing to assert before judging.
        const std::vector<Finding> found =
            FirewallFindings(ParseIptablesSave(c.save, kPacket), FirewallManagers{}, 51000);
        EXPECT_EQ(Codes(found), c.codes) << c.what;
        if (!c.chain.empty() && !found.empty()) {
            EXPECT_EQ(Value(found[0], "chain"), c.chain) << c.what;
            // iptables-save output carries no address family, so the table is the bare name here,
            // not a pair like "inet t".
            EXPECT_EQ(Value(found[0], "table"), "filter") << c.what;
            // With no manager flagged, the advice has to fit the source of the rules: iptables for
            // this input, where the nftables test gets an nft command.
            EXPECT_NE(Value(found[0], "command").find("iptables"), std::string::npos) << c.what;
        }
    }
}

TEST(DoctorProcTest, UdpTableRowsOfThePort) {
    // Ports are plain hex: C738 is 51000 and 0035 is 53. IPv4 addresses are hex of the
    // little-endian word, so the bytes read backwards: 0100630A is 0A 63 00 01, or 10.99.0.1. Row
    // 104 has no fields to read, and row 105 has the right port but "x" where the uid belongs.
    const std::string udp =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref "
        "pointer drops\n"
        "  101: 00000000:C738 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 4242 2 "
        "0000000000000000 0\n"
        "  102: 0100007F:C738 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 4343 2 "
        "0000000000000000 0\n"
        "  103: 0100630A:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 4444 2 "
        "0000000000000000 0\n"
        "  104: garbage\n"
        "  105: 0100630A:C738 00000000:0000 07 00000000:00000000 00:00000000 00000000   x        0 4545 2 "
        "0000000000000000 0\n";
    // Two of the five rows remain: 101 and 102. Row 103 has another port, and the two malformed
    // rows are dropped without spoiling the rows around them.
    const std::vector<UdpSocket> found = ParseUdpTable(udp, 51000, false);
    ASSERT_EQ(found.size(), 2u);
    // The all-zero address is a socket bound to every local address; it is kept and shown as
    // 0.0.0.0.
    EXPECT_EQ(found[0].localAddress, "0.0.0.0");
    EXPECT_EQ(found[0].uid, 1000u);
    EXPECT_EQ(found[0].inode, 4242ul);
    EXPECT_EQ(found[1].localAddress, "127.0.0.1");
    EXPECT_EQ(found[1].uid, 0u);
    // The size is tested first, so && keeps [0] from being read on an empty result.
    EXPECT_TRUE(ParseUdpTable(udp, 53, false).size() == 1 &&
                ParseUdpTable(udp, 53, false)[0].localAddress == "10.99.0.1");
    EXPECT_TRUE(ParseUdpTable("", 51000, false).empty());

    // An IPv6 address is 32 hex digits instead of 8, while the port and the later columns have the
    // same layout. The flag passed with the text tells the parser which table it is reading.
    const std::string udp6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
        "tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
        "  7: 00000000000000000000000000000000:C738 00000000000000000000000000000000:0000 07 00000000:00000000 "
        "00:00000000 00000000   105        0 777 2 0000000000000000 0\n";
    const std::vector<UdpSocket> six = ParseUdpTable(udp6, 51000, true);
    ASSERT_EQ(six.size(), 1u);
    EXPECT_TRUE(six[0].ipv6);
    EXPECT_EQ(six[0].uid, 105u);
}

// source is the address the answer really came from, as a number like kOwn. Left at 0 it raises no
// address mismatch, so only a case that sets it tests for one.
Answer Peer(const char* handle, const char* machine, const char* address, uint32_t source = 0) {
    Answer a{handle, machine, "Tellwater2", address, source, true, false};
    return a;
}

// A pid of 0 with an empty program stands for a socket whose process could not be read. The
// command then stays empty too, and only the uid and the user name tell who holds the port.
PortHolder Holder(uid_t uid, pid_t pid, const char* program) {
    PortHolder h;
    h.socket.uid = uid;
    h.socket.port = 51000;
    h.user = uid == 0 ? "root" : "user" + std::to_string(uid);
    h.pid = pid;
    h.program = program;
    h.command = pid ? std::string("/usr/bin/") + program : "";
    return h;
}

struct HazardCase {
    const char* what;
    std::vector<Answer> answers;
    std::vector<PortHolder> holders;
    std::vector<std::string> codes;
};

TEST(DoctorHazardTest, Table) {
    // The last value is the desk user's uid, 1000. Holders with this uid are the user's own
    // copies; 1001 and 0 belong to somebody else.
    const OwnSide own{"desk", "TellwaterPeer", "desk", kOwn, 0xFFFFFF00, 1000};
    const std::vector<HazardCase> cases = {
        {"three distinct peers",
         {Peer("a", "pc-a", "10.99.0.2"), Peer("b", "pc-b", "10.99.0.3"), Peer("c", "pc-c", "10.99.0.4")},
         {},
         {}},
        {"one name from two addresses",
         {Peer("a", "pc-a", "10.99.0.2"), Peer("a2", "pc-a", "10.99.0.3")},
         {},
         {"same-machine-name"}},
        {"one name of two kinds is two peers",
         {Peer("a", "pc-a", "10.99.0.2"), Answer{"a", "pc-a", "TellwaterPeer", "10.99.0.3", 0, true, false}},
         {},
         {}},
        {"two copies on one address",
         {Peer("a", "pc-a", "10.99.0.2"), Peer("b", "pc-a", "10.99.0.2")},
         {},
         {"same-machine-twice"}},
        {"a peer beyond the subnet", {Peer("far", "pc-far", "10.99.1.4")}, {}, {"other-subnet"}},
        {"a peer that names another address than it sends from",
         {Peer("a", "pc-a", "10.99.0.2", 0x0A630009)},
         {},
         {"address-mismatch"}},
        {"another user's copy", {}, {Holder(1001, 321, "tellwater2")}, {"other-user-copy"}},
        {"another user's process that cannot be read", {}, {Holder(0, 0, "")}, {"other-user-copy"}},
        {"another user's other program is the port check's", {}, {Holder(1001, 55, "dnsmasq")}, {}},
        {"the user's own copy", {}, {Holder(1000, 77, "tellwater2")}, {}},
    };
    for (const HazardCase& c : cases) EXPECT_EQ(Codes(HazardFindings(c.answers, own, c.holders)), c.codes) << c.what;

    // Run by root without sudo there is no desk user: one user's copy is the machine's own,
    // the copies of two users are a hazard each.
    OwnSide root = own;
    root.uid = 0;
    root.uidKnown = false;
    EXPECT_TRUE(HazardFindings({}, root, {Holder(1001, 321, "tellwater2")}).empty());
    // Both holders are reported, one finding each, because with no known desk user neither copy
    // can be taken as the machine's own.
    EXPECT_EQ(Codes(HazardFindings({}, root, {Holder(1001, 321, "tellwater2"), Holder(1002, 322, "tellwater2")})),
              (std::vector<std::string>{"other-user-copy", "other-user-copy"}));
}

// The table test compares codes only; this one checks that the texts carry what a reader needs to
// act on: the setting, the address, the process and the user.
TEST(DoctorHazardTest, FindingsNameWhatToDo) {
    const OwnSide own{"desk", "TellwaterPeer", "desk", kOwn, 0xFFFFFF00, 1000};
    const std::vector<Finding> far = HazardFindings({Peer("far", "pc-far", "10.99.1.4")}, own, {});
    ASSERT_EQ(far.size(), 1u);
    EXPECT_NE(far[0].fixJa.find("直接メッセージを送るIPアドレス"), std::string::npos);
    EXPECT_NE(far[0].fixEn.find("NetworkBroadcast"), std::string::npos);
    EXPECT_NE(far[0].fixEn.find("10.99.0.1"), std::string::npos);  // the address to add on the other side
    const std::vector<Finding> copy = HazardFindings({}, own, {Holder(1001, 321, "tellwater2")});
    ASSERT_EQ(copy.size(), 1u);
    // The number and the user name come from the holder passed in, where Holder builds "user1001"
    // from the uid.
    EXPECT_NE(copy[0].en.find("PID 321"), std::string::npos);
    EXPECT_NE(copy[0].en.find("user1001"), std::string::npos);
    const std::vector<Finding> hidden = HazardFindings({}, own, {Holder(0, 0, "")});
    ASSERT_EQ(hidden.size(), 1u);
    // Without a pid there is no process to name, so the text must say why, and the fix is to run
    // the doctor again with sudo.
    EXPECT_NE(hidden[0].en.find("cannot be read without privileges"), std::string::npos);
    EXPECT_NE(hidden[0].fixEn.find("sudo tellwater-peer doctor"), std::string::npos);
}

TEST(DoctorFindingTest, NamesAreEscapedAndBounded) {
    struct Case {
        std::string in, out;
    };
    const std::string longAscii(100, 'x');
    // 30 characters make 90 bytes, more than the limit, so the cut falls among multi-byte
    // characters.
    std::string kana;
    for (int i = 0; i < 30; ++i) kana += "あ";  // 3 bytes each
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("bell\x07"), "bell\\u0007"},
        {"quote\"back\\", "quote\\\"back\\\\"},
        {longAscii, std::string(kShownNameBytes, 'x') + "…"},
        {kana, kana.substr(0, 63) + "…"},                             // 21 whole characters
        {std::string(62, 'x') + "\x01", std::string(62, 'x') + "…"},  // no half escape
        {std::string(63, 'x') + "\n", std::string(63, 'x') + "…"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownName(c.in), c.out) << c.in;
}

TEST(DoctorFindingTest, JsonAndTextCarryBothLanguages) {
    Finding f;
    f.check = "hazard";
    f.code = "x";
    f.level = Level::Problem;
    f.ja = "日本語";
    f.en = "English";
    f.fixJa = "対処";
    f.fixEn = "fix";
    // The value holds a backslash and the letter n, as an escaped name would, not a line break.
    f.Detail("MachineName", "pc\\n");
    // The details follow the fixed keys in the same object, not in a nested one. The backslash in
    // the value is escaped once more, so a JSON reader gets back exactly the text that was stored.
    EXPECT_EQ(FindingJson(f), R"({"check":"hazard","code":"x","level":"problem","ja":"日本語","en":"English",)"
                              R"("fix_ja":"対処","fix_en":"fix","MachineName":"pc\\n"})");
    const std::string text = FindingText(f);
    // Four line breaks, as many as the texts set above (finding and fix in two languages). A raw
    // line break from a name would raise the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_NE(text.find("[問題 PROBLEM] hazard: 日本語"), std::string::npos);
    EXPECT_TRUE(AnyProblem({f}));
    // A check that could not be made is not a problem: the same finding no longer counts once its
    // level changes.
    f.level = Level::Unchecked;
    EXPECT_FALSE(AnyProblem({f}));
}

}  // namespace
}  // namespace tw::peer::doctor
