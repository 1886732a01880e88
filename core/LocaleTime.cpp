#include "core/LocaleTime.h"

#include <langinfo.h>

#include "core/Cp932.h"

namespace tw {

void LocaleAmPm(std::string& am, std::string& pm) {
    // Opening a converter costs far more than a message's other work, and the locale's
    // texts almost never change: they are converted again only when they or the
    // character set differ from the last time.
    struct TLast {
        std::string codeset, amText, pmText, am, pm;
    };
    thread_local TLast last;
    // Copied at once: the C library may reuse the buffer of a text it returned.
    const auto text = [](const char* s) { return std::string(s != nullptr ? s : ""); };
    const std::string codeset = text(nl_langinfo(CODESET));
    const std::string amText = text(nl_langinfo(AM_STR));
    const std::string pmText = text(nl_langinfo(PM_STR));
    if (last.am.empty() || last.codeset != codeset || last.amText != amText || last.pmText != pmText) {
        last = TLast{codeset, amText, pmText, cp932::FromLocale(amText.c_str()), cp932::FromLocale(pmText.c_str())};
        if (last.am.empty()) last.am = "AM";
        if (last.pm.empty()) last.pm = "PM";
    }
    am = last.am;
    pm = last.pm;
}

}  // namespace tw
