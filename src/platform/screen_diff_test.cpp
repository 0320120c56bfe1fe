/*
 * Checks the screen copy by how many cells diff() draws and where, the attribute conversion by a
 * table, and the console choice by its inputs. In the screen tests the order of calls matters,
 * since each diff() updates the copy that the next one compares with.
 */
#include "platform/screen_diff.h"

#include <gtest/gtest.h>

#include "platform/console_backend.h"

namespace marlin {
namespace {

TEST(ScreenShadow, RedrawsEverythingOnceThenOnlyWhatChanged) {
  Console con;
  ScreenShadow shadow;
  auto count = [&](int rows, int cols) { return shadow.diff(con, rows, cols, [](int, int, const Cell&) {}); };
  // A new shadow is true for an area of 0 x 0, so this call draws all 2000 cells, even those that
  // equal the copy.
  EXPECT_EQ(count(25, 80), 2000);
  EXPECT_EQ(count(25, 80), 0);
  con.set_cell(3, 4, 'x', 7);
  con.set_cell(3, 5, ' ', 0x17);  // same character, new colour
  con.set_cell(3, 6, ' ', 7);     // written, but unchanged
  std::vector<std::pair<int, int>> drawn;
  // The list is in the order drawn, because diff() goes row by row and from left to right.
  shadow.diff(con, 25, 80, [&](int r, int c, const Cell&) { drawn.push_back({r, c}); });
  EXPECT_EQ(drawn, (std::vector<std::pair<int, int>>{{3, 4}, {3, 5}}));
  shadow.invalidate();
  EXPECT_EQ(count(25, 80), 2000);
}

TEST(ScreenShadow, ASmallTerminalGetsWhatFitsAndTheRestLater) {
  Console con;
  ScreenShadow shadow;
  EXPECT_EQ(shadow.diff(con, 10, 40, [](int r, int c, const Cell&) { EXPECT_TRUE(r < 10 && c < 40); }), 400);
  // The copy is true only for 10 x 40 at this point, so the larger size redraws everything,
  // including the 400 cells already shown.
  EXPECT_EQ(shadow.diff(con, 200, 300, [](int, int, const Cell&) {}), 2000);  // never past 25 x 80
}

TEST(TermStyle, PcColoursOnTerminals) {
  // In 0x9C the foreground 12 becomes 9 and the background 1 becomes 4; with blinking off, bit 7
  // adds 8 to the background, giving 12.
  struct { uint8_t attr; bool blinking; int colours; TermStyle style; } cases[] = {
      {0x07, true, 16, {7, 0, false, false}},
      {0x1E, true, 16, {11, 4, false, false}},   // yellow on blue
      {0x4F, true, 16, {15, 1, false, false}},   // white on red
      {0x9C, true, 16, {9, 4, false, true}},     // bit 7 blinks
      {0x9C, false, 16, {9, 12, false, false}},  // or brightens the background
      {0x1E, true, 8, {3, 4, true, false}},      // bright as bold on 8 colours
      {0xF6, false, 8, {3, 7, false, false}},    // no bright background there
  };
  for (auto c : cases) EXPECT_EQ(term_style(c.attr, c.blinking, c.colours), c.style) << int(c.attr);
}

TEST(ConsoleChoice, TerminalOnlyWhenBothEndsAreTerminals) {
  using O = std::optional<std::string>;
  struct { O setting; O term; bool in, out, want; } cases[] = {
      {{}, "xterm", true, true, true},
      {"headless", "xterm", true, true, false},
      {"HEADLESS", "xterm", true, true, false},
      {"", "xterm", true, true, true},
      {{}, "xterm", false, true, false},
      {{}, "xterm", true, false, false},
      {{}, "dumb", true, true, false},
      {{}, {}, true, true, false},
  };
  for (auto& c : cases) EXPECT_EQ(console_wants_terminal(c.setting, c.term, c.in, c.out), c.want);
  FakeEnvironment env;
  env.set("MARLIN_CONSOLE", "headless");
  // A null pointer is how the factory says that no terminal backend is wanted.
  EXPECT_EQ(make_console_backend(env), nullptr);
}

}  // namespace
}  // namespace marlin
