// What hostile senders cost a copy on the fake segment, each figure a ratio in one run:
// - a 255-fragment frame of CR LF pairs that never completes, against the same frame of
//   plain bytes (reassembly must cost the bytes received, not their square);
// - the time to answer a HUZAI_CHECK while 20 senders keep every slot they can busy with
//   tiny fragments, against the same answer on an idle segment.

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

constexpr const char* kOwn = "192.168.0.5";
constexpr const char* kKind = "Tellwater2";
constexpr int kFlooders = 20;

struct Copy {
    FakeLan lan;
    FakeHost& host;
    TTellwaterNetwork engine;

    Copy() : host(lan.AddHost("PC01", kOwn)), engine(host) {
        engine.SetDiscrimination(kKind);
        engine.SetHandleName("bench");
        if (!engine.Open()) std::abort();
        engine.Login();
        lan.DeliverAll();
        lan.ClearSent();
        // Replies are recorded but not looped back, so every datagram fed is the one read.
        lan.fault = [](const FakeLan::Sent&) { return tw::test::Fault::Drop; };
    }

    // Hands the datagrams to the engine, one window message each; returns the seconds.
    double Feed(const std::vector<std::string>& datagrams, uint32_t from) {
        const auto start = Clock::now();
        for (const auto& d : datagrams) {
            host.inbox.push_back(tw::Datagram{d, from});
            host.PostMessage(tw::WM_TWN_SOCKET, static_cast<uintptr_t>(host.socket), tw::FD_READ);
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

std::vector<std::string> NeverCompletingFrame(const std::string& pair) {
    std::string piece;
    while (piece.size() < tw::wire::kPiece) piece += pair;
    std::vector<std::string> datagrams;
    for (int number = 1; number <= 255; ++number)
        datagrams.push_back(static_cast<char>(number) + piece + std::string(1, '\0'));
    return datagrams;
}

void BM_CrLfFrameAgainstPlainFrame(benchmark::State& state) {
    Copy copy;
    const auto crlf = NeverCompletingFrame("\r\n");
    const auto plain = NeverCompletingFrame("ab");
    const uint32_t sender = FakeLan::ParseAddress("10.0.0.2");
    double crlfSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        // One sender: from its fifth frame on each one starts over in its own oldest slot.
        const double c = copy.Feed(crlf, sender);
        plainSeconds += copy.Feed(plain, sender);
        crlfSeconds += c;
        state.SetIterationTime(c);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["crlf_ms_per_frame"] = crlfSeconds * 1e3 / frames;
    state.counters["plain_ms_per_frame"] = plainSeconds * 1e3 / frames;
    state.counters["ratio_to_plain"] = plainSeconds > 0 ? crlfSeconds / plainSeconds : 0;
}

std::string HuzaiCheck(int serial) {
    const std::string message = tw::wire::BuildMessage("HUZAI_CHECK", {kOwn, kKind, "10.0.0.2", kKind});
    char header[48];
    std::snprintf(header, sizeof header, "%5zu2026 1 5 9 3 7 42%5d", message.size() + 22, serial % 100000);
    return "\x01"
           "0" +
           std::string(header) + message + std::string(1, '\0');
}

void BM_HuzaiCheckWhileSlotFillersSend(benchmark::State& state) {
    Copy idle;
    Copy flooded;
    std::vector<uint32_t> flooders;
    for (int i = 0; i < kFlooders; ++i) flooders.push_back(FakeLan::ParseAddress("10.0.9." + std::to_string(i + 1)));
    const uint32_t asker = FakeLan::ParseAddress("10.0.0.2");
    const std::vector<std::string> splinter = {std::string("\x02") + "x" + std::string(1, '\0')};
    double idleSeconds = 0;
    double floodedSeconds = 0;
    double behindSeconds = 0;  // the answer with one splinter of every flooder ahead of it
    size_t answered = 0;
    int serial = 0;
    for (auto _ : state) {
        const std::vector<std::string> check = {HuzaiCheck(++serial)};
        idleSeconds += idle.Feed(check, asker);
        for (uint32_t f : flooders) flooded.Feed(splinter, f);
        const double f = flooded.Feed(check, asker);
        floodedSeconds += f;
        const auto start = Clock::now();
        for (uint32_t from : flooders) flooded.Feed(splinter, from);
        flooded.Feed({HuzaiCheck(++serial)}, asker);
        behindSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        answered += flooded.lan.SentContaining("HUZAI_MESSAGE").size();
        idle.lan.ClearSent();
        flooded.lan.ClearSent();
        state.SetIterationTime(f);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["idle_us"] = idleSeconds * 1e6 / n;
    state.counters["flooded_us"] = floodedSeconds * 1e6 / n;
    state.counters["behind_20_splinters_us"] = behindSeconds * 1e6 / n;
    state.counters["ratio_to_idle"] = idleSeconds > 0 ? floodedSeconds / idleSeconds : 0;
    state.counters["answered_share"] = static_cast<double>(answered) / (2 * n);
}

BENCHMARK(BM_CrLfFrameAgainstPlainFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuzaiCheckWhileSlotFillersSend)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
