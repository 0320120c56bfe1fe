// Flushing output and blocking until input may have come, for at most one
// tick, so that the supervision keeps looking while an idle host sleeps.
#include "io/io_internal.h"
#include "io/serial.h"

namespace marlin {

namespace {
constexpr int TICK_MS = 55;
}

void io_flush(Io& io) {
  if (io.port) serial_pump(io.port);
  io.console.refresh();
  io.last_refresh_tick = io.clock.ticks();
}

void flush_if_tick_passed(Io& io) {
  // Reading the clock costs more than showing a character, so a stream
  // looks at it every few characters; a delayed local stream looks each time.
  constexpr int CHECK_EVERY = 32;
  if (io.char_delay <= 0 && ++io.chars_since_tick_check < CHECK_EVERY) return;
  io.chars_since_tick_check = 0;
  if (io.clock.ticks() != io.last_refresh_tick) io_flush(io);
}

void io_idle(Io& io) {
  io_flush(io);
  int fds[2] = {io.console.input_fd(), -1};
  if (io.port && io.port->line) fds[1] = io.port->line->input_fd();
  io.clock.wait_for_input(fds, 2, TICK_MS);
}

}  // namespace marlin
