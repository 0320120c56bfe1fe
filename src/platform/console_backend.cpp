/*
 * Settles at startup whether the console gets a curses terminal or stays headless, keeping the
 * decision apart from the environment and descriptor lookups that feed it.
 */
#include "platform/console_backend.h"

#include <unistd.h>

#include "platform/curses_backend.h"
#include "platform/text_utils.h"

namespace marlin {

bool console_wants_terminal(const std::optional<std::string>& marlin_console,
                            const std::optional<std::string>& term, bool stdin_tty, bool stdout_tty) {
  // Other values fall through to the checks below, so the variable can refuse a terminal but not
  // force one.
  if (marlin_console) {
    if (same_ignoring_case(*marlin_console, "headless")) return false;
  }
  if (!stdin_tty || !stdout_tty) return false;
  return term && !term->empty() && *term != "dumb";
}

std::unique_ptr<ConsoleBackend> make_console_backend(Environment& env) {
  if (!console_wants_terminal(env.get("MARLIN_CONSOLE"), env.get("TERM"), ::isatty(0) == 1,
                              ::isatty(1) == 1))
    return nullptr;
  return make_curses_backend();
}

}  // namespace marlin
