// One run of the host over an already built Bbs: command line, start-up, the
// wait for a call, the call itself through the command loop, and the end.
#pragma once

#include <string>
#include <vector>

namespace marlin {

struct Bbs;

// The exit code of the run (every end of a run comes back here).
int marlin_main(Bbs& bbs, const std::vector<std::string>& args);

// The session's return point: entered with the reason of an EndCall, it
// stops supervision, shows and logs the reason, runs the end-of-call
// sequence and gives the session's result.
int end_call_handler(Bbs& bbs, int reason);

}  // namespace marlin
