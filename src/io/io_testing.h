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
    session_set_port(io, port.get());
    return line;
  }
  void detach() {
    session_set_port(io, nullptr);
    port.reset();
  }

  FakeClock clock;
  Console console;
  Io io{clock, console};
  FakeLine line;
  std::unique_ptr<SerialPort> port;
};

}  // namespace marlin
