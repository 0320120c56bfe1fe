/*
 * Draws frames, titles and flowed text by setting console cells directly, so the cursor and text
 * window play no part. Frames and text rectangles are checked against the screen before the first
 * cell is set, so a refused call leaves no partial drawing. All corners are inclusive.
 */
#include "platform/box.h"

namespace marlin {

namespace {

bool on_screen(int top, int left, int bottom, int right) {
  return top >= 0 && left >= 0 && bottom < SCREEN_ROWS && right < SCREEN_COLS && top <= bottom &&
         left <= right;
}

}  // namespace

bool border_chars(int style, BorderChars* out) {
  static const BorderChars styles[BORDER_STYLES] = {
      {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3}, {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
      {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3}, {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
      {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB}, {' ', ' ', ' ', ' ', ' ', ' '},
  };
  if (style < 0 || style >= BORDER_STYLES) return false;
  *out = styles[style];
  return true;
}

bool draw_box(Console& con, int top, int left, int bottom, int right, int style, int fg, int bg) {
  BorderChars b;
  if (!border_chars(style, &b) || !on_screen(top, left, bottom, right) || bottom - top < 1 ||
      right - left < 1)
    return false;
  uint8_t attr = make_attr(fg, bg);
  // The edges leave out the corners, which are set last; in a 2 x 2 box both loops are empty and
  // only corners appear.
  for (int c = left + 1; c < right; ++c) {
    con.set_cell(top, c, b.h, attr);
    con.set_cell(bottom, c, b.h, attr);
  }
  for (int r = top + 1; r < bottom; ++r) {
    con.set_cell(r, left, b.v, attr);
    con.set_cell(r, right, b.v, attr);
  }
  con.set_cell(top, left, b.tl, attr);
  con.set_cell(top, right, b.tr, attr);
  con.set_cell(bottom, left, b.bl, attr);
  con.set_cell(bottom, right, b.br, attr);
  return true;
}

void box_title(Console& con, int row, int left, int right, const std::string& title, uint8_t attr) {
  // Columns strictly between the corners. With left 0, right 9 and a 4-character title, room is 8
  // and the start is 1 + (8 - 4) / 2 = 3.
  int room = right - left - 1;
  if (room <= 0 || title.empty()) return;
  int len = static_cast<int>(title.size()) < room ? static_cast<int>(title.size()) : room;
  int start = left + 1 + (room - len) / 2;
  for (int i = 0; i < len; ++i) con.set_cell(row, start + i, static_cast<uint8_t>(title[i]), attr);
}

bool write_text_rect(Console& con, int top, int left, int bottom, int right, const std::string& text,
                     int fg, int bg) {
  if (!on_screen(top, left, bottom, right)) return false;
  uint8_t attr = make_attr(fg, bg);
  int r = top, c = left;
  for (unsigned char ch : text) {
    if (ch == '\n') {
      ++r;
      c = left;
    } else {
      // Wrapping waits for the next character, so a '\n' right after a full row moves down one
      // row, not two.
      if (c > right) {
        ++r;
        c = left;
      }
      if (r > bottom) break;
      con.set_cell(r, c++, ch, attr);
    }
    if (r > bottom) break;
  }
  return true;
}

}  // namespace marlin
