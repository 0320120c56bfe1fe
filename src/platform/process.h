// Running an external program and waiting for it: the argument list goes to
// the program as it is (never through a shell), other descriptors are closed
// across the exec, the environment is exactly the one given, and the caller's
// line can be handed to it through a pseudo-terminal that the host relays to
// and from the line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace marlin {

class Line;

// Finds the program a command names, as the system's loader does: a name with
// a directory part is taken as it stands (relative names from `dir`); a bare
// name is looked for along the directories of `path` (a PATH value). A name
// without an extension is also tried with .COM and .EXE. Empty when nothing
// executable is found.
std::string find_program(const std::string& name, const std::string& dir, const std::string& path);

struct ProcessOptions {
  // The program's working directory (it also becomes the base of a relative
  // program name).
  std::string dir;
  // The program's whole environment: these variables and no others. Nothing
  // of the host's own environment is passed on unless it is listed here, so
  // the caller of process_run decides what a program may see.
  std::vector<std::pair<std::string, std::string>> environment;
  // The caller's line. When set, the program gets a pseudo-terminal in raw mode
  // as its controlling terminal and standard input, output and error; the host
  // relays bytes both ways unchanged until the program ends. When null, the
  // program inherits the host's terminal and runs in the foreground.
  Line* line = nullptr;
  // With a line: the program gets it as a plain byte stream (a socket pair:
  // standard input, output and error, no terminal) instead of a
  // pseudo-terminal. For programs that speak a protocol rather than draw a
  // screen: lrzsz flushes its terminal as it ends, which on a pseudo-terminal
  // throws away whatever it wrote last that the host had not read yet (the
  // final ACK of an XMODEM or YMODEM receiver). A stream loses nothing.
  bool stream = false;
  // Bytes already taken from the line that belong to the program.
  std::string pending_input;
  // A program of the sysop's at the local console (a shell, an editor): when
  // the host runs on a terminal, the program's standard output and error are
  // that terminal too, even where the host's own were sent elsewhere (a log),
  // so that a shell knows it is interactive and messages reach the sysop.
  bool console_program = false;
  // After the carrier is lost the program's process group gets SIGHUP, and
  // SIGKILL when it is still there this many milliseconds later.
  int hangup_grace_ms = 3000;
  // With a line, when not 0: a program to which the caller has sent nothing
  // this many milliseconds after its start is ended (SIGTERM to its process
  // group, SIGKILL after the grace above). A transfer the caller's terminal
  // never takes up ends in seconds instead of at the program's own long
  // time-outs, or never (a receiver waits for its sender for good).
  int start_watch_ms = 0;
};

struct ProcessResult {
  // The program's exit code; 128 + the signal number when a signal ended it;
  // -1 when it could not be started.
  int exit_code = -1;
  // The directory the program was last seen working in (empty if unknown).
  std::string last_dir;
  // The line lost its carrier while the program ran.
  bool carrier_lost = false;
  // The program was ended by the start watch: the caller never answered it.
  bool never_started = false;
};

// Starts `path` with `argv` (argv[0] included) and waits for it to end.
ProcessResult process_run(const std::string& path, const std::vector<std::string>& argv,
                          const ProcessOptions& options);

}  // namespace marlin
