/*
 * Exercises the in-memory screen and keyboard of Console: cell writes, cursor, saved and scrolled
 * rectangles, teletype output and stuffed keys. The results are mostly read back through cell and
 * row_text, which leaves out the blanks at the end of a row. The last case attaches a counting
 * backend to see when a refresh reaches it.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

namespace marlin {
namespace {

TEST(Console, ClearLeavesTheCursorAndWriteNWrapsWithoutMovingIt) {
  Console con;
  con.set_cell(3, 3, 'x', 0x1F);
  con.set_cursor(24, 78);
  con.clear();
  EXPECT_EQ(con.cell(3, 3).ch, ' ');
  EXPECT_EQ(con.cell(3, 3).attr, 7);
  EXPECT_EQ(con.cursor_row(), 24);
  EXPECT_EQ(con.cursor_col(), 78);

  con.set_cursor(0, 78);
  // Four characters from column 78: two fit on row 0 and two go on at the start of row 1. Colours
  // 14 and 1 pack into one attribute as 1 * 16 + 14 = 0x1E.
  con.write_n('=', 4, 14, 1);
  EXPECT_EQ(con.row_text(0), std::string(78, ' ') + "==");
  EXPECT_EQ(con.row_text(1), "==");
  EXPECT_EQ(con.cell(1, 1).attr, 0x1E);
  EXPECT_EQ(con.cursor_col(), 78);
  // Past the last cell nothing is written.
  con.set_cursor(24, 79);
  con.write_n('#', 10, 7, 0);
  EXPECT_EQ(con.cell(24, 79).ch, '#');

  // Positions outside the screen are clamped to the nearest edge, not refused.
  con.set_cursor(-5, 500);
  EXPECT_EQ(con.cursor_row(), 0);
  EXPECT_EQ(con.cursor_col(), 79);
}

TEST(Console, TheWholeScreenSavesAndRestoresIn4000Bytes) {
  Console con;
  // The character counts cells and wraps at 256 while the attribute is the row, so a cell restored
  // to the wrong place shows up.
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c) con.set_cell(r, c, static_cast<uint8_t>(r * 80 + c), static_cast<uint8_t>(r));
  auto saved = con.read_rect(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
  ASSERT_EQ(saved.size(), static_cast<size_t>(SCREEN_BYTES));
  // A cell takes two bytes, character then attribute, row after row: cell 81 is row 1, column 1,
  // at offset 162.
  EXPECT_EQ(saved[2 * 81], static_cast<uint8_t>(81));
  EXPECT_EQ(saved[2 * 81 + 1], 1);
  con.clear();
  con.write_rect(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1, saved);
  EXPECT_EQ(con.read_rect(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1), saved);
  // A short buffer fills what it has and leaves the rest.
  con.write_rect(0, 0, 0, 3, {'a', 7, 'b', 7});
  EXPECT_EQ(con.cell(0, 1).ch, 'b');
  EXPECT_EQ(con.cell(0, 2).ch, 2);
}

TEST(Console, ScrollAndClearRectangles) {
  Console con;
  for (int r = 0; r < 5; ++r) con.set_cell(r, 0, static_cast<uint8_t>('a' + r), 7);
  // A positive count moves rows up: with 2, the letters c, d and e land in rows 0 to 2 and the two
  // freed rows become blanks in attribute 0x17.
  con.scroll_rect(0, 0, 4, 0, 2, 0x17);
  EXPECT_EQ(con.cell(0, 0).ch, 'c');
  EXPECT_EQ(con.cell(2, 0).ch, 'e');
  EXPECT_EQ(con.cell(3, 0).ch, ' ');
  EXPECT_EQ(con.cell(4, 0).attr, 0x17);
  con.scroll_rect(0, 0, 4, 0, -1, 7);
  EXPECT_EQ(con.cell(0, 0).ch, ' ');
  EXPECT_EQ(con.cell(1, 0).ch, 'c');
  con.scroll_rect(0, 0, 4, 0, 0, 0x20);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(con.cell(r, 0).attr, 0x20);
  EXPECT_EQ(con.cell(5, 0).attr, 7);

  // A window inside the screen: what is around it stays.
  Console w;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) w.set_cell(r, c, static_cast<uint8_t>('A' + r * 5 + c), 7);
  w.scroll_rect(1, 1, 3, 3, 1, 0x17);
  EXPECT_EQ(w.row_text(0), "ABCDE");
  EXPECT_EQ(w.row_text(1), "FLMNJ");
  EXPECT_EQ(w.row_text(2), "KQRSO");
  EXPECT_EQ(w.row_text(3), "P   T");
  EXPECT_EQ(w.row_text(4), "UVWXY");
  EXPECT_EQ(w.cell(3, 2).attr, 0x17);
  EXPECT_EQ(w.cell(3, 4).attr, 7);
  // Down by two: of the three rows in the window just the top one, LMN, survives, and it ends in
  // row 3.
  w.scroll_rect(1, 1, 3, 3, -2, 0x20);
  EXPECT_EQ(w.row_text(1), "F   J");
  EXPECT_EQ(w.row_text(2), "K   O");
  EXPECT_EQ(w.row_text(3), "PLMNT");
  EXPECT_EQ(w.cell(1, 1).attr, 0x20);
  EXPECT_EQ(w.row_text(4), "UVWXY");
}

TEST(Console, TeletypeWritesWrapAndScrollInsideTheTextWindow) {
  Console con;
  con.set_text_window(1, 0, 2, 9);
  con.set_cell(0, 0, 'S', 7);
  con.set_cursor(1, 0);
  // The ten digits fill row 1, so abc wraps to row 2. The line feed on the window's last row
  // scrolls the digits out and moves abc up. After xy the backspace steps onto y, which the
  // exclamation mark replaces, leaving the cursor at column 2.
  for (char c : std::string("0123456789abc\r\nxy\b!")) con.tty_write(static_cast<uint8_t>(c), 7);
  EXPECT_EQ(con.row_text(0), "S");  // the status line above is never touched
  EXPECT_EQ(con.row_text(1), "abc");
  EXPECT_EQ(con.row_text(2), "x!");
  EXPECT_EQ(con.cursor_row(), 2);
  EXPECT_EQ(con.cursor_col(), 2);
}

TEST(Console, KeysStuffedAsIfTyped) {
  Console con;
  // A 0xFF byte announces a scan code: the 0x3B after it is read as scan 59 with character 0.
  con.stuff_keys(std::string("a\xFF\x3B\r") + "\xFF");
  Key k;
  ASSERT_TRUE(con.key_waiting(&k));
  EXPECT_EQ(k.ch, 'a');
  EXPECT_EQ(con.read_key().ch, 'a');  // waiting leaves it in the buffer
  Key f1 = con.read_key();
  EXPECT_EQ(f1.ch, 0);
  EXPECT_EQ(f1.scan, 59);
  EXPECT_EQ(con.read_key().ch, '\r');
  EXPECT_EQ(con.read_key().ch, 0xFF);  // a trailing 0xFF has no scan code after it
  EXPECT_FALSE(con.key_waiting(nullptr));
  Key none = con.read_key();
  EXPECT_EQ(none.ch | none.scan, 0);
}

struct CountingBackend : ConsoleBackend {
  int presents = 0;
  bool is_stale = false;
  void present(const Console&) override {
    ++presents;
    is_stale = false;
  }
  int input_fd() override { return -1; }
  // Hands out a key at every call, so a read that reaches the backend can be told from the zero
  // key of an empty console.
  void read_keys(std::deque<Key>& out) override { out.push_back(Key{'k', 37}); }
  bool stale() const override { return is_stale; }
};

TEST(Console, RefreshDrawsOnlyWhenSomethingChanged) {
  Console con;
  auto owned = std::make_unique<CountingBackend>();
  CountingBackend* b = owned.get();
  con.set_backend(std::move(owned));
  // The first refresh presents although no cell was set; the second finds nothing new and the
  // count stays at 1.
  con.refresh();
  con.refresh();
  EXPECT_EQ(b->presents, 1);
  con.set_cell(0, 0, 'x', 7);
  con.refresh();
  EXPECT_EQ(b->presents, 2);
  b->is_stale = true;  // e.g. the terminal was resized
  con.refresh();
  EXPECT_EQ(b->presents, 3);
  // Keys come from the backend when the queue is empty.
  EXPECT_EQ(con.read_key().scan, 37);
}

}  // namespace
}  // namespace marlin
