#pragma once
// The message log "Tellwater2.LOG": entries newest first, each closed by a line of
// 80 hyphens. Writes rewrite the file atomically; a failed write leaves it as it was.

#include <string>
#include <vector>

#include "network/EngineHost.h"

namespace tw {

inline constexpr const char* kLogFileName = "Tellwater2.LOG";

// (Helper writing this file: declare WriteLog, the reader and the two deletions here.)

}  // namespace tw
