// The page pause: after a page of output less one line the caller is asked to
// go on, to go on without pauses (C) or to stop (S).
#include "io/io_internal.h"

namespace marlin {

void more_set_lines(Io& io, int n) {
  io.page_length = n;
  io.line_count = 1;
  io.paging = true;
}

void more_off(Io& io) { io.paging = false; }

void more_reset(Io& io) { io.line_count = 1; }

int more_check(Io& io) {
  if (!io.paging || io.page_length <= 0 || io.more_busy) return 0;
  if (++io.line_count < io.page_length) return 0;
  // Neither the prompt's own new lines nor a warning that falls due while
  // the pause waits (its lines pass through here) may start another pause:
  // a nested pause would restart the idle count and never time out.
  io.more_busy = true;
  bool key_check = io.output_key_check;
  io.output_key_check = false;
  int key = 0;
  try {
    term_puts(io, io.more_prompt.c_str());
    io.output_key_check = key_check;
    key = ascii_upper(session_wait_key(io));
  } catch (...) {
    // A pause cut off by the end of the call leaves a fresh page behind.
    io.output_key_check = key_check;
    io.more_busy = false;
    io.line_count = 1;
    throw;
  }
  io.more_busy = false;
  term_erase_line(io);
  io.line_count = 1;
  if (key == 'C') {
    io.paging = false;
    return 0;
  }
  return key == 'S' ? 'S' : 0;
}

}  // namespace marlin
