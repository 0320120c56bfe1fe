// The page pause: after a page of output less one line the caller is asked to
// go on, to go on without pauses (C) or to stop (S).
#include "io/io_internal.h"

namespace marlin {

void more_set_lines(Io& io, int n) {
  io.page.length = n;
  io.page.line_count = 1;
  io.page.on = true;
}

void more_off(Io& io) { io.page.on = false; }

void more_reset(Io& io) { io.page.line_count = 1; }

void more_set_prompt(Io& io, const std::string& prompt) { io.page.prompt = prompt; }

OutputKey more_check(Io& io) {
  if (!io.page.on || io.page.length <= 0 || io.page.busy) return 0;
  if (++io.page.line_count < io.page.length) return 0;
  // Neither the prompt's own new lines nor a warning that falls due while
  // the pause waits (its lines pass through here) may start another pause:
  // a nested pause would restart the idle count and never time out.
  io.page.busy = true;
  bool key_check = io.out.key_check;
  io.out.key_check = false;
  int key = 0;
  try {
    term_puts(io, io.page.prompt.c_str());
    io.out.key_check = key_check;
    key = ascii_upper(session_wait_key(io));
  } catch (...) {
    // A pause cut off by the end of the call leaves a fresh page behind.
    io.out.key_check = key_check;
    io.page.busy = false;
    io.page.line_count = 1;
    throw;
  }
  io.page.busy = false;
  term_erase_line(io);
  io.page.line_count = 1;
  if (key == 'C') {
    io.page.on = false;
    return 0;
  }
  return key == 'S' ? 'S' : 0;
}

}  // namespace marlin
