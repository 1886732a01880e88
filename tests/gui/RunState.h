#pragma once
// Everything the program keeps for the whole run, put back before each GUI test, so a
// test sees the same start whichever tests ran before it in the same process.

#include <string>

namespace tw::test {

// Records the values the program starts with; called once, before the first test.
void RecordInitialRunState();
// Closes what a test left open and puts every global of the run back to its start,
// with programPath (ending in "/") as the program directory.
void ResetRunState(const std::string& programPath);

}  // namespace tw::test
