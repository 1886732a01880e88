#pragma once
// Waiting in a gtest body: QtTest's QTRY_ macros report to QtTest, which gtest does not
// see, so a wait that runs out there returns early and the test passes. This one
// returns whether the condition came true, for an EXPECT or ASSERT to judge.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>

namespace tw::test {

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(5);
    }
    return true;
}

}  // namespace tw::test
