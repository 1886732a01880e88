#include "core/LocalIdentity.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tw::identity {

namespace {

std::string Dotted(uint32_t hostOrder) {
    return std::to_string(hostOrder >> 24) + "." + std::to_string((hostOrder >> 16) & 0xFF) + "." +
           std::to_string((hostOrder >> 8) & 0xFF) + "." + std::to_string(hostOrder & 0xFF);
}

bool IsLoopbackAddress(uint32_t hostOrder) {
    return (hostOrder >> 24) == 127;
}

// Empty text is refused first, because strtoul would leave end on the terminator and it would pass
// as 0. The check on end refuses text with anything left over after the digits.
bool ParseHex(const std::string& text, unsigned long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 16);
    return end && *end == '\0';
}

std::vector<uint32_t> ResolveHostName();
std::string ReadFile(const char* path);

}  // namespace

std::vector<InterfaceAddress> SystemInterfaces() {
    std::vector<InterfaceAddress> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        InterfaceAddress a;
        a.name = it->ifa_name ? it->ifa_name : "";
        a.ipv4 = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        a.up = (it->ifa_flags & IFF_UP) != 0;
        a.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        a.broadcast = (it->ifa_flags & IFF_BROADCAST) != 0;
        a.index = it->ifa_name ? if_nametoindex(it->ifa_name) : 0;
        if (a.broadcast && it->ifa_broadaddr && it->ifa_broadaddr->sa_family == AF_INET)
            a.broadcastIPv4 = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_broadaddr)->sin_addr.s_addr);
        // Without a broadcast address of its own, the system reports the interface's own
        // address there: that is none.
        if (a.broadcastIPv4 == a.ipv4) a.broadcastIPv4 = 0;
        if (it->ifa_netmask && it->ifa_netmask->sa_family == AF_INET)
            a.netmaskIPv4 = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
        result.push_back(std::move(a));
    }
    freeifaddrs(list);
    return result;
}

namespace {

std::vector<uint32_t> ResolveHostName() {
    std::vector<uint32_t> result;
    char name[256] = {};
    // The last byte is held back so that the name stays terminated even when it fills the buffer.
    if (gethostname(name, sizeof name - 1) != 0) return result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) return result;
    for (addrinfo* it = found; it; it = it->ai_next) {
        uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr);
        if (std::find(result.begin(), result.end(), a) == result.end()) result.push_back(a);
    }
    freeaddrinfo(found);
    return result;
}

std::string ReadFile(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// A line such as "eth0 00000000 0102A8C0 0003 0 0 100 00000000" gives eth0 with metric 100:
// destination and mask are zero and flags 3 contain RTF_UP.
std::vector<std::string> ParseDefaultRouteInterfaces(std::string_view routeTable) {
    struct Route {
        std::string name;
        unsigned long metric;
    };
    std::vector<Route> routes;
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        std::istringstream columns(line);
        std::string name, destination, gateway, flags, refCnt, use, metric, mask;
        if (!(columns >> name >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask)) continue;
        unsigned long destinationValue = 0, flagsValue = 0, maskValue = 0;
        if (!ParseHex(destination, destinationValue) || !ParseHex(flags, flagsValue) || !ParseHex(mask, maskValue))
            continue;
        if (destinationValue != 0 || maskValue != 0 || (flagsValue & RTF_UP) == 0) continue;
        char* end = nullptr;
        unsigned long metricValue = std::strtoul(metric.c_str(), &end, 10);
        // A metric that is not a plain number puts the route last instead of dropping it.
        if (!end || *end != '\0') metricValue = ULONG_MAX;
        routes.push_back({name, metricValue});
    }
    // Stable, so routes of equal metric keep the order of the table.
    std::stable_sort(routes.begin(), routes.end(),
                     [](const Route& a, const Route& b) { return a.metric < b.metric; });
    std::vector<std::string> names;
    for (const Route& r : routes)
        if (std::find(names.begin(), names.end(), r.name) == names.end()) names.push_back(r.name);
    return names;
}

std::string ChooseAddress(const std::vector<InterfaceAddress>& interfaces,
                          const std::vector<std::string>& defaultRouteInterfaces,
                          const std::vector<uint32_t>& resolvedHostAddresses) {
    return ChooseAddressWithReason(interfaces, defaultRouteInterfaces, resolvedHostAddresses).address;
}

AddressChoice ChooseAddressWithReason(const std::vector<InterfaceAddress>& interfaces,
                                      const std::vector<std::string>& defaultRouteInterfaces,
                                      const std::vector<uint32_t>& resolvedHostAddresses) {
    using R = AddressReason;
    auto isReal = [](const InterfaceAddress& a) { return a.up && !a.loopback && !IsLoopbackAddress(a.ipv4); };
    std::vector<const InterfaceAddress*> broadcastCapable;
    for (const InterfaceAddress& a : interfaces)
        if (isReal(a) && a.broadcast) broadcastCapable.push_back(&a);

    for (const std::string& routeName : defaultRouteInterfaces)
        for (const InterfaceAddress* a : broadcastCapable)
            if (a->name == routeName) return {Dotted(a->ipv4), R::DefaultRouteInterface, a->name};
    if (!broadcastCapable.empty())
        return {Dotted(broadcastCapable.front()->ipv4), R::FirstBroadcastInterface, broadcastCapable.front()->name};

    for (uint32_t a : resolvedHostAddresses)
        if (a != 0 && !IsLoopbackAddress(a)) return {Dotted(a), R::ResolvedHostName, ""};
    for (const InterfaceAddress& a : interfaces)
        if (isReal(a)) return {Dotted(a.ipv4), R::OtherInterface, a.name};
    for (uint32_t a : resolvedHostAddresses)
        if (a != 0) return {Dotted(a), R::LoopbackResolution, ""};
    return {};
}

bool RoutesBroadcastPlainly(const BroadcastRoute& route, const RouteChoice& tableRoute) {
    return tableRoute.index == route.index && tableRoute.sourceIPv4 == route.ownIPv4;
}

// An interface with index 0 is passed over, since 0 in the result means that no interface is
// known.
BroadcastRoute FindBroadcastRoute(const std::vector<InterfaceAddress>& interfaces, uint32_t ownIPv4) {
    for (const InterfaceAddress& a : interfaces)
        if (a.ipv4 == ownIPv4 && a.up && !a.loopback && a.index != 0)
            return BroadcastRoute{a.index, ownIPv4, a.broadcast ? a.broadcastIPv4 : 0};
    return BroadcastRoute{};
}

std::string MachineName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    std::string result(name);
    // Guarded by the size test because resize would pad a shorter name with zero bytes.
    if (result.size() > kMachineNameBytes) result.resize(kMachineNameBytes);
    return result;
}

std::vector<std::string> SystemDefaultRouteInterfaces() {
    return ParseDefaultRouteInterfaces(ReadFile("/proc/net/route"));
}

AddressChoice LocalAddressChoice(bool resolveHostName) {
    std::vector<InterfaceAddress> interfaces = SystemInterfaces();
    std::vector<std::string> routes = SystemDefaultRouteInterfaces();
    // Resolving the host name can wait on a name server; only ask when no interface can broadcast.
    bool anyBroadcast = std::any_of(interfaces.begin(), interfaces.end(), [](const InterfaceAddress& a) {
        return a.up && a.broadcast && !a.loopback && !IsLoopbackAddress(a.ipv4);
    });
    return ChooseAddressWithReason(interfaces, routes,
                                   anyBroadcast || !resolveHostName ? std::vector<uint32_t>{} : ResolveHostName());
}

std::string LocalIPAddress(bool resolveHostName) {
    return LocalAddressChoice(resolveHostName).address;
}

BroadcastRoute BroadcastRouteFor(const std::string& dottedAddress) {
    in_addr parsed{};
    if (dottedAddress.empty() || inet_pton(AF_INET, dottedAddress.c_str(), &parsed) != 1) return BroadcastRoute{};
    return FindBroadcastRoute(SystemInterfaces(), ntohl(parsed.s_addr));
}

RouteChoice RouteFor(uint32_t destinationIPv4) {
    // One route request to the kernel, as "ip route get" makes it.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return {};
    const timeval wait{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr header;
        rtmsg route;
        alignas(rtattr) char attributes[RTA_SPACE(sizeof(uint32_t))];
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_INET;
    request.route.rtm_dst_len = 32;
    auto* destination =
        reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
    destination->rta_type = RTA_DST;
    destination->rta_len = RTA_LENGTH(sizeof(uint32_t));
    const uint32_t wire = htonl(destinationIPv4);
    std::memcpy(RTA_DATA(destination), &wire, sizeof wire);
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_LENGTH(sizeof(uint32_t));
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    RouteChoice choice;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) == static_cast<ssize_t>(request.header.nlmsg_len)) {
        alignas(nlmsghdr) char reply[4096];
        ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        for (auto* h = reinterpret_cast<nlmsghdr*>(reply); n > 0 && NLMSG_OK(h, static_cast<size_t>(n));
             h = NLMSG_NEXT(h, n)) {
            if (h->nlmsg_type != RTM_NEWROUTE || h->nlmsg_seq != 1) continue;
            // NLMSG_DATA, without the macro's C cast.
            auto* route = reinterpret_cast<rtmsg*>(reinterpret_cast<char*>(h) + NLMSG_LENGTH(0));
            int length = static_cast<int>(RTM_PAYLOAD(h));
            for (auto* at = RTM_RTA(route); RTA_OK(at, length); at = RTA_NEXT(at, length)) {
                uint32_t value = 0;
                if (RTA_PAYLOAD(at) < sizeof value) continue;
                std::memcpy(&value, RTA_DATA(at), sizeof value);
                if (at->rta_type == RTA_OIF) choice.index = value;
                if (at->rta_type == RTA_PREFSRC) choice.sourceIPv4 = ntohl(value);
            }
            break;
        }
    }
    ::close(fd);
    if (choice.index == 0 || choice.sourceIPv4 == 0) return {};
    return choice;
}

}  // namespace tw::identity
