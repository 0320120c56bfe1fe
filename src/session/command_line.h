// The host's command line: -B baud, -C port, -E code, -M, -N node, -T minutes.
#pragma once

#include <string>
#include <vector>

#include "io/session_state.h"

namespace marlin {

// Reads the options into `state`. Options come first; the first argument not
// starting with '-' ends them, and it and all later ones are ignored. The
// letter is case-insensitive and the number follows it directly (no digits =
// 0). Returns false for an unknown letter (the caller ends the run through
// the fatal-error path with "Invalid command line option").
bool parse_command_line(const std::vector<std::string>& args, SessionState& state);

}  // namespace marlin
