/*
 * Tests the steps that settle which IPv4 address the program takes as its own and which interface
 * its broadcasts leave through. Routing table text is first turned into interface names in order
 * of metric. Those names, the interface list and the addresses the host name resolves to then
 * yield one dotted address. That address, as a number, is looked up among the interfaces to find a
 * broadcast route. Each step is fed literal input by hand, so no step's test depends on another's
 * result.
 */
#include "core/LocalIdentity.h"

#include <gtest/gtest.h>

namespace tw::identity {
namespace {

constexpr const char* kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// The table lists wlan0 (metric 600) before eth0 (metric 100), so the expected order must come
// from the metric and not from the position. wg0 has metric 1 and would lead if a route without
// the up flag were accepted.
TEST(DefaultRouteTest, PicksDefaultRoutesByMetricAndSkipsTheRest) {
    std::string table = std::string(kRouteHeader) +
                        // a plain subnet route is not a default route
                        "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                        // default route that is down (no RTF_UP)
                        "wg0\t00000000\t00000000\t0000\t0\t0\t1\t00000000\t0\t0\t0\n"
                        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                        "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                        // a garbled line is ignored, not fatal
                        "eth1\tzz\n";
    EXPECT_EQ(ParseDefaultRouteInterfaces(table), (std::vector<std::string>{"eth0", "wlan0"}));
}

TEST(DefaultRouteTest, EmptyOrHeaderOnlyTableHasNoDefault) {
    EXPECT_TRUE(ParseDefaultRouteInterfaces("").empty());
    EXPECT_TRUE(ParseDefaultRouteInterfaces(kRouteHeader).empty());
    // a route to one host (mask all ones) with destination 0 is no default either
    EXPECT_TRUE(ParseDefaultRouteInterfaces(std::string(kRouteHeader) +
                                            "eth0\t00000000\t00000000\t0005\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n")
                    .empty());
}

// Packs an address with its first number in the top byte: A(192, 168, 0, 5) is 0xC0A80005. The
// casts come before the shifts because 128 or more shifted left by 24 does not fit an int.
uint32_t A(int a, int b, int c, int d) {
    return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | d;
}

// The defaults describe an ordinary LAN card. The index and broadcastIPv4 are not set here, so a
// test that needs them fills them in itself.
InterfaceAddress If(const char* name, uint32_t ip, bool up = true, bool loopback = false, bool broadcast = true) {
    return InterfaceAddress{name, ip, up, loopback, broadcast};
}

struct ChoiceCase {
    const char* what;
    std::vector<InterfaceAddress> interfaces;
    std::vector<std::string> routes;
    std::vector<uint32_t> resolved;
    std::string expected;
};

// Taken together the cases fix an order of preference: a default route interface that is up and
// can broadcast, then the first other interface that is and can, then a resolved address outside
// 127.x, then a point-to-point interface, then a resolved 127.x address, and last the empty
// string.
TEST(ChooseAddressTest, Table) {
    const InterfaceAddress lo = If("lo", A(127, 0, 0, 1), true, true, false);
    const std::vector<ChoiceCase> cases = {
        {"default route interface wins over an earlier one",
         {lo, If("docker0", A(172, 17, 0, 1)), If("eth0", A(192, 168, 0, 5))},
         {"eth0"},
         {A(127, 0, 1, 1)},
         "192.168.0.5"},
        {"without a default route the first broadcast interface",
         {lo, If("eth0", A(10, 0, 0, 7)), If("eth1", A(10, 1, 0, 7))},
         {},
         {},
         "10.0.0.7"},
        {"default route on an interface that is down is passed over",
         {If("eth0", A(10, 0, 0, 7), false), If("eth1", A(10, 1, 0, 7))},
         {"eth0"},
         {},
         "10.1.0.7"},
        {"a point-to-point default route cannot broadcast",
         {If("tun0", A(10, 8, 0, 2), true, false, false), If("eth0", A(192, 168, 1, 9))},
         {"tun0"},
         {},
         "192.168.1.9"},
        {"the host name's 127.0.1.1 never beats a real interface",
         {lo, If("tun0", A(10, 8, 0, 2), true, false, false)},
         {},
         {A(127, 0, 1, 1)},
         "10.8.0.2"},
        {"resolution is used when no interface can broadcast",
         {lo, If("tun0", A(10, 8, 0, 2), true, false, false)},
         {},
         {A(127, 0, 1, 1), A(192, 168, 3, 3)},
         "192.168.3.3"},
        {"only loopback: the resolution, even 127.x", {lo}, {}, {A(127, 0, 1, 1)}, "127.0.1.1"},
        {"nothing at all", {lo}, {}, {}, ""},
        {"no interfaces, nothing resolved", {}, {"eth0"}, {}, ""},
    };
    for (const ChoiceCase& c : cases)
        EXPECT_EQ(ChooseAddress(c.interfaces, c.routes, c.resolved), c.expected) << c.what;
}

// The limited broadcast leaves through the interface holding the own address.
TEST(BroadcastRouteTest, TheInterfaceOfTheOwnAddress) {
    const auto with = [](InterfaceAddress a, unsigned index, uint32_t directed) {
        a.index = index;
        a.broadcastIPv4 = directed;
        return a;
    };
    const std::vector<InterfaceAddress> interfaces = {
        with(If("lo", A(127, 0, 0, 1), true, true, false), 1, 0),
        with(If("eth0", A(192, 168, 0, 5)), 2, A(192, 168, 0, 255)),
        with(If("eth1", A(10, 99, 0, 1)), 3, A(10, 99, 0, 255)),
        with(If("tun0", A(10, 8, 0, 2), true, false, false), 4, 0),
        with(If("eth2", A(172, 16, 0, 9), false), 5, A(172, 16, 0, 255)),
    };
    struct Case {
        uint32_t own;
        unsigned index;
        uint32_t directed;
    };
    const Case cases[] = {
        {A(10, 99, 0, 1), 3, A(10, 99, 0, 255)},
        {A(192, 168, 0, 5), 2, A(192, 168, 0, 255)},
        {A(10, 8, 0, 2), 4, 0},    // no broadcast on a point-to-point link: none to fall back on
        {A(172, 16, 0, 9), 0, 0},  // down
        {A(127, 0, 0, 1), 0, 0},   // loopback
        {A(10, 99, 0, 77), 0, 0},  // held by no interface: the routing table decides
    };
    for (const Case& c : cases) {
        const BroadcastRoute r = FindBroadcastRoute(interfaces, c.own);
        EXPECT_EQ(r.index, c.index) << c.own;
        EXPECT_EQ(r.directedIPv4, c.directed) << c.own;
        if (r.index != 0) {
            EXPECT_EQ(r.ownIPv4, c.own);
        }
    }
}

}  // namespace
}  // namespace tw::identity
