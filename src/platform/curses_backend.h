// The local console on the terminal the host runs in, through ncursesw.
#pragma once

#include <memory>

#include "platform/console.h"

namespace marlin {

// Takes over the terminal on standard input and output; nullptr when the
// terminal cannot be driven (unknown terminal type). Only one may exist.
std::unique_ptr<ConsoleBackend> make_curses_backend();

}  // namespace marlin
