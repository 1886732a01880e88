#pragma once
// The options dialog's view of this run's main window and event window.

#include "ui/OptionTarget.h"

namespace tw {

TOptionTarget& MainWindowOptionTarget();

}  // namespace tw
