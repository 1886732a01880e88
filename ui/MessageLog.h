#pragma once
// Writing one log entry from a window: the file under ProgramPath, the save-error box,
// and the notice of each written entry (AppEvents().LogEntryWritten) to an open viewer.

#include <cstdint>
#include <string>

namespace tw {

// Kind 0 is a sent message, any other a received one. The entry is dated now and
// handed to the log's writing thread when the current event-loop turn ends, together
// with every other entry of that turn, for one rewrite of the file (a burst of arrivals
// would otherwise rewrite a large log once per message, and the window would wait for
// each). When the rewrite is done, the window thread tells an open viewer, or shows the
// warning box once per entry of a failed save, whose entries are lost; the caller goes
// on. The program does not end before every entry handed over is written.
void WriteLog(uint8_t kind, const std::string& sender, const std::string& receiver, const std::string& message);

// Hands the waiting entries to the writing thread now, without waiting for the rewrite.
void SubmitLog();

// Writes the waiting entries and waits until every rewrite is done, then tells the
// viewer or shows the failures. Whatever reads or rewrites the log file itself (the log
// viewer's load and deletions) calls this first.
void FlushLog();
// Drops the entries not yet written (a new run of the desk starts).
void DiscardPendingLog();

}  // namespace tw
