// An I/O core over a fake clock, a headless console and, when attached, a
// fake line as the caller's port: the smallest rig for tests of this layer
// and of the prompts built on it.
#pragma once

#include <memory>

#include "io/io.h"
#include "io/serial.h"
#include "platform/console.h"
#include "platform/fake_clock.h"
#include "platform/fake_line.h"

namespace marlin {

struct IoRig {
  // Makes the fake line the caller's port (carrier on).
  FakeLine& attach() {
    port = serial_open_line(clock, line, 1);
    return line;
  }
  void detach() { port.reset(); }

  FakeClock clock;
  Console console;
  FakeLine line;  // before the I/O core: the port over it goes first
  Io io{clock, console};
  std::unique_ptr<SerialPort>& port = io.port;
};

}  // namespace marlin
