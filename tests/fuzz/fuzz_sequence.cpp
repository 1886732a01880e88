// Fuzzes reassembly, the slots, their expiry and the repeat filter together: the input
// is a sequence of datagrams from several senders with the virtual clock moving between
// them, long enough to hold whole 255-fragment frames. After every step a conforming host
// asks the engine for its absence message and must be answered at once, whatever the
// others sent; and the work done must stay in proportion to the bytes delivered, so
// that work quadratic in a frame's length fails here rather than on a LAN.
//
// Records, read front to back: a control byte (bits 0-2 the sender, 7 being the engine's
// own address; bits 3-5 how far the clock moves first; bits 6-7 the kind), then
//   kind 0, raw datagram:   length (2 bytes, below 1024), the bytes;
//   kind 1, framed packet:  flags (bit 0 scrambled, bits 1-7 fragments to drop or
//                           repeat), packet ID number (2 bytes, shared by all senders on
//                           purpose), order seed, length (2 bytes, below 8192), message;
//   kind 2, repeat:         another sender (byte): its last framed packet comes again,
//                           from this sender's address;
//   kind 3, run:            first fragment number, count (1-255), piece length (2 bytes,
//                           1-512), pattern length (1-8), pattern: count datagrams of
//                           the pattern repeated, with fragment numbers counting up.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"

namespace {

using tw::TTellwaterNetwork;
using tw::fuzz::Frame;
using tw::fuzz::kOwnAddress;
using tw::fuzz::PacketID;
using tw::fuzz::SenderAddress;

constexpr const char* kProbeAddress = "10.0.1.1";
constexpr int64_t kClockSteps[] = {0, 1, 50, 150, 5000, 30000, 61000, 65000};
constexpr int kSenders = 8;
// CPU time allowed: a fixed start, a little per step, and a bound per byte delivered that
// linear work keeps well inside (about a tenth of it under the sanitizers) while work
// that grows with the square of a frame exceeds it many times over.
constexpr double kBudgetStartSeconds = 0.05;
constexpr double kBudgetPerStepSeconds = 50e-6;
constexpr double kBudgetPerByteSeconds = 2e-6;
// A run record delivers up to 130 KB from a few input bytes; past this much an input
// says nothing new and would only make the fuzzer slow.
constexpr size_t kMaxDelivered = 4 * 1024 * 1024;

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_sequence: %s\n", what);
    std::abort();
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return pos_ >= size_; }
    unsigned Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    unsigned Word() { return Byte() | Byte() << 8; }
    std::string Bytes(size_t n) {
        n = std::min(n, size_ - std::min(pos_, size_));
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The framed packet's datagrams in a shuffled order, some dropped or sent twice.
std::vector<std::string> Shuffle(std::vector<std::string> datagrams, unsigned seed, unsigned faults) {
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = datagrams.size(); i > 1; --i) {
        x = x * 1664525u + 1013904223u;
        std::swap(datagrams[i - 1], datagrams[(x >> 8) % i]);
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < datagrams.size(); ++i) {
        const unsigned fault = i < 7 ? (faults >> i) & 1 : 0;
        if (fault && (i & 1)) continue;  // dropped
        out.push_back(datagrams[i]);
        if (fault) out.push_back(datagrams[i]);  // repeated
    }
    return out;
}

struct Run {
    tw::test::FakeLan lan;
    tw::test::FakeHost& host = lan.AddHost("PC01", kOwnAddress);
    TTellwaterNetwork engine{host};
    std::vector<std::string> lastFramed[kSenders];
    size_t delivered = 0;
    unsigned probes = 0;

    Run() { Check(tw::fuzz::OpenLoggedIn(engine, lan), "Open failed"); }

    void Send(const std::string& bytes, const std::string& from) {
        lan.Inject(host, bytes, from);
        delivered += bytes.size();
    }

    void Step(Reader& in) {
        const unsigned control = in.Byte();
        const unsigned sender = control & 7;
        const std::string from = SenderAddress(sender);
        lan.Advance(kClockSteps[(control >> 3) & 7]);
        switch (control >> 6) {
            case 0:
                Send(in.Bytes(in.Word() % 1024), from);
                break;
            case 1: {
                const unsigned flags = in.Byte();
                const unsigned id = in.Word();
                const unsigned seed = in.Byte();
                const std::string message = in.Bytes(in.Word() % 8192);
                lastFramed[sender] = Shuffle(Frame(PacketID(id) + message, flags & 1, seed), seed, flags >> 1);
                for (const auto& d : lastFramed[sender]) Send(d, from);
                break;
            }
            case 2:
                for (const auto& d : lastFramed[in.Byte() % kSenders]) Send(d, from);
                break;
            default: {
                const unsigned first = in.Byte();
                const unsigned count = 1 + in.Byte() % 255;
                const size_t pieceLength = 1 + in.Word() % 512;
                std::string pattern = in.Bytes(1 + in.Byte() % 8);
                if (pattern.empty()) pattern = "\r\n";
                std::string piece;
                while (piece.size() < pieceLength) piece += pattern;
                piece.resize(pieceLength);
                for (unsigned i = 0; i < count; ++i)
                    Send(static_cast<char>((first + i) & 0xFF) + piece.substr(0, tw::wire::kMaxDatagram - 1), from);
                break;
            }
        }
        lan.DeliverAll();
    }

    // A conforming host's one-datagram request must be answered, whatever the others sent.
    void Probe() {
        const std::string tag = "Probe" + std::to_string(probes++);
        const std::string message =
            tw::wire::BuildMessage("HUZAI_CHECK", {kOwnAddress, "Tellwater2", kProbeAddress, tag});
        lan.ClearSent();
        Send(Frame(PacketID(probes) + message, false, 0).at(0), kProbeAddress);
        lan.DeliverAll();
        Check(!lan.SentContaining("HUZAI_MESSAGE&|" + std::string(kProbeAddress) + "&|" + tag + "&|").empty(),
              "a conforming host's request went unanswered");
        lan.ClearSent();
    }

    void CheckSlots() {
        Check(engine.LoginCount() >= 0 && engine.LoginCount() <= TTellwaterNetwork::kLoginUsers, "peer count");
        for (unsigned s = 0; s < kSenders; ++s) {
            int held = 0;
            for (int i = 0; i < TTellwaterNetwork::kRecvSlots; ++i)
                held += engine.RecvDataBack(i).IPAddress == SenderAddress(s);
            Check(held <= TTellwaterNetwork::kRecvSlotShare, "a sender holds more than its share of slots");
        }
    }
};

// Runs one input; false when it did more work than its bytes allow.
bool RunWithinBudget(const uint8_t* data, size_t size) {
    const double started = CpuSeconds();
    Run run;
    Reader in(data, size);
    size_t steps = 0;
    bool withinBudget = true;
    while (!in.AtEnd() && run.delivered < kMaxDelivered) {
        run.Step(in);
        run.Probe();
        run.CheckSlots();
        ++steps;
        const double budget = kBudgetStartSeconds + kBudgetPerStepSeconds * static_cast<double>(steps) +
                              kBudgetPerByteSeconds * static_cast<double>(run.delivered);
        if (CpuSeconds() - started > budget) {
            withinBudget = false;
            break;
        }
    }
    // Every reassembly left unfinished is gone a minute and a tick later.
    run.lan.Advance(66000);
    for (int i = 0; i < TTellwaterNetwork::kRecvSlots; ++i) {
        const auto& slot = run.engine.RecvDataBack(i);
        Check(slot.IPAddress.empty() && slot.Pieces.empty() && slot.Joined.empty(), "a slot outlived its expiry");
    }
    return withinBudget;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The run is deterministic but its CPU time is not: the allocator now and then does
    // work of its own. Only an input that is over its budget twice in a row is runaway.
    if (!RunWithinBudget(data, size) && !RunWithinBudget(data, size))
        Check(false, "runaway work: more CPU time than the bytes delivered allow");
    return 0;
}
