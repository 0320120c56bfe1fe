// External programs ("doors", transfer programs and whatever else the sysop
// names) run from a command line while the caller stays on the line, and the
// door file that describes the caller to them.
#pragma once

#include <string>
#include <vector>

#include "platform/environment.h"

namespace marlin {

struct Bbs;

constexpr size_t COMMAND_WORDS_MAX = 79;

// The prompt text set in the environment while an external program runs.
extern const char* const EXTERNAL_PROMPT;

// Splits a command line at single spaces: each space ends a word, so two
// spaces in a row give an empty word. At most COMMAND_WORDS_MAX words; the
// first names the program.
std::vector<std::string> split_command(const std::string& line);

// Runs the program named by words[0] with the words as its arguments, in
// work_dir, and waits for it; its exit code, or -1 if it cannot be found or
// started. Never involves a shell. During a remote call the program has the
// caller's line on its standard input and output. `last_dir` receives the
// directory the program was working in when it ended (empty if unknown).
int run_program(Bbs& bbs, const std::vector<std::string>& words, std::string* last_dir = nullptr);

// The environment every external program gets (doors, transfer programs, the
// restart command), built for it rather than passed on whole: what the host
// was started with may hold what an SSH caller's client sent (SSH_*, LC_*),
// the host's own MARLIN_* settings and whatever else its service had. It has
// PATH (default /usr/local/bin:/usr/bin:/bin), HOME (default the system
// directory), USER, LOGNAME, TZ and PROMPT when the host has them; TERM and
// LANG for the terminal the program talks to; the variables the sysop names
// in MARLIN_DOOR_ENV, as the host has them; and NODE, DOOR_DIR (the node's
// door-file directory, ending in "/"), DORINFO, DOOR_SYS, DOOR32_SYS and
// CHAIN_TXT (the door files' paths).
EnvironmentEntries program_environment(Bbs& bbs);

// PROMPT around an external program: prompt_save gives the current value
// (empty when unset), prompt_set sets it (inherited by every program started
// afterwards), prompt_restore puts the saved value back.
std::string prompt_save(Bbs& bbs);
void prompt_set(Bbs& bbs, const std::string& text);
void prompt_restore(Bbs& bbs, const std::string& saved);

// Name of the door file for this node: DORINFO<node>.DEF.
std::string door_file_name(const Bbs& bbs);
// Writes the door file in work_dir (through a temporary name, renamed into
// place); logs "Can't create new <name> file" and returns false on failure.
bool write_door_file(Bbs& bbs);

// Function code 140: runs the command line as an external program with the
// door file written (not for a transfer's protocol entry, whose program
// reads none), and takes the session back afterwards. The exit code is kept
// in last_exit_code.
void run_external(Bbs& bbs, const std::string& command_line);

}  // namespace marlin
