// Flushing output and blocking until input may have come or the next thing
// that is due, so that an idle host sleeps instead of waking once a tick.
#include "io/io_internal.h"
#include "io/serial.h"

namespace marlin {

namespace {
constexpr int TICK_MS = 55;

// Blocks on the console and, when `watch_line`, the line, for at most
// `ticks`; what is queued for the line or a line that must be looked at for
// its status bring the wait back sooner.
void idle_wait(Io& io, uint32_t ticks, bool watch_line) {
  io_flush(io);
  if (ticks > IDLE_MAX_TICKS) ticks = IDLE_MAX_TICKS;
  int64_t ms = io.clock.ms_until_ticks(ticks);
  int fds[2] = {io.console.input_fd(), -1};
  int out_fd = -1;
  Line* line = io.port ? io.port->line : nullptr;
  if (line) {
    if (watch_line) fds[1] = line->input_fd();
    if (line->output_pending() > 0) {
      // Queued output moves on as soon as the line takes it.
      out_fd = line->output_fd();
      if (ms > TICK_MS) ms = TICK_MS;
    }
    int poll_ms = line->status_poll_ms();
    if (poll_ms >= 0 && ms > poll_ms) ms = poll_ms;
  }
  if (ms < 1) ms = 1;
  io.clock.wait_for_io(fds, 2, out_fd, static_cast<int>(ms));
  if (line) line->refresh();
}

}  // namespace

void io_flush(Io& io) {
  if (io.port) serial_pump(io.port.get());
  io.console.refresh();
  io.pacing.last_refresh_tick = io.clock.ticks();
  io.pacing.console_look = true;
}

void flush_if_tick_passed(Io& io, int chars) {
  // Reading the clock costs more than showing a character, so a stream
  // looks at it every few characters; a delayed local stream looks each time.
  constexpr int CHECK_EVERY = 32;
  io.pacing.chars_since_tick_check += chars;
  if (io.out.char_delay <= 0 && io.pacing.chars_since_tick_check < CHECK_EVERY) return;
  io.pacing.chars_since_tick_check = 0;
  if (io.clock.ticks() != io.pacing.last_refresh_tick) io_flush(io);
}

void flush_runs_if_tick_passed(Io& io, size_t chars) {
  // Runs come where output flows as fast as it is made, unless the line's
  // pace holds it back: then a tick passes in a few dozen characters.
  const size_t check_every = serial_paced(io.port.get()) ? 32 : 1024;
  io.pacing.run_chars_since_tick_check += chars;
  if (io.pacing.run_chars_since_tick_check < check_every) return;
  io.pacing.run_chars_since_tick_check = 0;
  if (io.clock.ticks() != io.pacing.last_refresh_tick) io_flush(io);
}

void io_idle(Io& io, uint32_t ticks) { idle_wait(io, ticks, true); }

void io_idle_console(Io& io, uint32_t ticks) { idle_wait(io, ticks, false); }

uint32_t supervision_ticks(Io& io) {
  uint32_t n = IDLE_MAX_TICKS;
  // The time limit acts when its whole minutes left change (the warning at
  // two, the end below one).
  if (io.supervision.limit_running) {
    uint32_t next = static_cast<uint32_t>(time_limit_ticks_left(io) % TICKS_PER_MINUTE) + 1;
    if (next < n) n = next;
  }
  if (io.supervision.logon_limit_running) {
    uint32_t left = tick_timer_left(io.clock, io.supervision.logon_timer);
    if (left < 1) left = 1;
    if (left < n) n = left;
  }
  if (io.in.timeout) {
    uint32_t left = tick_timer_left(io.clock, io.supervision.inactivity_timer);
    if (left < 1) left = 1;
    if (left < n) n = left;
  }
  return n;
}

}  // namespace marlin
