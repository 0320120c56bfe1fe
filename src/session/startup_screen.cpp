/*
 * Paints the loading screen cell by cell: first the whole background, then the logo, the name and
 * the loading text over it. The drawing goes through write_at, and a single refresh at the end
 * follows the last cell.
 */
#include "session/startup_screen.h"

#include <cstring>

#include "platform/console.h"

namespace marlin {

namespace {

// 16 rows; 0xDB is the PC's full block.
const char* const kLogo[16] = {
    "",
    "                                            _.--.",
    "                      ______.-----'''''''-'     `-.________________/|",
    "",
    "       \xdb\xdb      \xdb\xdb    \xdb\xdb\xdb\xdb\xdb\xdb    \xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb    \xdb\xdb          \xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb  \xdb\xdb      \xdb\xdb",
    "       \xdb\xdb\xdb\xdb  \xdb\xdb\xdb\xdb  \xdb\xdb      \xdb\xdb  \xdb\xdb      \xdb\xdb  \xdb\xdb              \xdb\xdb      \xdb\xdb\xdb\xdb    \xdb\xdb",
    "       \xdb\xdb  \xdb\xdb  \xdb\xdb  \xdb\xdb      \xdb\xdb  \xdb\xdb      \xdb\xdb  \xdb\xdb              \xdb\xdb      \xdb\xdb  \xdb\xdb  \xdb\xdb",
    "       \xdb\xdb      \xdb\xdb  \xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb  \xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb    \xdb\xdb              \xdb\xdb      \xdb\xdb    \xdb\xdb\xdb\xdb",
    "       \xdb\xdb      \xdb\xdb  \xdb\xdb      \xdb\xdb  \xdb\xdb  \xdb\xdb      \xdb\xdb              \xdb\xdb      \xdb\xdb      \xdb\xdb",
    "       \xdb\xdb      \xdb\xdb  \xdb\xdb      \xdb\xdb  \xdb\xdb    \xdb\xdb    \xdb\xdb              \xdb\xdb      \xdb\xdb      \xdb\xdb",
    "       \xdb\xdb      \xdb\xdb  \xdb\xdb      \xdb\xdb  \xdb\xdb      \xdb\xdb  \xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb  \xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb  \xdb\xdb      \xdb\xdb",
    "",
    "       ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "              ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "                      ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    "",
};

// Stops at the end of the text or at the right edge, so a long line is cut, not wrapped. The row
// is not checked: callers pass one that is on the screen.
void write_at(Console& c, int row, int col, const char* text, int fg, int bg) {
  uint8_t attr = make_attr(fg, bg);
  for (size_t i = 0; text[i] && col + static_cast<int>(i) < SCREEN_COLS; ++i)
    c.set_cell(row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
}

}  // namespace

void show_startup_screen(Console& c) {
  const uint8_t normal = make_attr(7, 1);
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int col = 0; col < SCREEN_COLS; ++col) c.set_cell(r, col, ' ', normal);
  // The first argument hides the cursor, which would otherwise sit on the picture.
  c.set_cursor_shape(true, 0, 13);
  for (int i = 0; i < 16; ++i) write_at(c, 1 + i, 0, kLogo[i], 14, 1);
  // The text has 34 characters, so column 23 centres it on 80 columns: (80 - 34) / 2 = 23.
  write_at(c, 18, 23, "Professional Marlin - Version 3.0a", 15, 1);
  write_at(c, 22, 35, "Loading...", 14, 9);
  c.refresh();
}

}  // namespace marlin
