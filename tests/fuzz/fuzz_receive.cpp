// Feeds arbitrary datagrams from several senders into a logged-in engine on the fake
// segment, moving the virtual clock between them. Besides the sanitizers it checks that
// nothing outlives reassembly expiry and that the peer table stays within bounds.
//
// Input: records of [control][length low][length high][bytes]. Control bits 0-2 pick the
// sender (7 is the engine's own address), bits 3-4 how far the clock moves first, bit 6
// sends the bytes as the message of a properly framed packet (bit 7: scrambled) instead
// of as one raw datagram.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"

namespace {

using tw::TTellwaterNetwork;
using tw::fuzz::kOwnAddress;
using tw::fuzz::SenderAddress;

constexpr int64_t kClockSteps[] = {0, 150, 5000, 61000};

void BindEvents(TTellwaterNetwork& engine, size_t& events) {
    using S = const std::string&;
    engine.OnLogin = [&events](TTellwaterNetwork*, S, S, S, S, int32_t, bool, bool) { ++events; };
    engine.OnLogout = [&events](TTellwaterNetwork*, S, S, S, S) { ++events; };
    engine.OnInfoChange = [&events](TTellwaterNetwork*, S, S, S, S, int32_t, bool, bool) { ++events; };
    engine.OnMessage = [&events](TTellwaterNetwork*, S m, S, S, S, S, S) { events += m.size() + 1; };
    engine.OnMessageOk = [&events](TTellwaterNetwork*, S, S, S, S) { ++events; };
    engine.OnMessageOpen = [&events](TTellwaterNetwork*, S, S, S, S) { ++events; };
    engine.OnAbsenceMessage = [&events](TTellwaterNetwork*, S, S, S, S, S) { ++events; };
    engine.OnMenuRequest = [&events](TTellwaterNetwork*, S, S, S) { ++events; };
    engine.OnMenuNothing = [&events](TTellwaterNetwork*, S, S, S) { ++events; };
    engine.OnInputSelect = [&events](TTellwaterNetwork*, S, S, S, S, S, S, S) { ++events; };
    engine.OnInputLine = [&events](TTellwaterNetwork*, S, S, S, S, S, S) { ++events; };
    engine.OnInputText = [&events](TTellwaterNetwork*, S, S, S, S, S) { ++events; };
    engine.OnInputReturn = [&events](TTellwaterNetwork*, S, S, S, S, S) { ++events; };
    engine.OnInputMessage = [&events](TTellwaterNetwork*, S, S, S, S, S) { ++events; };
    engine.OnErrorSend = [&events](TTellwaterNetwork*, S, S, S, S) { ++events; };
    engine.OnErrorRecvOverflow = [&events](TTellwaterNetwork*) { ++events; };
}

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_receive: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tw::test::FakeLan lan;
    tw::test::FakeHost& host = lan.AddHost("PC01", kOwnAddress);
    TTellwaterNetwork engine(host);
    size_t events = 0;
    BindEvents(engine, events);
    Check(tw::fuzz::OpenLoggedIn(engine, lan), "Open failed");

    unsigned serial = 0;
    size_t pos = 0;
    while (pos < size) {
        const uint8_t control = data[pos++];
        size_t length = 0;
        if (pos + 2 <= size) {
            length = (data[pos] | data[pos + 1] << 8) % 1500;
            pos += 2;
        } else {
            pos = size;
        }
        if (length > size - pos) length = size - pos;
        const std::string bytes(reinterpret_cast<const char*>(data + pos), length);
        pos += length;

        lan.Advance(kClockSteps[(control >> 3) & 3]);
        const std::string from = SenderAddress(control & 7);
        if (control & 0x40) {
            ++serial;
            for (const auto& d : tw::fuzz::Frame(tw::fuzz::PacketID(serial) + bytes, (control & 0x80) != 0, serial))
                lan.Inject(host, d, from);
        } else {
            lan.Inject(host, bytes, from);
        }
        lan.DeliverAll();
        Check(engine.LoginCount() >= 0 && engine.LoginCount() <= TTellwaterNetwork::kLoginUsers, "peer count");
    }

    // Every reassembly left unfinished is gone a minute and a tick later.
    lan.Advance(66000);
    for (int i = 0; i < TTellwaterNetwork::kRecvSlots; ++i) {
        const auto& slot = engine.RecvDataBack(i);
        Check(slot.IPAddress.empty() && slot.Pieces.empty(), "a slot outlived its expiry");
    }
    (void)events;
    return 0;
}
