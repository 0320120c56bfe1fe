// Drawing on the local screen: boxes in the PC's line-drawing characters and
// text flowed into a rectangle.
#pragma once

#include <string>

#include "platform/console.h"

namespace marlin {

// Border styles.
constexpr int BORDER_NONE = -1;      // windows only: no frame at all
constexpr int BORDER_SINGLE = 0;     // ┌─┐
constexpr int BORDER_DOUBLE = 1;     // ╔═╗
constexpr int BORDER_DOUBLE_TOP = 2; // ╒═╕ double lines across, single down
constexpr int BORDER_DOUBLE_SIDE = 3;// ╓─╖ single across, double down
constexpr int BORDER_SOLID = 4;      // full blocks
constexpr int BORDER_BLANK = 5;      // spaces in the border colours
constexpr int BORDER_STYLES = 6;

// The six characters of a style: top-left, top-right, bottom-left,
// bottom-right, horizontal, vertical. False for an unknown style.
struct BorderChars {
  uint8_t tl, tr, bl, br, h, v;
};
bool border_chars(int style, BorderChars* out);

// Draws the frame of a box whose corners are (top, left) and (bottom,
// right); the inside is left as it is. False (nothing drawn) when the style
// is unknown or the box is smaller than 2 x 2 or leaves the screen.
bool draw_box(Console& console, int top, int left, int bottom, int right, int style, int fg, int bg);

// Writes `title` centred into row `row` (the top or bottom line of a box)
// between the corners at `left` and `right`, cut to the room there.
void box_title(Console& console, int row, int left, int right, const std::string& title, uint8_t attr);

// Writes text into the rectangle row by row, wrapping at its right edge and
// going to the next row at '\n'; what does not fit is cut. The cursor stays.
// False when the rectangle is empty or leaves the screen.
bool write_text_rect(Console& console, int top, int left, int bottom, int right,
                     const std::string& text, int fg, int bg);

}  // namespace marlin
