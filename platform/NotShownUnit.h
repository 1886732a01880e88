#pragma once
// What the flood bounds kept from the screen: boxes past the nesting bound, windows
// past the bound of their kind. The user is told once per burst, in one event-window
// line that counts what was not shown: AppEvents().NotShown carries it.

#include <string>

namespace tw {

enum class NotShown {
    OverflowWarning,   // the full received-message queue
    NoAbsenceMessage,  // a peer's "Nothing" answer
    MenuRefused,       // a refused menu request
    LogSaveError,      // the log could not be written
    ErrorBox,          // an error from a received packet
    AbsenceWindow,
    InputLineWindow,
    InputTextWindow,
    InputSelectWindow,
    InputMessageWindow,
};

// Counts one notice or window that was not shown. The line follows once no further one
// has come for a moment (at the latest a few seconds after the first).
void NoteNotShown(NotShown what);
// Whether a box that network input causes may open now (boxes nest less deep than
// their bound); when it may not, it is counted as not shown.
bool MayShowNetworkBox(NotShown what);
// The line for what has been counted so far, at once (nothing when nothing was counted).
void ReportNotShown();
// Drops what has been counted without reporting it (a new run of the desk starts).
void ForgetNotShown();

// The quiet moment and the longest wait, in milliseconds (tests shorten them).
extern int NotShownQuietMs;
extern int NotShownLongestMs;

}  // namespace tw
