// Helpers shared by the files of the session I/O core; not for other layers.
#pragma once

#include <cstring>

#include "io/io.h"
#include "platform/text_utils.h"

namespace marlin {

// Whether `ch` is one of the characters of a NUL-terminated set. The NUL
// itself is never a member.
inline bool in_set(const char* set, int ch) {
  if (!set || ch <= 0 || ch > 255) return false;
  return std::memchr(set, ch, std::strlen(set)) != nullptr;
}

// Whether a key passes the input filter (always, when the filter is off or
// was switched on without a set: an empty filter would make every key wait
// endless).
inline bool input_filter_passes(const Io& io, int key) {
  if (!io.in.filter || !io.in.filter_set) return true;
  return in_set(io.in.filter_set, key);
}

// Whether output can reach a caller: a port is registered and reports
// carrier. Text for a caller who has gone is not sent, since a modem back in
// command mode would read it as commands ("...TERMINATED" holds an AT).
bool caller_present(const Io& io);

// The key conversions every read applies: strip bit 7, then upper case.
int convert_key(Io& io, int key);
// Pause-key handling of a key read during output; 0 when it was consumed.
int pause_handling(Io& io, int raw);
// The raw key of one side, or 0: the port when `port_side` and a port is
// registered, else the local keyboard. `extended` marks a key decoded from a
// caller's escape sequence, which the conversions leave alone.
int poll_one_side(Io& io, bool port_side, bool* extended);
// Redraws the console and pushes the line once a tick while output streams;
// `chars` were shown since the last call.
void flush_if_tick_passed(Io& io, int chars = 1);
// The same for characters sent in runs (session_put_run), counted apart.
void flush_runs_if_tick_passed(Io& io, size_t chars);
// Takes what it can of `text` at once: a run of characters that are shown
// and sent as they are, or an escape sequence whole; the same as
// session_putc of each, but for the key check, which runs once after the
// run (stored in `key`). 0 when the text does not start with such a run, or
// a switch acts on each character (the filter, the mask, a delay).
size_t session_put_run(Io& io, const uint8_t* text, size_t n, OutputKey* key);
// ansi_render of each character of `text`, which starts with ESC '[', up
// to its final letter or the first character that is not a printable one
// (a control character is left for ansi_render); the number taken. The
// parser is left inside the sequence when no final letter came.
size_t ansi_render_sequence(Io& io, const uint8_t* text, size_t n);
// The key check of output (OUTPUT_KEY_CHECK) once, on the side whose turn it
// is; the key, or 0.
OutputKey output_key_check(Io& io);

}  // namespace marlin
