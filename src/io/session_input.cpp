// Keys in: the blocking waits under supervision, the non-blocking poll, the
// pause keys and the conversions every key goes through.
#include "io/caller_keys.h"
#include "io/io_internal.h"
#include "io/serial.h"

namespace marlin {

int convert_key(Io& io, int key) {
  // Extended keys beyond 255 (F11, F12, Ctrl-Up, ...) are no characters: they
  // pass unchanged, since stripping bit 7 would turn them into control keys.
  if (key > 255) return key;
  if (io.in.strip_high_bit) key &= 0x7F;
  if (io.in.upper_case || io.out.upper_case) key = ascii_upper(key);
  return key;
}

int poll_one_side(Io& io, bool port_side, bool* extended) {
  *extended = false;
  if (io.port && port_side) {
    int key = caller_read_key(io, extended);
    io.caller.last_key_extended = *extended;
    return key;
  }
  if (!io.console.key_waiting(nullptr)) return 0;
  return local_read_key(io);
}

int pause_handling(Io& io, int raw) {
  if (io.out.pause_mode == 0) return raw;
  if (raw != io.out.pause_key && raw != 'P' && raw != 'p') return raw;
  if (io.out.pause_mode == -1) {
    session_wait_key(io);
  } else {
    while (session_wait_key(io) != io.out.resume_key) {
    }
  }
  return 0;
}

namespace {

// The next raw key of either side, the local keyboard first; 0 when none.
// `extended` marks a key decoded from a caller's escape sequence.
int take_waiting_key(Io& io, bool* extended) {
  *extended = false;
  if (io.console.key_waiting(nullptr)) return local_read_key(io);
  if (!io.port) return 0;
  int key = caller_read_key(io, extended);
  io.caller.last_key_extended = *extended;
  return key;
}

// The shared loop of the two blocking waits. A NUL from the line, or a key
// that the conversions leave at 0, is no key and the wait goes on. Extended
// local keys come as 128 + scan code, some of them beyond 255.
int wait_key(Io& io, bool filtered) {
  inactivity_arm(io, false);
  for (;;) {
    session_supervise(io);
    inactivity_check(io);
    bool extended = false;
    int key = take_waiting_key(io, &extended);
    if (key > 0) {
      // A caller's decoded key is no character: bit stripping and upper case
      // would turn an arrow into a letter.
      if (!extended) key = convert_key(io, key);
      if (key > 0 && (!filtered || input_filter_passes(io, key))) {
        output_seen(io);
        return key;
      }
      continue;
    }
    if (key == 0) io_idle(io, supervision_ticks(io));
  }
}

}  // namespace

int session_wait_key(Io& io) { return wait_key(io, false); }

int session_get_key(Io& io) { return wait_key(io, true); }

int session_poll_key(Io& io) {
  bool port_side = io.caller.input_poll_port;
  io.caller.input_poll_port = !io.caller.input_poll_port;
  bool extended = false;
  int key = poll_one_side(io, port_side, &extended);
  if (key) key = pause_handling(io, key);
  if (key && !extended) key = convert_key(io, key);
  if (key && !input_filter_passes(io, key)) key = 0;
  if (key) output_seen(io);
  session_supervise(io);
  return key;
}

void output_seen(Io& io) {
  io.pacing.unseen_output = false;
  io.pacing.line_since_key = false;
}

bool output_unseen(const Io& io) { return io.pacing.unseen_output; }

}  // namespace marlin
