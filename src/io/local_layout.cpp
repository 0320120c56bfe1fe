// The layout of the sysop's screen: row 1 the status line, rows 2..25 the
// session's text window, and saving the whole screen around the services menu.
#include <cstring>

#include "io/io_internal.h"

namespace marlin {

namespace {

constexpr uint8_t BLACK_ON_WHITE = 0x70;

void fill_row(Io& io, int row, int first_col, const char* text) {
  Console& c = io.console;
  int saved_row = c.cursor_row(), saved_col = c.cursor_col();
  for (int col = 0; col < SCREEN_COLS; ++col) c.set_cell(row, col, ' ', BLACK_ON_WHITE);
  // A null text leaves a blank bar; a long one is cut at the right edge.
  if (text) {
    for (int col = first_col; *text && col < SCREEN_COLS; ++col, ++text)
      c.set_cell(row, col, static_cast<uint8_t>(*text), BLACK_ON_WHITE);
  }
  c.set_cursor(saved_row, saved_col);
}

void use_local_colours(Io& io) {
  io.screen.fg = io.screen.local_fg & 0x0F;
  io.screen.bg = io.screen.local_bg;
}

}  // namespace

void local_session_window(Io& io) {
  // Rows count from 0 and the corners are inclusive, so starting at row 1 keeps the status line in
  // row 0 out of the text window.
  io.console.set_text_window(1, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
  use_local_colours(io);
}

void local_full_window(Io& io) {
  io.console.set_text_window(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
  use_local_colours(io);
}

void local_status_line(Io& io, const char* text) { fill_row(io, 0, 0, text); }

void local_bottom_line(Io& io, const char* text) { fill_row(io, SCREEN_ROWS - 1, 1, text); }

void local_clear(Io& io) {
  // Background in the high four bits, foreground in the low four: background 1 and foreground 7
  // give 0x17.
  uint8_t attr = static_cast<uint8_t>(((io.screen.local_bg & 0x0F) << 4) | (io.screen.local_fg & 0x0F));
  // The rectangle starts at row 0, so the status line is wiped too and has to be drawn again.
  io.console.scroll_rect(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1, 0, attr);
  io.console.set_cursor(1, 0);
}

void local_screen_save(Io& io, std::vector<uint8_t>& buffer) {
  buffer = io.console.read_rect(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
}

void local_screen_restore(Io& io, const std::vector<uint8_t>& buffer) {
  // The buffer must come from local_screen_save, which reads this same rectangle.
  io.console.write_rect(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1, buffer);
}

}  // namespace marlin
