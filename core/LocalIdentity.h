#pragma once
// Who this machine is on the network: its name and its own IPv4 address, as the
// engine announces them. The choice is kept apart from the system calls so it can be
// tested with fixed interface lists and route tables.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::identity {

inline constexpr size_t kMachineNameBytes = 15;

struct InterfaceAddress {
    std::string name;   // "eth0"
    uint32_t ipv4 = 0;  // host byte order
    bool up = false;
    bool loopback = false;
    bool broadcast = false;
    unsigned index = 0;          // the interface index, 0 when unknown
    uint32_t broadcastIPv4 = 0;  // the directed broadcast address, 0 when none
    uint32_t netmaskIPv4 = 0;    // 0 when unknown
};

// Where a limited broadcast leaves: the interface that holds the own address, so that it
// goes out even where no default route exists, and that interface's directed broadcast
// address for a system that refuses the first.
struct BroadcastRoute {
    unsigned index = 0;  // 0: not known, send as the routing table decides
    uint32_t ownIPv4 = 0;
    uint32_t directedIPv4 = 0;
};

// Interface names of the default routes in a /proc/net/route table, lowest metric first.
std::vector<std::string> ParseDefaultRouteInterfaces(std::string_view routeTable);

// The own address as dotted text: the first broadcast-capable interface that is up and
// not loopback, preferring one that carries a default route; else the first resolved
// address of the host name that is not 127.x; else the first other real interface; a
// 127.x resolution only when no real interface exists; "" when nothing is left.
std::string ChooseAddress(const std::vector<InterfaceAddress>& interfaces,
                          const std::vector<std::string>& defaultRouteInterfaces,
                          const std::vector<uint32_t>& resolvedHostAddresses);

// Which rule of ChooseAddress gave the address, for telling a user why.
enum class AddressReason {
    None,                   // nothing was left
    DefaultRouteInterface,  // the broadcast-capable interface of a default route
    FirstBroadcastInterface,
    ResolvedHostName,
    OtherInterface,      // up, not loopback, but cannot broadcast
    LoopbackResolution,  // the host name resolves to 127.x only
};
struct AddressChoice {
    std::string address;  // dotted, "" for None
    AddressReason reason = AddressReason::None;
    std::string interfaceName;  // "" when the address came from the host name
};
AddressChoice ChooseAddressWithReason(const std::vector<InterfaceAddress>& interfaces,
                                      const std::vector<std::string>& defaultRouteInterfaces,
                                      const std::vector<uint32_t>& resolvedHostAddresses);

// This machine's IPv4 interface addresses and the interfaces of its default routes.
std::vector<InterfaceAddress> SystemInterfaces();
std::vector<std::string> SystemDefaultRouteInterfaces();
// ChooseAddressWithReason over this machine, as LocalIPAddress chooses.
AddressChoice LocalAddressChoice(bool resolveHostName = true);

// The route for the interface holding the address (host byte order); all zero when none does.
BroadcastRoute FindBroadcastRoute(const std::vector<InterfaceAddress>& interfaces, uint32_t ownIPv4);

// The host name cut to 15 bytes.
std::string MachineName();
// ChooseAddress over this machine's interfaces, route table and host name; without
// resolveHostName the host name is never resolved (that can wait on a name server).
std::string LocalIPAddress(bool resolveHostName = true);
// FindBroadcastRoute over this machine's interfaces for a dotted address.
BroadcastRoute BroadcastRouteFor(const std::string& dottedAddress);
// Where the routing table, rules included, sends datagrams to an address: the interface
// and the source address (host byte order); all zero when it has no route for them or
// cannot be asked. The kernel is asked; nothing goes on the wire.
struct RouteChoice {
    unsigned index = 0;
    uint32_t sourceIPv4 = 0;
};
RouteChoice RouteFor(uint32_t destinationIPv4);
// Whether the routing table's own way for the limited broadcast is the interface and
// source of the route, so that a plain send goes where naming the interface would.
bool RoutesBroadcastPlainly(const BroadcastRoute& route, const RouteChoice& tableRoute);

}  // namespace tw::identity
