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

// What the sysop asked for before any run: --help or --version among the
// options, which are answered without starting a run.
enum class CommandLineRequest { run, help, version };
CommandLineRequest command_line_request(const std::vector<std::string>& args);

// The usage text of `marlin --help` (and of a bad option, on standard error).
extern const char* const MARLIN_USAGE;

}  // namespace marlin
