// The send path of one engine: a presence broadcast of one datagram with two direct
// copies (INFO_CHANGE, the packet every copy sends on each change), and a MESSAGE of
// three datagrams with the same copies, each against a floor measured in the same run:
// the same datagrams, already built, handed to the same host.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "network/EngineHost.h"
#include "network/TellwaterNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;

// A host whose socket only adds up what it is given, so the figure is the engine's work.
class CountingHost : public tw::EngineHost {
public:
    int OpenSocket(uint16_t) override { return 3; }
    void CloseSocket() override {}
    bool SendTo(std::string_view bytes, uint32_t ipv4, uint16_t port) override {
        sum += bytes.size() + ipv4 + port + static_cast<unsigned char>(bytes.back());
        if (recording) recorded.emplace_back(bytes);
        return true;
    }
    bool ReceiveFrom(tw::Datagram&) override { return false; }
    bool SetTimer(unsigned, unsigned) override { return true; }
    void KillTimer(unsigned) override {}
    tw::LocalTime GetLocalTime() override { return tw::LocalTime{2026, 1, 5, 1, 9, 3, 7, 42}; }
    Clock::time_point Now() override { return Clock::time_point{}; }
    std::string GetComputerName() override { return "PC01"; }
    std::string GetLocalIPAddress() override { return "192.168.0.5"; }
    uint32_t Random(uint32_t below) override { return (next_ += 7919) % below; }

    uint64_t sum = 0;
    bool recording = false;
    std::vector<std::string> recorded;

private:
    uint32_t next_ = 0;
};

class SendingEngine : public tw::TTellwaterNetwork {
public:
    using TTellwaterNetwork::SendPacket;
    using TTellwaterNetwork::TTellwaterNetwork;
};

void RunSend(benchmark::State& state, const std::string& message) {
    constexpr int kBatch = 1000;
    CountingHost host;
    SendingEngine engine(host);
    engine.SetBroadcastIP("10.0.0.7&|10.0.0.8");
    if (!engine.Open()) std::abort();
    // What one send puts on the wire, for the floor to hand over as it is.
    host.recording = true;
    engine.SendPacket(message, "");
    host.recording = false;
    const std::vector<std::string> datagrams = host.recorded;
    double engineSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) engine.SendPacket(message, "");
        const double sending = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            for (const std::string& d : datagrams) host.SendTo(d, 0x0A000007u, 51000);
        floorSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        engineSeconds += sending;
        state.SetIterationTime(sending);
    }
    benchmark::DoNotOptimize(host.sum);
    const double sends = static_cast<double>(state.iterations()) * kBatch;
    state.counters["datagrams_per_send"] = static_cast<double>(datagrams.size());
    state.counters["ns_per_send"] = engineSeconds * 1e9 / sends;
    state.counters["ratio_to_floor"] = floorSeconds > 0 ? engineSeconds / floorSeconds : 0;
}

void BM_SendOneDatagramPacket(benchmark::State& state) {
    RunSend(state, "TWMESSAGE:INFO_CHANGE&|PC01&|Tellwater2&|192.168.0.5&|bench&|200&|0&|0");
}

void BM_SendThreeDatagramPacket(benchmark::State& state) {
    RunSend(state, "TWMESSAGE:MESSAGE&|10.0.0.50&|Tellwater2&|peer&|PC01&|192.168.0.5&|Tellwater2&| 3 7 42  123&|" +
                       std::string(900, 'm'));
}

BENCHMARK(BM_SendOneDatagramPacket)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendThreeDatagramPacket)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
