/*
 * Draws on a headless console and compares the resulting rows and attributes, then checks the text
 * fitting helper with a table. Since row_text drops trailing blanks, expected rows end at their
 * last visible character.
 */
#include "platform/box.h"

#include <gtest/gtest.h>

#include "platform/fit_text.h"

namespace marlin {
namespace {

TEST(Box, DrawsTheFrameOnlyInTheStyleAndColours) {
  Console con;
  // A marker inside the future box, with attribute 7, shows whether drawing touches the interior.
  con.set_cell(2, 2, 'i', 7);
  ASSERT_TRUE(draw_box(con, 1, 1, 3, 4, BORDER_DOUBLE, 15, 1));
  EXPECT_EQ(con.row_text(1), " \xC9\xCD\xCD\xBB");
  EXPECT_EQ(con.row_text(2), " \xBAi \xBA");
  EXPECT_EQ(con.row_text(3), " \xC8\xCD\xCD\xBC");
  EXPECT_EQ(con.cell(1, 1).attr, 0x1F);
  EXPECT_EQ(con.cell(2, 3).attr, 7);  // the inside is untouched

  // The smallest box allowed: no edges, four corners. Its bottom right corner replaces the top
  // left one of the earlier box.
  ASSERT_TRUE(draw_box(con, 0, 0, 1, 1, BORDER_SINGLE, 7, 0));
  EXPECT_EQ(con.row_text(0), "\xDA\xBF");
  EXPECT_EQ(con.cell(1, 1).ch, 0xD9);
}

TEST(Box, RefusesBoxesThatDoNotFit) {
  Console con;
  // In order: one row high, one column wide, past the bottom, past the right edge, above the top,
  // and a style just beyond either end of the range.
  for (auto [t, l, b, r, style] : {std::tuple{0, 0, 0, 5, 0}, {0, 0, 5, 0, 0}, {0, 0, 25, 5, 0},
                                   {0, 70, 3, 80, 0}, {-1, 0, 3, 3, 0}, {0, 0, 3, 3, 6}, {0, 0, 3, 3, -1}}) {
    EXPECT_FALSE(draw_box(con, t, l, b, r, style, 7, 0)) << t << " " << l << " " << b << " " << r;
  }
  // Refused boxes must leave nothing behind: 25 blank rows give only their line ends.
  EXPECT_EQ(con.screen_text(), std::string(25, '\n'));
}

TEST(Box, TitlesAreCentredAndCut) {
  Console con;
  box_title(con, 0, 0, 9, " AB ", 0x70);
  EXPECT_EQ(con.row_text(0), "    AB");  // the odd blank goes right
  box_title(con, 1, 0, 5, "TOOLONG", 0x70);
  EXPECT_EQ(con.row_text(1), " TOOL");
}

TEST(Box, TextFlowsIntoARectangleAndIsCut) {
  Console con;
  con.set_cursor(10, 10);
  // Four columns and two rows: "abcd" wraps to "ef", and the '\n' then leaves the rectangle, which
  // drops "XYZW123".
  ASSERT_TRUE(write_text_rect(con, 2, 5, 3, 8, "abcdef\nXYZW123", 14, 9));
  EXPECT_EQ(con.row_text(2), "     abcd");
  EXPECT_EQ(con.row_text(3), "     ef");
  EXPECT_EQ(con.row_text(4), "");  // the rest did not fit
  EXPECT_EQ(con.cell(2, 5).attr, 0x9E);
  EXPECT_EQ(con.cursor_row(), 10);
  EXPECT_FALSE(write_text_rect(con, 3, 5, 2, 8, "x", 7, 0));
}

TEST(FitText, AlignsPadsAndCuts) {
  struct { const char* text; int width; Align align; char pad; const char* out; } cases[] = {
      {"abc", 7, Align::Left, '.', "abc...."},   {"abc", 7, Align::Right, '.', "....abc"},
      {"abc", 7, Align::Centre, '.', "..abc.."}, {"abc", 6, Align::Centre, '.', ".abc.."},
      {"abcdef", 4, Align::Right, ' ', "abcd"},  {"abcdef", 4, Align::Centre, ' ', "abcd"},
      {"", 3, Align::Left, '-', "---"},          {"abc", 0, Align::Left, ' ', ""},
      {"abc", -2, Align::Centre, ' ', ""},       {"abc", 3, Align::Right, '*', "abc"},
  };
  // Centring puts the odd pad character on the right, and cutting keeps the start of the text
  // whatever the alignment.
  for (auto c : cases) EXPECT_EQ(fit_text(c.text, c.width, c.align, c.pad), c.out) << c.text << c.width;
}

}  // namespace
}  // namespace marlin
