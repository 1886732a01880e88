#pragma once
// Writing one log entry from a window: the file under ProgramPath, the save-error box,
// and the notice to an open log viewer.

#include <cstdint>
#include <functional>
#include <string>

namespace tw {

// Kind 0 is a sent message, any other a received one. The entry is dated now and
// written when the current event-loop turn ends, together with every other entry of
// that turn in one rewrite of the file (a burst of arrivals would otherwise rewrite a
// large log once per message). A failed save shows the warning box once per entry and
// loses the entries; the caller goes on.
void WriteLog(uint8_t kind, const std::string& sender, const std::string& receiver, const std::string& message);

// Writes the waiting entries now. Whatever reads or rewrites the log file itself (the
// log viewer's load and deletions) calls this first.
void FlushLog();
// Drops the entries not yet written (a new run of the desk starts).
void DiscardPendingLog();

// Set by the log viewer while it is open: receives each written entry (kind, sender,
// receiver, date text, message).
extern std::function<void(uint8_t, const std::string&, const std::string&, const std::string&, const std::string&)>
    LogEntryWritten;

}  // namespace tw
