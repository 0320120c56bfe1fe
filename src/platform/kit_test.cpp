/*
 * Drives a Kit over a Console and checks the cells, cursor, result codes and error numbers that
 * come out. Tests that need to see the screen given back fill it with a pattern and keep a copy
 * from whole(), so that anything a window leaves behind shows as a difference. The menu tests hand
 * menu_run a Keys object as its source of keys in place of a keyboard. Each test builds its own
 * Console and then the Kit that draws on it, so no state passes from one test to another.
 */
#include "platform/kit.h"

#include <gtest/gtest.h>

#include "platform/key_decoder.h"

namespace marlin {
namespace {

// A screen with a pattern, so that what windows cover and give back shows.
void fill(Console& con) {
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c) con.set_cell(r, c, static_cast<uint8_t>('a' + (r + c) % 26), 0x17);
}

// Two bytes a cell, character then attribute, row after row: the cell at row r, column c starts at
// byte 2 * (r * 80 + c), which the tests use to look up the old content.
std::vector<uint8_t> whole(const Console& con) { return con.read_rect(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1); }

TEST(KitWindow, ShowsWithBorderAndTitleAndGivesTheScreenBack) {
  Console con;
  fill(con);
  auto before = whole(con);
  Kit kit(con);
  Window* w = kit.window_create(3, 10, 0x1F);
  ASSERT_NE(w, nullptr);
  // The size given at creation is the inside. The frame adds a cell on each side, so 3 by 10 at
  // (5, 20) covers rows 5 to 9 and columns 20 to 31, and the inside starts at (6, 21).
  ASSERT_EQ(kit.window_show(w, 5, 20, BORDER_SINGLE, 0x70, " T ", " B "), KIT_OK);
  // A title of 3 in an inside width of 10 leaves 7 line characters: 3 go before it and the odd one
  // out goes after, making 4.
  EXPECT_EQ(con.row_text(5).substr(20, 12), "\xDA\xC4\xC4\xC4 T \xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(con.row_text(9).substr(20, 12), "\xC0\xC4\xC4\xC4 B \xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(con.cell(6, 21).ch, ' ');
  EXPECT_EQ(con.cell(6, 21).attr, 0x1F);
  EXPECT_EQ(con.cell(5, 20).attr, 0x70);
  EXPECT_EQ(con.cell(5, 19).ch, before[2 * (5 * 80 + 19)]);  // outside the frame

  // Column 8 inside is screen column 29, so x and y fill 29 and 30 and z would land on the frame
  // at 31. Foreground 14 with -1 for the background keeps background 1, turning 0x1F into 0x1E.
  ASSERT_EQ(kit.window_write(1, 8, "xyz", 14, -1), KIT_OK);  // cut at the right edge
  EXPECT_EQ(con.row_text(7).substr(21, 11), "        xy\xB3");
  EXPECT_EQ(con.cell(7, 29).attr, 0x1E);
  // Positions count from the inside corner: 6 + 2 gives row 8 and 21 + 3 gives column 24, while
  // window_where answers in window terms again.
  ASSERT_EQ(kit.window_goto(2, 3), KIT_OK);
  EXPECT_EQ(con.cursor_row(), 8);
  EXPECT_EQ(con.cursor_col(), 24);
  int r = -1, c = -1;
  ASSERT_EQ(kit.window_where(&r, &c), KIT_OK);
  EXPECT_EQ(r * 100 + c, 203);

  ASSERT_EQ(kit.window_hide(w), KIT_OK);
  EXPECT_EQ(whole(con), before);
  // Shown again elsewhere it keeps what was written into it.
  ASSERT_EQ(kit.window_show(w, 0, 0, BORDER_NONE, 0, ""), KIT_OK);
  // Without a border the inside starts at the given corner itself, so window row 1 is screen row
  // 1.
  EXPECT_EQ(con.row_text(1).substr(0, 10), "        xy");
  ASSERT_EQ(kit.window_destroy(w), KIT_OK);
  // The window was still showing, so destroying it must also take it off the screen.
  EXPECT_EQ(whole(con), before);
  EXPECT_EQ(kit.current(), nullptr);
}

TEST(KitWindow, FailuresLeaveAnErrorNumber) {
  Console con;
  Kit kit(con);
  // One step outside each limit: rows run from 1 to 43 and columns from 1 to 80.
  struct { int rows, cols; } sizes[] = {{0, 5}, {44, 5}, {5, 0}, {5, 81}};
  for (auto s : sizes) {
    EXPECT_EQ(kit.window_create(s.rows, s.cols, 7), nullptr);
    EXPECT_EQ(kit.error(), KIT_BAD_SIZE);
  }
  EXPECT_EQ(kit.window_write(0, 0, "x"), KIT_NO_WINDOW);
  Window* tall = kit.window_create(43, 80, 7);  // allowed, but fits no 25-line screen
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(kit.window_show(tall, 0, 0, BORDER_NONE, 7, ""), KIT_OFF_SCREEN);
  Window* w = kit.window_create(23, 78, 7);
  // With its frame the window is 25 by 80 and fills the screen exactly, so one row lower is
  // already too far.
  EXPECT_EQ(kit.window_show(w, 0, 0, BORDER_DOUBLE, 7, ""), KIT_OK);
  EXPECT_EQ(kit.window_show(w, 1, 0, BORDER_DOUBLE, 7, ""), KIT_OFF_SCREEN);
  EXPECT_EQ(kit.window_show(w, 0, 0, 17, 7, ""), KIT_BAD_BORDER);
  // Rows inside run from 0 to 22. Getting this code and not KIT_NO_WINDOW also shows that the two
  // refused calls above left w current.
  EXPECT_EQ(kit.window_goto(23, 0), KIT_BAD_POSITION);
  EXPECT_EQ(kit.error(), KIT_BAD_POSITION);
  EXPECT_EQ(kit.window_hide(tall), KIT_NOT_SHOWN);
  Window bogus;
  EXPECT_EQ(kit.window_destroy(&bogus), KIT_NO_WINDOW);
  EXPECT_EQ(kit.window_destroy(w), KIT_OK);
  EXPECT_EQ(kit.window_destroy(w), KIT_NO_WINDOW);  // freed once only
}

TEST(KitWindow, OverlappingWindowsStayIntactWhicheverGoesFirst) {
  Console con;
  fill(con);
  auto before = whole(con);
  Kit kit(con);
  Window* low = kit.window_create(5, 20, 0x4F);
  Window* high = kit.window_create(5, 20, 0x2F);
  kit.window_show(low, 2, 2, BORDER_SINGLE, 0x4F, "LOW");
  kit.window_show(high, 4, 10, BORDER_DOUBLE, 0x2F, "HIGH");
  // The frames cover rows 2 to 8, columns 2 to 23, and rows 4 to 10, columns 10 to 31, so they
  // share rows 4 to 8, columns 10 to 23.
  auto with_both = whole(con);

  // Writing into the lower window does not draw over the upper one.
  kit.window_current(low);
  // Row 3 inside is screen row 6, and the text spans columns 3 to 22, running under the upper
  // window from column 10 on.
  kit.window_write(3, 0, std::string(20, '#'));
  EXPECT_EQ(con.cell(6, 3).ch, '#');
  EXPECT_EQ(con.cell(6, 12).ch, ' ');  // inside the upper window
  EXPECT_EQ(con.cell(6, 12).attr, 0x2F);

  // Hiding the lower one first keeps the upper one and restores the rest.
  kit.window_hide(low);
  EXPECT_EQ(con.cell(4, 10).ch, 0xC9);
  EXPECT_EQ(con.cell(3, 3), (Cell{before[2 * (3 * 80 + 3)], before[2 * (3 * 80 + 3) + 1]}));
  kit.window_hide(high);
  // The upper window was shown on top of the lower one, so merely putting back the cells as they
  // stood at that moment would bring parts of the lower one back here.
  EXPECT_EQ(whole(con), before);
  (void)with_both;
}

TEST(KitWindow, ScrollAndClear) {
  Console con;
  Kit kit(con);
  Window* w = kit.window_create(3, 4, 0x07);
  kit.window_show(w, 0, 0, BORDER_NONE, 0, "");
  kit.window_write(0, 0, "aaaa");
  kit.window_write(1, 0, "bbbb");
  kit.window_write(2, 0, "cccc");
  // A positive count moves the text up and blanks the rows freed at the bottom. The later -2 moves
  // it down, so bbbb goes from row 0 to row 2 and cccc is pushed out.
  kit.window_scroll(1);
  EXPECT_EQ(con.row_text(0), "bbbb");
  EXPECT_EQ(con.row_text(2), "");
  kit.window_scroll(-2);
  EXPECT_EQ(con.row_text(0), "");
  EXPECT_EQ(con.row_text(2), "bbbb");
  // Moves the cursor away from the corner first, so that the check at the end shows window_clear
  // bringing it home.
  kit.window_goto(2, 2);
  kit.window_clear();
  EXPECT_EQ(con.screen_text(), std::string(25, '\n'));
  int r, c;
  kit.window_where(&r, &c);
  EXPECT_EQ(r + c, 0);
}

// Feeds the menu a fixed list of keys; ESC when they run out.
struct Keys {
  std::vector<Key> keys;
  // Tests pass the object with std::ref, so that this position advances in the test's own object
  // and not in a copy.
  size_t at = 0;
  Key operator()() { return at < keys.size() ? keys[at++] : Key{27, 1}; }
};

// Items are answered by number, counted from 1 in the order added here, and each takes its letter
// in both cases as a hot key.
Menu* services_like(Kit& kit) {
  Menu* m = kit.menu_create(3, 12, 0x70, 0x07);
  kit.menu_add(m, 0, 0, " A - ONE  ", "aA");
  kit.menu_add(m, 1, 0, " B - TWO  ", "bB");
  kit.menu_add(m, 2, 0, " C - THREE", "cC");
  return m;
}

TEST(KitMenu, ArrowsEnterHotKeysAndEscape) {
  Console con;
  Kit kit(con);
  Menu* m = services_like(kit);
  ASSERT_EQ(kit.menu_show(m, 5, 30, BORDER_DOUBLE, 0x70, " MENU ", " ESC "), KIT_OK);
  EXPECT_EQ(con.row_text(6).substr(31, 8), " A - ONE");
  EXPECT_EQ(con.cell(6, 31).attr, 0x07);  // the bar starts on the first item
  EXPECT_EQ(con.cell(7, 31).attr, 0x70);
  EXPECT_EQ(con.row_text(9).substr(30, 14), "\xC8\xCD\xCD\xCD ESC \xCD\xCD\xCD\xCD\xBC");

  const Key up{0, SCAN_UP}, down{0, SCAN_DOWN}, enter{13, 28}, esc{27, 1};
  struct { std::vector<Key> keys; int result; } cases[] = {
      {{enter}, 1},
      {{down, down, enter}, 3},
      {{up, enter}, 3},            // the bar wraps round from the top
      {{down, down, down, enter}, 1},
      {{{'B', 48}}, 2},            // a hot key, either case
      {{{'c', 46}}, 3},
      {{{'x', 45}, {0, SCAN_F1}, esc}, MENU_ESCAPE},
      {{{0, SCAN_END}, enter}, 3},
  };
  for (auto& c : cases) {
    // The bar's place outlives a run, so each case needs a new menu to start from the first item.
    // It lies exactly over m and is destroyed after the run, which leaves m visible for the checks
    // after the loop.
    Menu* fresh = services_like(kit);
    kit.menu_show(fresh, 5, 30, BORDER_DOUBLE, 0x70, "", "");
    Keys keys{c.keys};
    EXPECT_EQ(kit.menu_run(fresh, std::ref(keys)), c.result);
    kit.menu_destroy(fresh);
  }
  // The bar stays where the last choice left it, and is drawn there.
  Keys two{{down, enter}};
  EXPECT_EQ(kit.menu_run(m, std::ref(two)), 2);
  EXPECT_EQ(con.cell(7, 31).attr, 0x07);
  EXPECT_EQ(con.cell(6, 31).attr, 0x70);
  Keys again{{enter}};
  // Enter alone chooses item 2, because the bar starts from where the run before left it.
  EXPECT_EQ(kit.menu_run(m, std::ref(again)), 2);
}

TEST(KitMenu, FailuresAndCleanUp) {
  Console con;
  fill(con);
  auto before = whole(con);
  Kit kit(con);
  Menu* empty = kit.menu_create(2, 10, 0x70, 0x07);
  Keys k{{}};
  // The menu is neither filled nor shown, and the lack of items is the error reported.
  EXPECT_EQ(kit.menu_run(empty, std::ref(k)), MENU_FAILED);
  EXPECT_EQ(kit.error(), KIT_NO_ITEMS);
  EXPECT_EQ(kit.menu_add(empty, 2, 0, "x", "x"), KIT_BAD_ITEM);
  EXPECT_EQ(kit.menu_add(empty, 0, 0, "", "x"), KIT_BAD_ITEM);
  EXPECT_EQ(kit.menu_create(0, 10, 7, 7), nullptr);
  Menu* m = services_like(kit);
  EXPECT_EQ(kit.menu_run(m, std::ref(k)), MENU_FAILED);
  EXPECT_EQ(kit.error(), KIT_NOT_SHOWN);
  // Three items and a frame need 5 rows, so from row 22 the menu would reach row 26, past the last
  // row, 24.
  EXPECT_EQ(kit.menu_show(m, 22, 0, BORDER_SINGLE, 7, "", ""), KIT_OFF_SCREEN);
  ASSERT_EQ(kit.menu_show(m, 0, 0, BORDER_SINGLE, 7, "", ""), KIT_OK);
  EXPECT_EQ(kit.menu_destroy(m), KIT_OK);
  EXPECT_EQ(whole(con), before);
  EXPECT_EQ(kit.menu_destroy(m), KIT_NO_MENU);
}

}  // namespace
}  // namespace marlin
