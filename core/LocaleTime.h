#pragma once
// The designators of morning and afternoon as the locale writes them, for receive times
// and log dates.

#include <string>

namespace tw {

// From LC_TIME, in CP932; "AM" and "PM" where the locale has none or they do not convert.
void LocaleAmPm(std::string& am, std::string& pm);

}  // namespace tw
