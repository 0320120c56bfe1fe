// The host: serves one call per run and ends with an exit code that tells the
// batch file around it why.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_backend.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/line_factory.h"
#include "platform/line_stdio.h"
#include "platform/version.h"
#include "session/bbs.h"
#include "session/command_line.h"
#include "session/marlin_main.h"

int main(int argc, char** argv) {
  using namespace marlin;
  std::vector<std::string> args(argv + 1, argv + argc);
  switch (command_line_request(args)) {
    case CommandLineRequest::help:
      std::fputs(MARLIN_USAGE, stdout);
      return 0;
    case CommandLineRequest::version:
      std::fputs(version_line("marlin").c_str(), stdout);
      return 0;
    case CommandLineRequest::run:
      break;
  }
  SystemEnvironment env;
  std::unique_ptr<Clock> clock = make_system_clock(env.get_or("MARLIN_CLOCK", ""));
  Console console;
  // A caller on standard input and output leaves the console without a terminal.
  bool caller_on_stdio = line_setting_is_stdio(line_setting_for(env, 1)) ||
                         line_setting_is_stdio(line_setting_for(env, 2));
  if (!caller_on_stdio) console.set_backend(make_console_backend(env));
  Bbs bbs(*clock, console, env);
  LockStats lock_waits;
  set_lock_stats(&lock_waits);
  bbs.lock_stats = &lock_waits;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) bbs.session.home_dir = cwd;
  if (caller_on_stdio) {
    // An SSH caller's terminal: its type came as TERM, its size is on the pty.
    CallerTerminal t = stdio_caller_terminal(STDIN_FILENO, env.get_or("TERM", ""));
    bbs.session.caller_terminal_type = t.type;
    bbs.session.caller_columns = t.columns;
    bbs.session.caller_rows = t.rows;
  }
  bbs.open_line = [&bbs](int com_port) -> std::unique_ptr<Line> {
    std::string setting = line_setting_for(bbs.env, com_port);
    if (setting.empty()) return nullptr;
    return line_for_port(setting, bbs.session.home_dir, com_port);
  };
  int code = marlin_main(bbs, args);
  if (!bbs.fatal_message.empty()) {
    // The screen was cleared and the log may be off: the sysop reads it here,
    // once the console has given the terminal back.
    console.set_backend(nullptr);
    std::fprintf(stderr, "marlin: Fatal Error: %s\n", bbs.fatal_message.c_str());
    if (bbs.fatal_message == "Invalid command line option") std::fputs(MARLIN_USAGE, stderr);
  }
  return code;
}
