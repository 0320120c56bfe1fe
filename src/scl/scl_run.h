// The script interpreter: runs a script file line by line, talking to the
// caller through the terminal, writing answers to an output file or the
// printer, and calling function codes through the session.
#pragma once

#include <functional>
#include <string>

namespace marlin {

struct Io;

// Scripts started from inside scripts (#FUNCTION 127) may nest this deep.
constexpr int SCL_NESTING_MAX = 8;

// What lives longer than one script: how many are running now, and whether
// the nesting limit has been hit since the outermost one started. From then
// on that script starts no more scripts, so one that starts itself several
// times over cannot multiply its runs level by level.
struct SclState {
  int depth = 0;
  bool runaway = false;
};

// What a script reaches beyond the terminal, given by the session that runs
// it. Every hook may be empty (it then does nothing; the printer then cannot
// be written).
struct SclHost {
  Io& io;
  SclState& state;
  // The directory script, output and result files are opened from; names
  // go through the DOS-name resolver.
  std::string dir;
  // Turns a name into a path, in place of the resolver over `dir` (the
  // session's resolver knows the drive settings). May be empty.
  std::function<std::string(const std::string& name)> resolve;
  // Shows a text to the caller and writes it to the system log.
  std::function<void(const std::string& text)> report;
  // Expands the command macros of a statement line in place.
  std::function<void(std::string& line)> expand;
  // Performs a function code with its two arguments (#FUNCTION).
  std::function<void(int code, const std::string& arg1, const std::string& arg2)> function;
  // Clears the screen as function code 126 does (#CLS).
  std::function<void()> clear_screen;
  // Sends text to the printer; false when it cannot be written.
  std::function<bool(const std::string& text)> print;
};

// Runs the script `file`. A file that cannot be opened does nothing. The
// script's variables and output file are its own and released at its end,
// also when the call ends inside it.
void scl_run(SclHost& host, const std::string& file);

}  // namespace marlin
