// A user's terminal settings as output options.
#include "io/io_internal.h"

namespace marlin {

void apply_terminal_settings(Io& io, const TerminalSettings& s) {
  auto flag = [&](const FlagSwitch& sw, uint16_t bit) { set_switch(io, sw, (s.flags & bit) != 0); };
  flag(OUT_LINE_FEEDS, TERM_LINE_FEEDS);
  flag(OUT_UPPER_CASE, TERM_UPPER_CASE);
  flag(OUT_ANSI, TERM_ANSI_COLOR);
  flag(OUT_IBM_GRAPHICS, TERM_IBM_GRAPHICS);
  io.caller.utf8 = (s.flags & TERM_UTF8) != 0;
  set_switch(io, OUT_NULLS, s.nulls);
  set_switch(io, OUT_LINES, s.lines);
  // A width that was never set (0 or 1) would leave the line editor no room
  // to wrap in; such a record gets the standard 80 columns.
  io.screen.line_width = s.width > 1 ? s.width - 1 : 79;
}

}  // namespace marlin
