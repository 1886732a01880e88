#pragma once
// Writing one log entry from a window: the file under ProgramPath, the save-error box,
// and the notice to an open log viewer.

#include <cstdint>
#include <functional>
#include <string>

namespace tw {

// Kind 0 is a sent message, any other a received one. A failed save shows the warning
// box and loses the entry; the caller goes on.
void WriteLog(uint8_t kind, const std::string& sender, const std::string& receiver, const std::string& message);

// Set by the log viewer while it is open: receives each written entry (kind, sender,
// receiver, date text, message).
extern std::function<void(uint8_t, const std::string&, const std::string&, const std::string&, const std::string&)>
    LogEntryWritten;

}  // namespace tw
