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

// The host name cut to 15 bytes.
std::string MachineName();
// ChooseAddress over this machine's interfaces, route table and host name.
std::string LocalIPAddress();

}  // namespace tw::identity
