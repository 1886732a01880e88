// A whole office logging in at once: 256 copies on one fake segment broadcast LOGIN
// together, every copy answers every LOGIN with a broadcast LOGIN_OK, and every copy
// reads every datagram. Reports the engine's time per datagram received, and the ratio
// to a floor: the same datagrams read from the same fake sockets and merely checksummed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "network/TellwaterNetwork.h"
#include "tests/support/FakeLan.h"

namespace {

using tw::TTellwaterNetwork;
using tw::test::FakeHost;
using tw::test::FakeLan;

constexpr int kCopies = 256;

struct Office {
    FakeLan lan;
    std::vector<std::unique_ptr<TTellwaterNetwork>> copies;

    Office() {
        for (int i = 0; i < kCopies; ++i) {
            FakeHost& host = lan.AddHost("PC" + std::to_string(i + 1),
                                         "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
            auto twn = std::make_unique<TTellwaterNetwork>(host);
            twn->SetDiscrimination("Tellwater2");
            twn->SetVersion(200);
            twn->SetHandleName("User" + std::to_string(i + 1));
            twn->Open();
            copies.push_back(std::move(twn));
        }
    }

    // Datagrams that reached a socket: every broadcast reaches every open host.
    int64_t Received() const {
        int64_t n = 0;
        for (const auto& s : lan.sent) n += s.toIPv4 == 0xFFFFFFFFu ? kCopies : 1;
        return n;
    }
};

// Reads the same datagrams back through the fake sockets, doing only a checksum.
double FloorSeconds(Office& office) {
    FakeLan& lan = office.lan;
    for (size_t h = 0; h < lan.HostCount(); ++h) lan.Host(h).inbox.clear();
    const auto start = std::chrono::steady_clock::now();
    uint64_t sum = 0;
    for (const auto& s : lan.sent) {
        for (size_t h = 0; h < lan.HostCount(); ++h) {
            FakeHost& host = lan.Host(h);
            host.inbox.push_back(tw::Datagram{s.bytes, s.fromIPv4});
            tw::Datagram d;
            host.ReceiveFrom(d);
            for (unsigned char c : d.bytes) sum += c;
        }
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LoginStorm(benchmark::State& state) {
    int64_t received = 0;
    double stormSeconds = 0;
    double floorSeconds = 0;
    bool complete = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto office = std::make_unique<Office>();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        for (auto& twn : office->copies) twn->Login();
        office->lan.DeliverAll();
        stormSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        for (auto& twn : office->copies) complete = complete && twn->LoginCount() == kCopies;
        received += office->Received();
        floorSeconds += FloorSeconds(*office);
        office->lan.ClearSent();
        office.reset();  // Close broadcasts LOGOUT to the rest; not part of the storm
        state.ResumeTiming();
    }
    if (!complete) state.SkipWithError("a copy missed a peer");
    state.SetItemsProcessed(received);
    state.counters["datagrams_per_storm"] = static_cast<double>(received) / static_cast<double>(state.iterations());
    state.counters["ratio_to_floor"] = floorSeconds > 0 ? stormSeconds / floorSeconds : 0;
}

BENCHMARK(BM_LoginStorm)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
