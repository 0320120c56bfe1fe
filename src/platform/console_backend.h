// The choice of the local console: the terminal the host runs in, or none
// (headless: the screen is kept in memory only and no keys come in).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/environment.h"

namespace marlin {

// Whether to drive the terminal: both standard input and output are
// terminals, the terminal type is known and not "dumb", and
// MARLIN_CONSOLE is not "headless".
bool console_wants_terminal(const std::optional<std::string>& marlin_console,
                            const std::optional<std::string>& term, bool stdin_tty, bool stdout_tty);

// The backend for the run's console; nullptr means headless.
std::unique_ptr<ConsoleBackend> make_console_backend(Environment& env);

}  // namespace marlin
