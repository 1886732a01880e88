#pragma once
// The wall clock as the engine's LocalTime, for what the windows date themselves
// (log entries, the log viewer's "as of" line).

#include "network/EngineHost.h"

namespace tw {

// Now, in local time, to the millisecond; dayOfWeek 0 is Sunday.
LocalTime LocalNow();

}  // namespace tw
