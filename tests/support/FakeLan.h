#pragma once
// One broadcast segment in memory, with a virtual clock. Hosts on it give the engine
// a socket, timers and a clock; nothing touches the real network or real time.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "network/EngineHost.h"

namespace tw::test {

class FakeLan;

// What the segment does with one datagram on its way.
enum class Fault { Deliver, Drop, Duplicate, Hold };

class FakeHost : public EngineHost {
public:
    FakeHost(FakeLan& lan, std::string name, uint32_t ipv4);

    int OpenSocket(uint16_t port) override;
    void CloseSocket() override;
    bool SendTo(std::string_view bytes, uint32_t ipv4, uint16_t port) override;
    bool ReceiveFrom(Datagram& into) override;
    bool SetTimer(unsigned id, unsigned ms) override;
    void KillTimer(unsigned id) override;
    LocalTime GetLocalTime() override;
    std::chrono::steady_clock::time_point Now() override;
    std::string GetComputerName() override { return name; }
    std::string GetLocalIPAddress() override { return address; }
    uint32_t Random(uint32_t below) override;

    // Runs the hidden window's procedure as the real host would.
    void PostMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) { Post(msg, wParam, lParam); }
    bool HasHiddenWindow() const { return HasWindow(); }
    bool TimerRunning(unsigned id) const { return timers.count(id) != 0; }
    unsigned TimerInterval(unsigned id) const;

    std::string name;     // what GetComputerName answers
    std::string address;  // what GetLocalIPAddress answers ("" for none)
    uint32_t ipv4;
    bool portBusy = false;   // OpenSocket fails
    bool sendFails = false;  // every SendTo fails
    // Replaces the random source when set (tests that need fixed IDs or offsets).
    std::function<uint32_t(uint32_t)> random;
    std::vector<std::string> errors;  // texts the default error handler received

    // Test-visible socket state.
    int socket = -1;
    uint16_t port = 0;
    std::deque<Datagram> inbox;

private:
    friend class FakeLan;
    struct Timer {
        unsigned interval;
        int64_t due;
    };
    FakeLan& lan_;
    std::map<unsigned, Timer> timers;
    uint64_t randomState_;
};

class FakeLan {
public:
    struct Sent {
        std::string from;   // sending host's name
        uint32_t fromIPv4;  // sending host's address
        uint32_t toIPv4;    // 255.255.255.255 for a broadcast
        uint16_t port;
        std::string bytes;
    };

    FakeLan();
    // "10.0.0.5"-style address; the host's name is what it reports as its computer name.
    FakeHost& AddHost(const std::string& name, const std::string& address);
    FakeHost& Host(size_t i) { return *hosts_[i]; }
    size_t HostCount() const { return hosts_.size(); }

    // Hands every waiting datagram to its host, one window message each, until quiet.
    void DeliverAll();
    // Moves the virtual clock, firing due timers in time order and delivering after each.
    void Advance(int64_t ms);
    int64_t NowMs() const { return nowMs_; }

    // Puts raw bytes into a host's socket as if they came from sourceAddress.
    void Inject(FakeHost& to, const std::string& bytes, const std::string& sourceAddress);

    // Every datagram sent, in order.
    std::vector<Sent> sent;
    // Decides the fate of each datagram sent (default: deliver).
    std::function<Fault(const Sent&)> fault;
    // Datagrams held back by Fault::Hold; Release hands them on in the order given.
    std::vector<Sent> held;
    void Release(const std::vector<size_t>& order);
    void ReleaseAll();

    // Sent datagrams whose bytes contain the text (handy for finding a reply).
    std::vector<Sent> SentContaining(const std::string& text) const;
    void ClearSent() { sent.clear(); }

    // The wall clock the hosts report: a fixed date plus the virtual time elapsed.
    void SetWallClock(int year, int month, int day, int hour, int minute, int second, int ms);

    static uint32_t ParseAddress(const std::string& dotted);

private:
    friend class FakeHost;
    void Route(const Sent& s);
    LocalTime WallTime() const;

    std::vector<std::unique_ptr<FakeHost>> hosts_;
    int64_t nowMs_ = 1'000'000;  // never zero, so a zero time point always means "unset"
    int64_t wallBaseSeconds_;    // seconds since the epoch at nowMs_ == wallBaseAtMs_
    int64_t wallBaseMs_ = 0;
    int64_t wallBaseAtMs_ = 1'000'000;
    int nextSocket_ = 3;
};

}  // namespace tw::test
