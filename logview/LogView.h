#pragma once
// What the other windows need of the log viewer.

namespace tw {

// Opens the log viewer, or raises the open one.
void ShowLogForm();

}  // namespace tw
