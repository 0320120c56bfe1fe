/*
 * Converts PC attributes to terminal colours and gives the screen copy its full size, so diff()
 * can index any cell without growing it.
 */
#include "platform/screen_diff.h"

namespace marlin {

ScreenShadow::ScreenShadow() : cells_(static_cast<size_t>(SCREEN_ROWS * SCREEN_COLS)) {}

int ansi_colour(int pc) {
  // PC colours hold blue in bit 0 and red in bit 2, ANSI the reverse: 12 is 4 plus bright, so it
  // becomes 1 + 8 = 9.
  static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[pc & 7] + (pc & 8);
}

TermStyle term_style(uint8_t attr, bool blinking, int colours) {
  TermStyle s;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  if (attr & 0x80) {
    if (blinking) s.blink = true;
    else bg |= 8;
  }
  if (colours >= 16) {
    s.fg = ansi_colour(fg);
    s.bg = ansi_colour(bg);
  } else {
    s.fg = ansi_colour(fg & 7);
    s.bold = (fg & 8) != 0;
    s.bg = ansi_colour(bg & 7);
  }
  return s;
}

}  // namespace marlin
