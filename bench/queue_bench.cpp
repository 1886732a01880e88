// The received-message queue under a burst of 4,000 arrivals into a full queue, each of
// which drops the oldest waiting message, beside a floor measured in the same run: the
// same records copied into 256 reused records in turn, the one copy any queue makes of
// an arrival.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/SharedState.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBurst = 4000;

std::vector<tw::TMessageRecvSub> Burst() {
    std::vector<tw::TMessageRecvSub> burst;
    burst.reserve(kBurst);
    for (int i = 0; i < kBurst; ++i) {
        const std::string n = std::to_string(i);
        // Texts longer than a short string, as real bodies and handle names are.
        burst.push_back({"message body number " + n + " with a second clause to carry", "MID" + n + "00000000",
                         "handle name of the sender " + n, "MACHINE-NAME-" + n, "Tellwater2",
                         "2026/01/05 09:03:07 " + n});
    }
    return burst;
}

void BM_RecvQueueOverflowBurst(benchmark::State& state) {
    const std::vector<tw::TMessageRecvSub> burst = Burst();
    auto queue = std::make_unique<tw::TRecvMessages>();
    auto floor = std::make_unique<std::array<tw::TMessageRecvSub, tw::kRecvMessageSlots>>();
    double queueSeconds = 0;
    double floorSeconds = 0;
    int dropped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tw::ClearRecvMessages(*queue);
        for (int i = 0; i < tw::kRecvMessageSlots; ++i) tw::AppendRecvMessage(*queue, burst[static_cast<size_t>(i)]);
        state.ResumeTiming();
        auto start = Clock::now();
        for (const tw::TMessageRecvSub& m : burst) dropped += tw::AppendRecvMessage(*queue, m) ? 1 : 0;
        const double arriving = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        size_t next = 0;
        for (const tw::TMessageRecvSub& m : burst) {
            (*floor)[next] = m;
            next = (next + 1) % floor->size();
        }
        floorSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(floor->data());
        queueSeconds += arriving;
        state.SetIterationTime(arriving);
    }
    benchmark::DoNotOptimize(dropped);
    const double arrivals = static_cast<double>(state.iterations()) * kBurst;
    state.counters["ns_per_arrival"] = queueSeconds * 1e9 / arrivals;
    state.counters["floor_ns_per_arrival"] = floorSeconds * 1e9 / arrivals;
    state.counters["ratio_to_floor"] = queueSeconds / floorSeconds;
}
BENCHMARK(BM_RecvQueueOverflowBurst)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
