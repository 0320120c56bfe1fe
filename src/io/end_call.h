// The one non-local return of the system: a call cut off by lost carrier,
// input time-out or the time limit unwinds from any depth to the session's
// return point. Deliberately not derived from std::exception, so that no
// ordinary handler swallows it.
#pragma once

namespace marlin {

constexpr int END_LOST_CARRIER = 2;
constexpr int END_INPUT_TIMEOUT = 3;
constexpr int END_TIME_LIMIT = 4;

struct EndCall {
  int reason;
};

[[noreturn]] inline void end_call(int reason) { throw EndCall{reason}; }

// Ending the process (program_exit, fatal errors) unwinds to main with the
// exit code, so that every resource is released on the way out.
struct ProgramExit {
  int code;
};

}  // namespace marlin
