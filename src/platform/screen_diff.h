// What a renderer must redraw: the cells that differ from the copy of what
// the terminal shows, and how a PC attribute looks in terminal colours.
#pragma once

#include <vector>

#include "platform/console.h"

namespace marlin {

// The copy of what the terminal shows, cell by cell.
class ScreenShadow {
 public:
  ScreenShadow();
  // Forgets what the terminal shows: the next diff redraws everything.
  void invalidate() { valid_rows_ = valid_cols_ = 0; }
  // Calls draw(row, col, cell) for every cell of the console that differs
  // from the copy (every cell after invalidate()) within rows x cols, and
  // updates the copy. Returns how many cells were drawn.
  template <typename Draw>
  int diff(const Console& console, int rows, int cols, Draw&& draw) {
    if (rows > SCREEN_ROWS) rows = SCREEN_ROWS;
    if (cols > SCREEN_COLS) cols = SCREEN_COLS;
    // Cells outside what was drawn last time are not known to be shown.
    bool all = rows > valid_rows_ || cols > valid_cols_;
    int n = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const Cell& now = console.cell(r, c);
        Cell& shown = cells_[static_cast<size_t>(r * SCREEN_COLS + c)];
        if (!all && now == shown) continue;
        shown = now;
        draw(r, c, now);
        ++n;
      }
    valid_rows_ = rows;
    valid_cols_ = cols;
    return n;
  }

 private:
  std::vector<Cell> cells_;
  int valid_rows_ = 0, valid_cols_ = 0;  // the area the copy is true for
};

// A PC attribute in terminal colours (ANSI numbering: 0 black, 1 red, 2 green,
// 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white; 8..15 the bright ones).
struct TermStyle {
  int fg = 7, bg = 0;
  bool bold = false;   // bright foreground on a terminal of 8 colours
  bool blink = false;
  bool operator==(const TermStyle&) const = default;
};

// The ANSI number of a PC colour 0..15.
int ansi_colour(int pc_colour);

// How to show `attr` on a terminal of `colours` colours: bit 7 blinks, or
// (blinking off) brightens the background; a terminal of fewer than 16
// colours shows bright foregrounds as bold and cannot brighten a background.
TermStyle term_style(uint8_t attr, bool blinking, int colours);

}  // namespace marlin
