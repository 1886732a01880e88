#pragma once
// The two ways the program tells the user of an error: the general error display (an
// error that escaped an event handler) and the report of a settings file it could not
// read or write, which names the file. Both show the error box, with a full stop added
// to a text that lacks one.

#include <string>

namespace tw {

// The error's CP932 text in the error box; no box beyond the nesting bound of boxes
// that network input causes.
void ShowGeneralError(const std::string& text);
// The same for an error that a received packet caused: the box does not take the
// keyboard from what the user is doing.
void ShowNetworkError(const std::string& text);

// Who caused the access: the user (a click, Apply), or the program on its own
// (geometry written when a window closes, settings read when a window opens). Untold:
// the program is ending without a display, so there is nobody left to tell.
enum class SettingsAccess { UserAsked, Unasked, Untold };

// A refused read or write of a settings file: text is "<file>: <reason>" in the
// system's encoding. An unasked access reports each file at most once per run, so a
// read-only folder cannot flood the screen; one the user asked for is always told.
void ReportSettingsError(const std::string& fileName, const std::string& text, SettingsAccess access);
// Forgets which files were reported (each test is a run of its own).
void ForgetReportedSettingsErrors();

}  // namespace tw
