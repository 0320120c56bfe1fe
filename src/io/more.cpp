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
  // The prompt's own new lines must not count as a page.
  io.more_busy = true;
  bool key_check = io.output_key_check;
  io.output_key_check = false;
  try {
    term_puts(io, io.more_prompt.c_str());
  } catch (...) {
    io.output_key_check = key_check;
    io.more_busy = false;
    throw;
  }
  io.output_key_check = key_check;
  io.more_busy = false;
  int key = ascii_upper(session_wait_key(io));
  term_erase_line(io);
  io.line_count = 1;
  if (key == 'C') {
    io.paging = false;
    return 0;
  }
  return key == 'S' ? 'S' : 0;
}

}  // namespace marlin
