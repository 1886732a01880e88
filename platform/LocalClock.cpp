/*
 * Fills LocalTime from a single reading of the clock, so date and time still agree at midnight.
 */
#include "platform/LocalClock.h"

#include <QDateTime>

namespace tw {

LocalTime LocalNow() {
    const QDateTime now = QDateTime::currentDateTime();
    LocalTime t;
    t.year = now.date().year();
    t.month = now.date().month();
    t.day = now.date().day();
    // Qt numbers Monday 1 to Sunday 7; the remainder turns only Sunday into 0.
    t.dayOfWeek = now.date().dayOfWeek() % 7;
    t.hour = now.time().hour();
    t.minute = now.time().minute();
    t.second = now.time().second();
    t.milliseconds = now.time().msec();
    return t;
}

}  // namespace tw
