#pragma once
// The help page: resources/help/index.html installed beside the program as
// help/index.html, with one anchor per window and per help topic number.

#include <string>

namespace tw {

// The page beside the program (ProgramPath), else the installed copy; "" when none.
std::string HelpFilePath();
// Opens the page in the desktop's browser, at the anchor when one is given. Returns
// false when there is no page or nothing could open it.
bool OpenHelp(const std::string& anchor);

}  // namespace tw
