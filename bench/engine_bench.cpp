// The receive path of one engine on the fake segment: cost per packet of one datagram
// (a LOGIN_OK from a peer already known, the bulk of a login burst) and of three
// datagrams (a 1,100-character MESSAGE for another copy), each against a floor measured
// in the same run: the same datagrams read from a fake socket whose window only drains it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "network/TellwaterNetwork.h"
#include "network/WireFormat.h"
#include "tests/support/FakeLan.h"

namespace {

using tw::TTellwaterNetwork;
using tw::test::FakeHost;
using tw::test::FakeLan;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 1000;  // distinct packet IDs, far more than the 11 remembered
constexpr const char* kOwn = "192.168.0.5";
constexpr const char* kKind = "Tellwater2";

// The datagrams of one packet as a sending copy would cut them.
std::vector<std::string> Datagrams(const std::string& message, int serial) {
    char header[48];
    std::snprintf(header, sizeof header, "%5zu2026 1 5 9 3 7 42%5d", message.size() + 22, serial);
    std::vector<std::string> out;
    tw::wire::CutFrame("0" + std::string(header) + message, out);
    return out;
}

struct Bench {
    FakeLan lan;
    FakeHost& engineHost;
    FakeHost& floorHost;
    TTellwaterNetwork engine;
    uint32_t peer = FakeLan::ParseAddress("10.0.0.2");
    size_t drained = 0;
    tw::Datagram floorDatagram;

    Bench()
        : engineHost(lan.AddHost("PC01", kOwn)), floorHost(lan.AddHost("FLOOR", "10.0.0.99")), engine(engineHost) {
        engine.SetDiscrimination(kKind);
        engine.SetHandleName("bench");
        if (!engine.Open()) std::abort();
        engine.Login();
        lan.DeliverAll();
        floorHost.OpenSocket(51001);
        floorHost.AllocateHWnd([this](unsigned, uintptr_t, intptr_t) {
            if (floorHost.ReceiveFrom(floorDatagram)) drained += floorDatagram.bytes.size();
        });
    }

    // Hands every datagram of every packet to the host, one window message each, and
    // returns the seconds it took.
    double Feed(FakeHost& host, const std::vector<std::vector<std::string>>& packets) {
        const auto start = Clock::now();
        for (const auto& packet : packets) {
            for (const auto& d : packet) {
                host.inbox.push_back(tw::Datagram{d, peer});
                host.PostMessage(tw::WM_TWN_SOCKET, static_cast<uintptr_t>(host.socket), tw::FD_READ);
            }
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

void RunReceive(benchmark::State& state, const std::vector<std::vector<std::string>>& packets) {
    Bench bench;
    double engineSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        const double engine = bench.Feed(bench.engineHost, packets);
        floorSeconds += bench.Feed(bench.floorHost, packets);
        bench.lan.ClearSent();  // replies would otherwise pile up across iterations
        bench.engineHost.inbox.clear();
        engineSeconds += engine;
        state.SetIterationTime(engine);
    }
    benchmark::DoNotOptimize(bench.drained);
    const double packetsDone = static_cast<double>(state.iterations()) * static_cast<double>(packets.size());
    state.counters["ns_per_packet"] = engineSeconds * 1e9 / packetsDone;
    state.counters["floor_ns_per_packet"] = floorSeconds * 1e9 / packetsDone;
    state.counters["ratio_to_floor"] = floorSeconds > 0 ? engineSeconds / floorSeconds : 0;
    state.SetItemsProcessed(static_cast<int64_t>(packetsDone));
}

void BM_ReceiveOneDatagramPacket(benchmark::State& state) {
    std::vector<std::vector<std::string>> packets;
    const std::string message =
        tw::wire::BuildMessage("LOGIN_OK", {kOwn, kKind, "PC02", "10.0.0.2", kKind, "peer", "200", "0", "0"});
    for (int i = 0; i < kBatch; ++i) packets.push_back(Datagrams(message, i));
    RunReceive(state, packets);
}

void BM_ReceiveThreeDatagramPacket(benchmark::State& state) {
    std::vector<std::vector<std::string>> packets;
    std::string text(1100 - 6 - 22 - 100, 'm');
    const std::string message = tw::wire::BuildMessage(
        "MESSAGE", {"10.0.0.50", kKind, "peer", "PC02", "10.0.0.2", kKind, " 3 7 42  123", text});
    for (int i = 0; i < kBatch; ++i) {
        packets.push_back(Datagrams(message, i));
        if (packets.back().size() != 3) std::abort();
    }
    RunReceive(state, packets);
}

BENCHMARK(BM_ReceiveOneDatagramPacket)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceiveThreeDatagramPacket)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
