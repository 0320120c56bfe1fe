// Countdowns on the BIOS tick count, which runs 0 .. TICKS_PER_DAY - 1 and
// starts again at midnight.
#include "io/io_internal.h"
#include "io/serial.h"

namespace marlin {

namespace {

// Takes in a new look at the tick count: once the count is lower than at the
// last look, midnight has passed and a wrapped expiry now lies in this day.
uint32_t look(Clock& clock, TickTimer& t) {
  uint32_t now = clock.ticks();
  if (now < t.seen) t.wrapped = 0;
  t.seen = now;
  return now;
}

}  // namespace

void tick_timer_start(Clock& clock, TickTimer& t, uint32_t ticks) {
  // A timer cannot count more than a day: beyond that the expiry would
  // land in the same day again and the wrap could not tell the two apart.
  if (ticks >= TICKS_PER_DAY) ticks = TICKS_PER_DAY - 1;
  uint32_t now = clock.ticks();
  t.seen = now;
  t.wrapped = 0;
  if (now + ticks < TICKS_PER_DAY) {
    t.expiry = now + ticks;
  } else {
    t.expiry = now + ticks - TICKS_PER_DAY;
    t.wrapped = 1;
  }
}

bool tick_timer_expired(Clock& clock, TickTimer& t) {
  uint32_t now = look(clock, t);
  if (t.expiry > now) {
    t.wrapped = 0;
    return false;
  }
  return t.wrapped == 0;
}

uint32_t tick_timer_left(Clock& clock, TickTimer& t) {
  if (tick_timer_expired(clock, t)) return 0;
  uint32_t now = t.seen;
  if (t.wrapped) return (TICKS_PER_DAY - now) + t.expiry;
  return t.expiry - now;
}

void countdown_start(Clock& clock, Countdown& c, uint64_t ticks) {
  c.left = ticks;
  c.last_look = clock.ticks();
}

uint64_t countdown_left(Clock& clock, Countdown& c) {
  uint32_t now = clock.ticks();
  uint32_t elapsed = now >= c.last_look ? now - c.last_look : now + TICKS_PER_DAY - c.last_look;
  c.last_look = now;
  c.left -= elapsed < c.left ? elapsed : c.left;
  return c.left;
}

void tick_wait(Io& io, uint32_t ticks) {
  TickTimer t;
  tick_timer_start(io.clock, t, ticks);
  while (!tick_timer_expired(io.clock, t)) {
    io_flush(io);
    // Sleep without watching the console or the line: a key that waits
    // unread would otherwise wake every wait at once and make this spin.
    // Output still queued for the line moves on as the line takes it.
    int64_t ms = io.clock.ms_until_ticks(tick_timer_left(io.clock, t));
    int out_fd = -1;
    if (io.port && io.port->line && serial_output_pending(io.port.get()) > 0) {
      out_fd = io.port->line->output_fd();
      if (ms > 55) ms = 55;
    }
    io.clock.wait_for_io(nullptr, 0, out_fd, static_cast<int>(ms));
  }
  if (io.port && io.port->line) io.port->line->refresh();
}

}  // namespace marlin
