#pragma once
// What the network engine needs from the machine it runs on. The engine owns no
// socket, no clock and no timer of its own: production code gives it a Qt host,
// tests give it a host on a fake broadcast segment with a virtual clock.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Window messages the engine's hidden window understands.
inline constexpr unsigned WM_TIMER = 0x0113;
inline constexpr unsigned WM_TWN_SOCKET = 1125;  // WM_USER + 101
inline constexpr intptr_t FD_READ = 1;

struct Datagram {
    std::string bytes;        // as received; one longer than 512 bytes is dropped by the engine
    uint32_t sourceIPv4 = 0;  // host byte order
};

struct LocalTime {
    int year = 0, month = 0, day = 0, dayOfWeek = 0;
    int hour = 0, minute = 0, second = 0, milliseconds = 0;
};

class EngineHost {
public:
    // The hidden window's procedure: (message, wParam, lParam).
    using WindowProc = std::function<void(unsigned, uintptr_t, intptr_t)>;
    // Receives the text of every exception that escapes the window procedure.
    using ErrorHandler = std::function<void(const std::string&)>;

    virtual ~EngineHost() = default;

    // The hidden window: the host calls the procedure with WM_TWN_SOCKET/FD_READ once
    // per waiting datagram and with WM_TIMER/id when a timer fires.
    virtual intptr_t AllocateHWnd(WindowProc proc) {
        proc_ = std::move(proc);
        return 1;
    }
    virtual void DeallocateHWnd() { proc_ = nullptr; }

    // Any local address on the port, broadcast and address reuse allowed, non-blocking.
    // Returns the socket number, or -1.
    virtual int OpenSocket(uint16_t port) = 0;
    virtual void CloseSocket() = 0;
    virtual bool SendTo(std::string_view bytes, uint32_t ipv4, uint16_t port) = 0;
    // The datagrams of one frame in order; false at the first that could not be sent.
    // A host that waits for a full send queue bounds the wait for the frame as a whole.
    virtual bool SendDatagrams(const std::vector<std::string>& datagrams, uint32_t ipv4, uint16_t port) {
        for (const auto& datagram : datagrams)
            if (!SendTo(datagram, ipv4, port)) return false;
        return true;
    }
    // Reads one waiting datagram into `into`, whose buffer is reused from one datagram
    // to the next; false when none waits or the read failed.
    virtual bool ReceiveFrom(Datagram& into) = 0;

    // Repeating timers, like the platform's: setting an id again restarts it.
    virtual bool SetTimer(unsigned id, unsigned ms) = 0;
    virtual void KillTimer(unsigned id) = 0;

    virtual LocalTime GetLocalTime() = 0;
    // The morning and afternoon designators of receive times, in CP932: the platform's
    // locale, where a host has one.
    virtual void GetTimeDesignators(std::string& am, std::string& pm) {
        am = "AM";
        pm = "PM";
    }
    virtual std::chrono::steady_clock::time_point Now() = 0;
    virtual std::string GetComputerName() = 0;    // at most 15 bytes
    virtual std::string GetLocalIPAddress() = 0;  // dotted text, "" when there is none
    // Asked again while the engine is open, to follow a machine whose address changed
    // (renumbered, moved to another network): the own address as it is now, or "" when
    // it cannot tell without waiting (the engine then keeps the one it has).
    virtual std::string RecheckIPAddress() { return GetLocalIPAddress(); }
    virtual uint32_t Random(uint32_t below) = 0;  // 0 <= r < below

    void SetErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }

protected:
    // Runs the window procedure; an exception that leaves it goes to the error handler.
    void Post(unsigned msg, uintptr_t wParam, intptr_t lParam) {
        if (!proc_) return;
        try {
            proc_(msg, wParam, lParam);
        } catch (const std::exception& e) {
            if (errorHandler_) errorHandler_(e.what());
        } catch (...) {
            if (errorHandler_) errorHandler_("Unknown error");
        }
    }
    bool HasWindow() const { return static_cast<bool>(proc_); }

private:
    WindowProc proc_;
    ErrorHandler errorHandler_;
};

}  // namespace tw
