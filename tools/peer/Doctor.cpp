#include "tools/peer/Doctor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "core/Cp932.h"
#include "core/LocalIdentity.h"
#include "tools/peer/BoundedRun.h"
#include "tools/peer/DoctorFinding.h"
#include "tools/peer/DoctorFirewall.h"
#include "tools/peer/DoctorHazards.h"
#include "tools/peer/DoctorProc.h"
#include "tools/peer/PeerSession.h"

namespace tw::peer {

namespace {

using namespace doctor;

constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFFu;
constexpr size_t kMaxFirewallListing = 32 * 1024 * 1024;
constexpr auto kFirewallTimeout = std::chrono::seconds(5);
constexpr size_t kShownErrorBytes = 200;
constexpr double kOwnBroadcastWait = 1;

class Report {
public:
    explicit Report(bool json) : json_(json) {}
    void Add(Finding f) {
        const std::string text = json_ ? FindingJson(f) + "\n" : FindingText(f);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        findings_.push_back(std::move(f));
    }
    const std::vector<Finding>& Findings() const { return findings_; }

private:
    bool json_;
    std::vector<Finding> findings_;
};

Finding Make(const char* check, const char* code, Level level, std::string ja, std::string en, std::string fixJa = "",
             std::string fixEn = "") {
    Finding f;
    f.check = check;
    f.code = code;
    f.level = level;
    f.ja = std::move(ja);
    f.en = std::move(en);
    f.fixJa = std::move(fixJa);
    f.fixEn = std::move(fixEn);
    return f;
}

std::string InterfaceName(unsigned index) {
    char name[IF_NAMESIZE] = {};
    return index != 0 && if_indextoname(index, name) ? ShownName(name) : "#" + std::to_string(index);
}

bool FileExists(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// What the identity check learned, for the checks after it.
struct Identity {
    std::string machine;  // CP932, as announced
    std::string address;
    uint32_t ipv4 = 0, netmask = 0;
    std::string interfaceName;
    std::vector<uint32_t> broadcastAddresses;  // of every interface, to tell broadcasts apart
};

Identity CheckIdentity(Report& report) {
    Identity id;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    id.machine = identity::MachineName();
    const std::string shown = ShownName(cp932::ToUtf8(id.machine));
    if (id.machine.empty()) {
        report.Add(Make("identity", "no-machine-name", Level::Problem, "マシン名（ホスト名）がありません。",
                        "The machine has no name (host name).", "ホスト名を設定してください。",
                        "Give the machine a host name."));
    } else {
        Finding f = Make("identity", "machine-name", Level::Ok, "マシン名: " + shown, "Machine name: " + shown);
        if (std::strlen(host) > identity::kMachineNameBytes) {
            f.ja += "（ホスト名 " + ShownName(host) + " の先頭 15 バイト）";
            f.en += " (the first 15 bytes of the host name " + ShownName(host) + ")";
        }
        report.Add(f.Detail("MachineName", shown));
    }

    const std::vector<identity::InterfaceAddress> interfaces = identity::SystemInterfaces();
    const std::vector<std::string> routes = identity::SystemDefaultRouteInterfaces();
    const identity::AddressChoice choice = identity::LocalAddressChoice();
    for (const auto& i : interfaces)
        if (i.broadcastIPv4) id.broadcastAddresses.push_back(i.broadcastIPv4);
    id.address = choice.address;
    in_addr parsed{};
    if (!choice.address.empty() && inet_pton(AF_INET, choice.address.c_str(), &parsed) == 1)
        id.ipv4 = ntohl(parsed.s_addr);
    const identity::InterfaceAddress* own = nullptr;
    for (const auto& i : interfaces)
        if (i.ipv4 == id.ipv4 && id.ipv4 != 0 && !own) own = &i;
    if (own) id.interfaceName = own->name, id.netmask = own->netmaskIPv4;

    using R = identity::AddressReason;
    if (choice.address.empty()) {
        report.Add(Make("identity", "no-address", Level::Problem,
                        "このマシンには IPv4 アドレスがありません。プログラムはネットワークを開けません。",
                        "This machine has no IPv4 address; the program cannot open the network.",
                        "ネットワークに接続してください。", "Connect the machine to the network."));
        return id;
    }
    const std::string name = ShownName(id.interfaceName);
    const std::string broadcast = own && own->broadcastIPv4 ? Dotted(own->broadcastIPv4) : "";
    std::string whyJa, whyEn;
    Level level = Level::Ok;
    switch (choice.reason) {
        case R::DefaultRouteInterface:
            whyJa = "既定の経路（default route）を持つインターフェースだから";
            whyEn = "it carries the default route";
            break;
        case R::FirstBroadcastInterface:
            whyJa = "既定の経路を持つものがなく、ブロードキャストできる最初のインターフェースだから";
            whyEn = "no interface that can broadcast carries a default route, and it is the first that can";
            break;
        case R::ResolvedHostName:
            whyJa = "ブロードキャストできるインターフェースがなく、ホスト名から引いたアドレスだから";
            whyEn = "no interface can broadcast, so the address comes from the host name";
            level = Level::Problem;
            break;
        case R::OtherInterface:
            whyJa = "ブロードキャストできるインターフェースがないから";
            whyEn = "no interface can broadcast";
            level = Level::Problem;
            break;
        case R::LoopbackResolution:
        case R::None:
            whyJa = "ループバックしか残っていないから";
            whyEn = "only loopback is left";
            level = Level::Problem;
            break;
    }
    Finding address = Make(
        "identity", "address", level,
        "自分のアドレス: " + choice.address + (name.empty() ? "" : "（インターフェース " + name + "）") +
            (broadcast.empty() ? "、ブロードキャストアドレスの設定なし" : "、ブロードキャストアドレス " + broadcast) +
            "。選んだ理由: " + whyJa + "。",
        "Own address: " + choice.address + (name.empty() ? "" : " on interface " + name) +
            (broadcast.empty() ? ", no broadcast address set" : ", broadcast address " + broadcast) +
            "; chosen because " + whyEn + ".");
    if (level == Level::Problem) {
        address.fixJa = "LAN のインターフェースを有効にしてください。";
        address.fixEn = "Bring up the LAN interface.";
    }
    report.Add(address.Detail("IPAddress", choice.address).Detail("interface", name).Detail("broadcast", broadcast));

    std::string candidates;
    size_t count = 0;
    for (const auto& i : interfaces)
        if (i.up && !i.loopback && i.broadcast && (i.ipv4 >> 24) != 127) {
            candidates += (candidates.empty() ? "" : ", ") + ShownName(i.name) + " " + Dotted(i.ipv4);
            ++count;
        }
    if (count > 1)
        report.Add(Make("identity", "several-interfaces", Level::Info,
                        "候補のインターフェースが複数あります（" + candidates + "）。使うのは " + name + " です（" +
                            whyJa + "）。ほかのインターフェースの側にいる相手は見えません。",
                        "There is more than one candidate interface (" + candidates + "); " + name + " is used (" +
                            whyEn + "). Peers beyond the other interfaces are not seen.",
                        "相手が別のインターフェースの側にいるなら、そちらに既定の経路を持たせるか、ほかの接続（VPN "
                        "など）を切ってください。",
                        "If your colleagues are beyond another interface, let that one carry the default route, or "
                        "disconnect the others (a VPN, for one).")
                       .Detail("candidates", candidates));

    std::string routeNames;
    for (const std::string& r : routes) routeNames += (routeNames.empty() ? "" : ", ") + ShownName(r);
    report.Add(routes.empty() ? Make("identity", "no-default-route", Level::Info,
                                     "既定の経路（ゲートウェイ）がありません。LAN の中だけなら問題ありません。",
                                     "There is no default route (gateway); within the LAN that is no fault.")
                              : Make("identity", "default-route", Level::Ok, "既定の経路: " + routeNames,
                                     "Default route through " + routeNames));

    // The limited broadcast, as the engine sends it.
    const identity::BroadcastRoute route = identity::BroadcastRouteFor(choice.address);
    const identity::RouteChoice table = identity::RouteFor(kLimitedBroadcast);
    if (route.index == 0) {
        report.Add(
            Make("identity", "broadcast-by-table", Level::Problem,
                 "自分のアドレスを持つインターフェースがないため、255.255.255.255 は経路表の決めるとおりに出ます。",
                 "No interface holds the own address, so 255.255.255.255 leaves as the routing table decides.",
                 "LAN のインターフェースにアドレスを付けてください。", "Give the LAN interface an address."));
    } else if (identity::RoutesBroadcastPlainly(route, table)) {
        report.Add(Make("identity", "broadcast-way", Level::Ok,
                        "255.255.255.255 へのブロードキャストは経路表のとおり " + InterfaceName(route.index) +
                            " から " + choice.address + " として出ます。",
                        "The limited broadcast 255.255.255.255 leaves by the routing table, out of " +
                            InterfaceName(route.index) + " from " + choice.address + ".")
                       .Detail("interface", InterfaceName(route.index))
                       .Detail("way", "routing table"));
    } else {
        const std::string tableJa = table.index == 0
                                        ? "経路表には 255.255.255.255 への経路がありません（既定の経路がないため）"
                                        : "経路表は 255.255.255.255 を " + InterfaceName(table.index) + " へ送ります";
        const std::string tableEn =
            table.index == 0 ? "the routing table has no way to 255.255.255.255 (there is no default route)"
                             : "the routing table would send 255.255.255.255 out of " + InterfaceName(table.index);
        const std::string fallback = route.directedIPv4 ? Dotted(route.directedIPv4) : "";
        report.Add(
            Make("identity", "broadcast-way", Level::Ok,
                 tableJa + "。プログラムは送信インターフェース " + InterfaceName(route.index) +
                     " を指定して（IP_PKTINFO）送るので、ブロードキャストはそこから出ます" +
                     (fallback.empty() ? "" : "。システムがそれを拒むときは " + fallback + " へ送ります") + "。",
                 "The program names the interface " + InterfaceName(route.index) +
                     " (IP_PKTINFO), so the broadcast leaves there although " + tableEn +
                     (fallback.empty() ? "" : "; where the system refuses that, it sends to " + fallback) + ".")
                .Detail("interface", InterfaceName(route.index))
                .Detail("way", "IP_PKTINFO"));
    }
    return id;
}

std::string HolderText(const PortHolder& h, bool japanese) {
    if (h.pid == 0)
        return japanese ? "ユーザー " + ShownName(h.user) + " のプロセス（権限がないため PID は読めません）"
                        : "a process of user " + ShownName(h.user) + " (its PID cannot be read without privileges)";
    const std::string what = ShownName(h.program) + (h.command.empty() ? "" : " [" + ShownName(h.command) + "]");
    return japanese ? what + "（PID " + std::to_string(h.pid) + "、ユーザー " + ShownName(h.user) + "）"
                    : what + " (PID " + std::to_string(h.pid) + ", user " + ShownName(h.user) + ")";
}

struct PortState {
    bool usable = false;
    std::vector<PortHolder> holders;
};

PortState CheckPort(Report& report, uint16_t port, uid_t me) {
    PortState state;
    state.holders = FindPortHolders(port);
    const std::string n = std::to_string(port);
    // The engine's own bind: any address, shared with others that share.
    int error = 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
    } else {
        const int on = 1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(port);
        if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            error = errno;
        ::close(fd);
    }
    state.usable = error == 0;
    bool unreadable = false;
    std::string holdersJa, holdersEn;
    for (const PortHolder& h : state.holders) {
        holdersJa += (holdersJa.empty() ? "" : "、") + HolderText(h, true);
        holdersEn += (holdersEn.empty() ? "" : ", ") + HolderText(h, false);
        unreadable = unreadable || h.pid == 0;
    }
    const std::string sudoJa = unreadable ? "（sudo tellwater-peer doctor ですべてのプロセスを特定できます）" : "";
    const std::string sudoEn = unreadable ? " (sudo tellwater-peer doctor names every process)" : "";
    if (error == EADDRINUSE) {
        report.Add(Make("port", "port-in-use", Level::Problem,
                        "UDP " + n + " は共有できない形で使われていて、開けません。使っているもの: " +
                            (holdersJa.empty() ? "不明" : holdersJa) + sudoJa + "。",
                        "UDP " + n + " is held without sharing and cannot be opened. Held by: " +
                            (holdersEn.empty() ? "unknown" : holdersEn) + sudoEn + ".",
                        "そのプログラムを終了するか、すべてのコピーで別のポートを使ってください（設定 → オプション → "
                        "ネットワーク → 使用ポート番号）。",
                        "End that program, or let every copy use another port (Settings → Options → Network → port "
                        "number).")
                       .Detail("holders", holdersEn));
    } else if (error != 0) {
        report.Add(Make("port", "port-unusable", Level::Problem,
                        "UDP " + n + " を開けません: " + std::strerror(error),
                        "UDP " + n + " cannot be opened: " + std::strerror(error),
                        error == EACCES ? "1024 以上のポート番号を使ってください。" : "",
                        error == EACCES ? "Use a port number of 1024 or more." : ""));
    } else if (state.holders.empty()) {
        report.Add(Make("port", "port-free", Level::Ok,
                        "UDP " + n + " は開けます。ほかに使っているプロセスはありません。",
                        "UDP " + n + " can be opened; no other process holds it."));
    }
    if (error == EADDRINUSE) return state;
    for (const PortHolder& h : state.holders) {
        const bool copy = h.pid != 0 && IsTellwater(h.program, h.command);
        if (copy || h.pid == 0) {
            // Whether it is another user's copy the hazards tell.
            const bool own = h.socket.uid == me && copy;
            report.Add(Make("port", own ? "port-shared-own-copy" : "port-shared-copy", Level::Info,
                            "UDP " + n + " を" + (own ? "自分のコピー " : "") + HolderText(h, true) +
                                " も使っています。ブロードキャストは両方に届きます。",
                            (own ? "Your own copy " : "Also ") + HolderText(h, false) + " holds UDP " + n +
                                "; broadcasts reach both.")
                           .Detail("pid", h.pid ? std::to_string(h.pid) : "")
                           .Detail("program", ShownName(h.program))
                           .Detail("user", ShownName(h.user)));
        } else {
            report.Add(
                Make("port", "port-shared-other-program", Level::Problem,
                     "UDP " + n + " を別のプログラム " + HolderText(h, true) +
                         " が使っています。このマシンのアドレスに直接届くパケットはどちらか一方にしか届きません。",
                     "Another program, " + HolderText(h, false) + ", holds UDP " + n +
                         "; a datagram sent to this machine's address reaches only one of them.",
                     "そのプログラムを終了するか、すべてのコピーで別のポートを使ってください。",
                     "End that program, or let every copy use another port.")
                    .Detail("pid", std::to_string(h.pid))
                    .Detail("program", ShownName(h.program))
                    .Detail("user", ShownName(h.user)));
        }
    }
    return state;
}

std::string ShownError(const std::string& text) {
    return ShownName(std::string_view(text).substr(0, text.find('\n')), kShownErrorBytes);
}

void CheckFirewall(Report& report, const Identity& id, uint16_t port) {
    const std::string n = std::to_string(port);
    FirewallManagers managers;
    managers.ufwInstalled = !FindProgram({"/usr/sbin/ufw", "/sbin/ufw"}).empty();
    if (managers.ufwInstalled) {
        // The front-end's own switch; its rules themselves are read with the others below.
        FILE* conf = std::fopen("/etc/ufw/ufw.conf", "re");
        if (conf) {
            char line[256];
            while (std::fgets(line, sizeof line, conf))
                if (std::strncmp(line, "ENABLED=yes", 11) == 0) managers.ufwEnabled = true;
            std::fclose(conf);
        }
        managers.ufwProfile = FileExists("/etc/ufw/applications.d/tellwater2");
    }
    managers.firewalldRunning = ProcessRuns("firewalld");
    managers.firewalldService = FileExists("/usr/lib/firewalld/services/tellwater2.xml") ||
                                FileExists("/etc/firewalld/services/tellwater2.xml");

    const PacketContext packet{port, id.interfaceName, id.ipv4, id.netmask};
    const std::string sudoJa = "権限がないため読めません。sudo tellwater-peer doctor で実行してください。";
    const std::string sudoEn = "cannot be read without privileges; run sudo tellwater-peer doctor.";
    auto unreadable = [&](const char* code, const std::string& what, const RunResult& r) {
        const bool denied = r.err.find("Operation not permitted") != std::string::npos ||
                            r.err.find("Permission denied") != std::string::npos || geteuid() != 0;
        if (denied) {
            report.Add(Make("firewall", code, Level::Unchecked, what + " の規則は" + sudoJa,
                            "The rules of " + what + " " + sudoEn, "sudo tellwater-peer doctor",
                            "sudo tellwater-peer doctor"));
        } else {
            const std::string why = r.timedOut ? "time-out" : r.truncated ? "too much output" : ShownError(r.err);
            report.Add(Make("firewall", code, Level::Unchecked, what + " の規則を読めませんでした: " + why,
                            "The rules of " + what + " could not be read: " + why));
        }
    };

    const std::string nft = FindProgram({"/usr/sbin/nft", "/sbin/nft", "/usr/bin/nft"});
    if (nft.empty()) {
        report.Add(Make("firewall", "no-nft", Level::Info, "nftables（nft）はインストールされていません。",
                        "nftables (nft) is not installed."));
    } else {
        const RunResult r = RunBounded({nft, "-j", "list", "ruleset"}, kMaxFirewallListing, kFirewallTimeout);
        FwRuleset ruleset;
        std::string error;
        if (!r.started || r.status != 0 || r.timedOut || r.truncated) {
            unreadable("nft-unreadable", "nftables", r);
        } else if (r.out.find_first_not_of(" \n") == std::string::npos) {
            report.Add(Make("firewall", "firewall-open", Level::Ok, "nftables の規則はありません。",
                            "nftables has no rules.")
                           .Detail("source", "nftables"));
        } else if (!ParseNftJson(r.out, packet, ruleset, error)) {
            report.Add(Make("firewall", "nft-unreadable", Level::Unchecked,
                            "nftables の一覧を読めませんでした: " + ShownError(error),
                            "The nftables listing could not be read: " + ShownError(error)));
        } else {
            for (Finding& f : FirewallFindings(ruleset, managers, port)) report.Add(std::move(f));
        }
    }
    // iptables on its own tables (legacy): nft does not see them. Without nft, iptables-save
    // is the only way to look.
    std::string save = FindProgram({"/usr/sbin/iptables-legacy-save", "/sbin/iptables-legacy-save"});
    if (save.empty() && nft.empty()) save = FindProgram({"/usr/sbin/iptables-save", "/sbin/iptables-save"});
    if (!save.empty()) {
        const RunResult r = RunBounded({save}, kMaxFirewallListing, kFirewallTimeout);
        if (!r.started || r.status != 0 || r.timedOut || r.truncated) {
            unreadable("iptables-unreadable", "iptables", r);
        } else if (r.out.find("\n*") != std::string::npos || r.out.rfind("*", 0) == 0) {
            for (Finding& f : FirewallFindings(ParseIptablesSave(r.out, packet), managers, port))
                report.Add(std::move(f));
        }
    }
    const std::string command = OpenPortCommand(managers, port, nullptr, nullptr);
    if (managers.ufwInstalled)
        report.Add(Make("firewall", managers.ufwEnabled ? "ufw-enabled" : "ufw-disabled", Level::Info,
                        std::string("ufw は") + (managers.ufwEnabled ? "有効です。" : "無効です。") +
                            (managers.ufwEnabled ? "ポートを開くコマンド: " + command : ""),
                        std::string("ufw is ") + (managers.ufwEnabled ? "enabled." : "disabled.") +
                            (managers.ufwEnabled ? " The command that opens the port: " + command : ""))
                       .Detail("command", managers.ufwEnabled ? command : ""));
    if (managers.firewalldRunning)
        report.Add(Make("firewall", "firewalld-running", Level::Info,
                        "firewalld が動いています。ポートを開くコマンド: " + command,
                        "firewalld is running. The command that opens the port: " + command)
                       .Detail("command", command));
}

// What one login round heard.
struct Heard {
    std::vector<Answer> answers;
    bool ownBack = false;
    uint32_t ownDestination = 0;
    unsigned ownInterface = 0;
};

void CheckSegment(Report& report, const Options& options, const Identity& id, Heard& heard) {
    const double seconds = options.forSeconds.value_or(kDoctorSeconds);
    PeerSession session(options);
    QtEngineHost::ReceivedVia current;
    // Per sender: whether its datagrams came by broadcast, and whether to the own address.
    std::map<uint32_t, std::pair<bool, bool>> ways;
    auto isBroadcast = [&](uint32_t d) {
        if (d == kLimitedBroadcast) return true;
        for (uint32_t b : id.broadcastAddresses)
            if (b == d) return true;
        return false;
    };
    session.Host().SetReceiveObserver([&](const QtEngineHost::ReceivedVia& via) {
        current = via;
        auto& way = ways[via.sourceIPv4];
        if (isBroadcast(via.destinationIPv4))
            way.first = true;
        else if (via.destinationIPv4 != 0)
            way.second = true;
    });
    std::string error;
    if (!session.Start(error)) {
        report.Add(Make("segment", "login-failed", Level::Problem, "ログインできませんでした: " + error,
                        "Could not log in: " + error));
        return;
    }
    PeerEngine& e = session.Engine();
    const std::string ownHandle = e.HandleName(), ownKind = e.Discrimination(), ownAddress = e.IPAddress();
    std::set<std::tuple<std::string, std::string, std::string, std::string>> seen;
    std::vector<uint32_t> sources;
    auto heardFrom = [&](const std::string& handle, const std::string& machine, const std::string& address,
                         const std::string& kind) {
        if (machine == id.machine && kind == ownKind && handle == ownHandle && address == ownAddress) {
            if (!heard.ownBack) {
                heard.ownBack = true;
                heard.ownDestination = current.destinationIPv4;
                heard.ownInterface = current.interfaceIndex;
            }
            return;
        }
        if (!seen.insert({handle, machine, address, kind}).second) return;
        heard.answers.push_back(Answer{cp932::ToUtf8(handle), cp932::ToUtf8(machine), cp932::ToUtf8(kind),
                                       cp932::ToUtf8(address), current.sourceIPv4, false, false});
    };
    e.OnLogin = [&](TTellwaterNetwork*, const std::string& HandleName, const std::string& MachineName,
                    const std::string& IPAddress, const std::string& Discrimination, int32_t, bool,
                    bool) { heardFrom(HandleName, MachineName, IPAddress, Discrimination); };
    e.OnInfoChange = [&](TTellwaterNetwork*, const std::string& MachineName, const std::string& HandleName,
                         const std::string& IPAddress, const std::string& Discrimination, int32_t, bool,
                         bool) { heardFrom(HandleName, MachineName, IPAddress, Discrimination); };
    // The own LOGIN comes back within moments; a round shorter than that would miss it.
    const auto started = std::chrono::steady_clock::now();
    session.WaitFor([&] { return heard.ownBack; }, std::max(seconds, kOwnBroadcastWait));
    const double left = seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (left > 0) session.RunFor(left);
    e.OnLogin = nullptr;
    e.OnInfoChange = nullptr;
    for (Answer& a : heard.answers) {
        a.byBroadcast = ways[a.sourceIPv4].first;
        a.direct = ways[a.sourceIPv4].second;
    }

    if (!heard.ownBack) {
        report.Add(Make("segment", "own-broadcast-lost", Level::Problem,
                        "自分のブロードキャスト（LOGIN）が戻ってきませんでした。送信できなかったか、パケットフィルタ"
                        "ーが受信を止めています。",
                        "The own broadcast (LOGIN) did not come back: it was not sent, or the packet filter stops it "
                        "on receipt.",
                        "上のファイアウォールの項目を確認してください。", "See the firewall findings above."));
    } else {
        const std::string to = heard.ownDestination ? Dotted(heard.ownDestination) : "?";
        const bool directed = heard.ownDestination != 0 && heard.ownDestination != kLimitedBroadcast;
        report.Add(
            Make(
                "segment", "own-broadcast-back", Level::Ok,
                "自分のブロードキャスト（LOGIN）が " + to + " 宛てで " + InterfaceName(heard.ownInterface) +
                    " から戻ってきました" +
                    (directed ? "（255.255.255.255 の代わりにインターフェースのブロードキャストアドレスで送りました）"
                              : "") +
                    "。",
                "The own broadcast (LOGIN) came back, addressed to " + to + ", on " +
                    InterfaceName(heard.ownInterface) +
                    (directed ? " (sent to the interface's broadcast address instead of 255.255.255.255)" : "") + ".")
                .Detail("destination", to)
                .Detail("interface", InterfaceName(heard.ownInterface)));
    }
    for (const Answer& a : heard.answers) {
        const std::string ja = "応答: " + ShownName(a.handle) + "（マシン " + ShownName(a.machine) + "、種別 " +
                               ShownName(a.kind) + "、アドレス " + ShownName(a.address) + "、" + ViaText(a, true) +
                               "）";
        const std::string en = "Answered: " + ShownName(a.handle) + " (machine " + ShownName(a.machine) + ", kind " +
                               ShownName(a.kind) + ", address " + ShownName(a.address) + ", by " + ViaText(a, false) +
                               ")";
        report.Add(Make("segment", "answer", Level::Ok, ja, en)
                       .Detail("HandleName", ShownName(a.handle))
                       .Detail("MachineName", ShownName(a.machine))
                       .Detail("Discrimination", ShownName(a.kind))
                       .Detail("IPAddress", ShownName(a.address))
                       .Detail("via", a.byBroadcast && a.direct ? "broadcast+direct"
                                      : a.direct                ? "direct"
                                      : a.byBroadcast           ? "broadcast"
                                                                : "unknown"));
    }
    const std::string s = std::to_string(static_cast<long long>(seconds + 0.5));
    if (heard.answers.empty())
        report.Add(
            Make("segment", "no-answer", Level::Info, s + " 秒のあいだ、ほかのコピーは応答しませんでした。",
                 "No other copy answered within " + s + " s.",
                 "相手のマシンでもこの診断を実行してください（ファイアウォール、ポート番号、サブネットの違い）。別の"
                 "サブネットの相手は「直接メッセージを送るIPアドレス」に追加します。",
                 "Run this check on the colleague's machine too (firewall, port number, another subnet). A "
                 "colleague on another subnet is added under \"直接メッセージを送るIPアドレス\" in the options."));
    else
        report.Add(Make("segment", "answers", Level::Ok,
                        std::to_string(heard.answers.size()) + " 件の応答がありました（" + s + " 秒）。",
                        std::to_string(heard.answers.size()) + " answered within " + s + " s.")
                       .Detail("count", std::to_string(heard.answers.size())));
}

// The user whose copies are this machine's own: run through sudo, the one who asked;
// run by root itself, nobody in particular.
std::optional<uid_t> DeskUser() {
    if (geteuid() != 0) return getuid();
    const char* sudo = std::getenv("SUDO_UID");
    if (sudo && *sudo && std::strspn(sudo, "0123456789") == std::strlen(sudo))
        return static_cast<uid_t>(std::strtoul(sudo, nullptr, 10));
    return std::nullopt;
}

}  // namespace

int RunDoctor(const Options& options) {
    InstallStopSignals();
    Report report(options.json);
    const Identity id = CheckIdentity(report);
    const std::optional<uid_t> me = DeskUser();
    const PortState port = CheckPort(report, options.port, me.value_or(0));
    CheckFirewall(report, id, options.port);
    Heard heard;
    if (port.usable && !id.address.empty()) {
        CheckSegment(report, options, id, heard);
    } else {
        report.Add(Make("segment", "segment-unchecked", Level::Unchecked,
                        "ポートを開けないため、ログインの確認はしていません。",
                        "The login round was not tried, since the port cannot be opened."));
    }
    OwnSide own{cp932::ToUtf8(id.machine),
                cp932::ToUtf8(options.kind),
                "",
                id.ipv4,
                id.netmask,
                me.value_or(0),
                me.has_value()};
    own.handle = options.handle.empty() ? own.machine : options.handle;
    for (Finding& f : HazardFindings(heard.answers, own, port.holders)) report.Add(std::move(f));

    const bool problem = AnyProblem(report.Findings());
    if (!options.json) {
        size_t problems = 0;
        for (const Finding& f : report.Findings()) problems += f.level == Level::Problem;
        if (problem)
            std::printf("問題が %zu 件見つかりました。 %zu problem(s) found.\n", problems, problems);
        else
            std::printf("問題は見つかりませんでした。 No problem found.\n");
    }
    return problem ? kExitDoctorFound : 0;
}

}  // namespace tw::peer
