#pragma once
// The help page: resources/help/index.html installed beside the program as
// help/index.html, with one anchor per window and per help topic number.

#include <functional>
#include <string>

class QUrl;

namespace tw {

// The page beside the program (ProgramPath), else the installed copy; "" when none.
std::string HelpFilePath();
// Opens the page in the desktop's browser, at the anchor when one is given. When there
// is no page, or nothing could open it, a warning box says so and names the page's
// path; the result is then false.
bool OpenHelp(const std::string& anchor);
// What opens the page (the desktop's browser; tests replace it).
extern std::function<bool(const QUrl&)> HelpUrlOpener;

}  // namespace tw
