// The ends of a run that do not go through the session's return point: the
// fatal-error path and the program exit.
#pragma once

#include <string>

#include "io/end_call.h"

namespace marlin {

struct Bbs;

// Clears the local screen, logs "Fatal Error: <message>", hangs up and closes
// the port, closes the message base and ends the run with exit code 0.
[[noreturn]] void fatal_error(Bbs& bbs, const std::string& message);
// Runs f; a FatalError thrown on the way is handled as by fatal_error, so
// that it ends the run with exit code 0 (ProgramExit). The return point runs
// the whole run this way; tests run single steps.
template <typename F>
void fatal_guard(Bbs& bbs, F&& f) {
  try {
    f();
  } catch (const FatalError& e) {
    fatal_error(bbs, e.message);
  }
}

// Clears the local screen, restores the cursor, releases the message base and
// the user index and ends the run with `code` (unwinds to main).
[[noreturn]] void program_exit(Bbs& bbs, int code);

}  // namespace marlin
