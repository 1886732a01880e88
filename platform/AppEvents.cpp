/*
 * Creates the process's one events object on its first use.
 */
#include "platform/AppEvents.h"

namespace tw {

TAppEvents& AppEvents() {
    static TAppEvents events;
    return events;
}

}  // namespace tw
