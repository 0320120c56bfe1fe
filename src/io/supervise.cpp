// Supervision of a call: lost carrier, the time limit with its two-minute
// warning, and the inactivity time-out with its one-minute warning.
#include "io/io_internal.h"
#include "io/serial.h"

namespace marlin {

namespace {
const char TIME_WARNING[] = "\n** WARNING: TIME LIMIT WILL EXPIRE IN TWO MINUTES **\n";
const char INACTIVITY_WARNING[] = "\n** WARNING: DISCONNECT IN ONE MINUTE IF NO INPUT RECEIVED **\n";

// A warning must be readable even when it falls due while a password is
// typed (OUT_MASK on): it goes out unmasked and the mask is put back.
void send_warning(Io& io, const char* text) {
  const bool mask = io.out.mask;
  io.out.mask = false;
  try {
    session_puts(io, text);
  } catch (...) {
    io.out.mask = mask;
    throw;
  }
  io.out.mask = mask;
}
}  // namespace

void time_limit_start(Io& io, int minutes) {
  if (minutes <= 0) {
    io.supervision.limit_running = false;
    return;
  }
  io.supervision.limit_running = true;
  countdown_start(io.clock, io.supervision.limit_timer, static_cast<uint64_t>(minutes) * TICKS_PER_MINUTE);
}

uint64_t time_limit_ticks_left(Io& io) { return io.supervision.limit_running ? countdown_left(io.clock, io.supervision.limit_timer) : 0; }

int time_left(Io& io) {
  if (!io.supervision.limit_running) return 0;
  return static_cast<int>(time_limit_ticks_left(io) / TICKS_PER_MINUTE);
}

int time_left_warn(Io& io) {
  if (!io.supervision.limit_running) return TIME_LIMIT_SENTINEL;
  int m = static_cast<int>(time_limit_ticks_left(io) / TICKS_PER_MINUTE);
  if (m == 2 && !io.supervision.two_minute_warning_given) {
    // Marked first: the warning's own new lines come back here.
    io.supervision.two_minute_warning_given = true;
    send_warning(io, TIME_WARNING);
  }
  return m;
}

void session_supervise(Io& io) {
  if (io.in.check_carrier && io.port && !serial_carrier(io.port.get())) end_call(END_LOST_CARRIER);
  if (io.supervision.limit_running && time_left_warn(io) == 0) end_call(END_TIME_LIMIT);
  if (io.supervision.logon_limit_running && tick_timer_expired(io.clock, io.supervision.logon_timer)) {
    io.supervision.logon_limit_running = false;
    end_call(END_INPUT_TIMEOUT);
  }
}

void logon_limit_start(Io& io, int minutes) {
  io.supervision.logon_limit_running = minutes > 0;
  if (io.supervision.logon_limit_running)
    tick_timer_start(io.clock, io.supervision.logon_timer, static_cast<uint32_t>(minutes) * TICKS_PER_MINUTE);
}

void logon_limit_stop(Io& io) { io.supervision.logon_limit_running = false; }

void inactivity_arm(Io& io, bool one_minute) {
  if (!one_minute) io.supervision.inactivity_count = 0;
  int minutes = one_minute ? 1 : io.in.timeout_minutes;
  if (minutes < 0) minutes = 0;
  tick_timer_start(io.clock, io.supervision.inactivity_timer, static_cast<uint32_t>(minutes) * TICKS_PER_MINUTE);
}

void inactivity_check(Io& io) {
  if (!io.in.timeout || !tick_timer_expired(io.clock, io.supervision.inactivity_timer)) return;
  int count = ++io.supervision.inactivity_count;
  if (count >= 2) end_call(END_INPUT_TIMEOUT);
  send_warning(io, INACTIVITY_WARNING);
  // A page pause inside the warning runs a key wait of its own, which
  // starts its count afresh; this wait's count is kept.
  io.supervision.inactivity_count = count;
  inactivity_arm(io, true);
}

}  // namespace marlin
