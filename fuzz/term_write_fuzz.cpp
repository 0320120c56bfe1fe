// Random text shown in runs (term_write, the text files' path) and one
// character at a time (term_putc): both must leave the caller's line, the
// local screen and the renderer exactly alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "io/io_testing.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  // The first byte picks the caller's terminal and the window.
  uint8_t opts = data[0];
  ++data;
  --size;
  IoRig one, runs;
  for (IoRig* r : {&one, &runs}) {
    r->attach();
    TerminalSettings t;
    t.flags = static_cast<uint16_t>((opts & 1 ? TERM_ANSI_COLOR : 0) | (opts & 2 ? TERM_IBM_GRAPHICS : 0) |
                                    (opts & 4 ? TERM_UPPER_CASE : 0) | (opts & 64 ? TERM_UTF8 : 0) |
                                    (opts & 128 ? 0 : TERM_LINE_FEEDS));
    apply_terminal_settings(r->io, t);
    output_option(r->io, OPTION_SET, OUT_MASK, opts & 8 ? 255 : 0);
    if (opts & 16) local_session_window(r->io);
    if (opts & 32) r->detach();
  }
  for (size_t i = 0; i < size; ++i) term_putc(one.io, data[i]);
  term_write(runs.io, std::string_view(reinterpret_cast<const char*>(data), size));
  if (one.line.output != runs.line.output) std::abort();
  if (one.console.cursor_row() != runs.console.cursor_row()) std::abort();
  if (one.console.cursor_col() != runs.console.cursor_col()) std::abort();
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col)
      if (!(one.console.cell(row, col) == runs.console.cell(row, col))) std::abort();
  const AnsiParser &a = one.io.screen.ansi, &b = runs.io.screen.ansi;
  if (a.in_sequence != b.in_sequence || a.last != b.last || a.count != b.count) std::abort();
  return 0;
}
