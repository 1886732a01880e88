#pragma once
// How long sending may wait for a full send queue. A long message is many datagrams at
// once, and one lost fragment loses the whole message, so a full queue is waited for;
// but the wait is bounded for a frame as a whole, so the event loop never stalls for
// seconds. Kept apart from the socket calls so the bound can be tested with a fake queue
// and a fake clock.

#include <chrono>
#include <cstddef>
#include <functional>

namespace tw {

enum class SendAttempt {
    Sent,
    QueueFull,   // the socket's queue: waiting for room makes sense
    DeviceFull,  // the device's queue: the socket reports room at once, so pause instead
    Failed,      // anything else: waiting would not help
};

struct SendWaiting {
    using Clock = std::chrono::steady_clock;
    // Waits up to the given time for room in the socket's queue; false when none came.
    std::function<bool(std::chrono::milliseconds)> waitForRoom;
    // A short pause while the device's queue is full.
    std::function<void()> pause;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

// Sends datagrams 0 to count - 1 in order through attempt(i), all of them together
// waiting for room no longer than `budget`. False at the first datagram not sent.
inline bool SendAllWithin(size_t count, const std::function<SendAttempt(size_t)>& attempt, const SendWaiting& w,
                          std::chrono::milliseconds budget) {
    const auto deadline = w.now() + budget;
    for (size_t i = 0; i < count; ++i) {
        for (;;) {
            const SendAttempt result = attempt(i);
            if (result == SendAttempt::Sent) break;
            if (result == SendAttempt::Failed) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - w.now());
            if (left.count() <= 0) return false;
            if (result == SendAttempt::DeviceFull)
                w.pause();
            else if (!w.waitForRoom(left))
                return false;
        }
    }
    return true;
}

}  // namespace tw
