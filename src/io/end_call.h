// The non-local returns of the system: a call cut off by lost carrier, input
// time-out or the time limit, and a fatal error, unwind from any depth to the
// session's return point. Deliberately not derived from std::exception, so
// that no ordinary handler swallows them.
#pragma once

#include <string>

namespace marlin {

constexpr int END_LOST_CARRIER = 2;
constexpr int END_INPUT_TIMEOUT = 3;
constexpr int END_TIME_LIMIT = 4;

struct EndCall {
  int reason;
};

[[noreturn]] inline void end_call(int reason) { throw EndCall{reason}; }

// A fault the run cannot go on after (a main menu that cannot be loaded, a
// user log without the sysop's record): thrown by any layer, handled at the
// session's return point, which logs it, hangs up and ends the run.
struct FatalError {
  std::string message;
};

[[noreturn]] inline void fatal(const std::string& message) { throw FatalError{message}; }

// Ending the process (program_exit, fatal errors) unwinds to main with the
// exit code, so that every resource is released on the way out.
struct ProgramExit {
  int code;
};

}  // namespace marlin
