// The bound on waiting for a full send queue, with a fake queue and a fake clock: a frame
// waits for room together, never longer than its budget, and loses nothing when the
// queue needs only a moment.

#include "platform/SendWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tw {
namespace {

using std::chrono::milliseconds;

// A send queue of some capacity that drains a number of datagrams per millisecond of
// waiting; the clock moves only while the sender waits or pauses.
struct FakeQueue {
    FakeQueue(size_t capacity, double drainPerMs, bool deviceFull)
        : capacity(capacity), drainPerMs(drainPerMs), deviceFull(deviceFull) {}

    size_t capacity;
    double drainPerMs;
    bool deviceFull;  // report the device's queue instead of the socket's
    double queued = 0;
    std::vector<size_t> sent;
    SendWaiting::Clock::time_point clock{milliseconds(1)};
    milliseconds waited{0};

    void Pass(milliseconds ms) {
        clock += ms;
        waited += ms;
        queued = std::max(0.0, queued - drainPerMs * static_cast<double>(ms.count()));
    }

    SendWaiting Waiting() {
        SendWaiting w;
        w.now = [this] { return clock; };
        w.waitForRoom = [this](milliseconds left) {
            // Like poll: back as soon as there is room, or when the time is up.
            for (milliseconds ms{0}; ms < left; ++ms) {
                Pass(milliseconds(1));
                if (queued + 1 <= static_cast<double>(capacity)) return true;
            }
            return false;
        };
        w.pause = [this] { Pass(milliseconds(1)); };
        return w;
    }

    SendAttempt Attempt(size_t i) {
        if (queued + 1 > static_cast<double>(capacity))
            return deviceFull ? SendAttempt::DeviceFull : SendAttempt::QueueFull;
        queued += 1;
        sent.push_back(i);
        return SendAttempt::Sent;
    }
};

TEST(SendWaitTest, AFrameWaitsForAFullQueueWithinOneBudget) {
    struct Case {
        const char* what;
        size_t capacity;
        double drainPerMs;
        bool deviceFull;
        bool allSent;
        milliseconds mostWaited;
    };
    const Case cases[] = {
        // The queue needs a moment now and then: every fragment goes out.
        {"a queue that drains quickly", 40, 5, false, true, milliseconds(60)},
        {"a device queue that drains quickly", 40, 5, true, true, milliseconds(60)},
        // A queue that drains slowly or not at all: the frame gives up once its budget is
        // spent, not after waiting for each of its 255 fragments in turn.
        {"a queue that drains slowly", 40, 0.05, false, false, milliseconds(200)},
        {"a queue that never drains", 40, 0, false, false, milliseconds(200)},
        {"a device queue that never drains", 40, 0, true, false, milliseconds(200)},
        {"room for everything", 255, 0, false, true, milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeQueue q(c.capacity, c.drainPerMs, c.deviceFull);
        const bool sent = SendAllWithin(
            255, [&q](size_t i) { return q.Attempt(i); }, q.Waiting(), milliseconds(200));
        EXPECT_EQ(sent, c.allSent);
        EXPECT_LE(q.waited, c.mostWaited);
        // Whatever went out went out in order and once.
        for (size_t i = 0; i < q.sent.size(); ++i) ASSERT_EQ(q.sent[i], i);
        EXPECT_EQ(q.sent.size() == 255, c.allSent);
    }
}

TEST(SendWaitTest, OtherFailuresEndTheFrameWithoutWaiting) {
    int attempts = 0;
    SendWaiting w;
    w.waitForRoom = [](milliseconds) -> bool {
        ADD_FAILURE() << "waited for a failure that waiting cannot mend";
        return true;
    };
    w.pause = [] { ADD_FAILURE() << "paused for a failure that waiting cannot mend"; };
    EXPECT_FALSE(SendAllWithin(
        3,
        [&attempts](size_t i) {
            ++attempts;
            return i == 1 ? SendAttempt::Failed : SendAttempt::Sent;
        },
        w, milliseconds(200)));
    EXPECT_EQ(attempts, 2);
}

}  // namespace
}  // namespace tw
