/*
 * Feeds text with escape sequences to the renderer one byte at a time and compares the console's
 * cells, cursor and colours with what a terminal should show. The parser's state lives in the Io
 * object, so a sequence may be spread over several calls, and the table tests build a new rig per
 * case to keep colours and cursor from leaking into the next. Cursor and erase tests use the
 * session window, so that window-relative positions differ from screen rows.
 */
#include <gtest/gtest.h>

#include <string>

#include "io/io_testing.h"

namespace marlin {
namespace {

void render(Io& io, const std::string& s) {
  for (unsigned char c : s) ansi_render(io, c);
}

// A rig in the session layout: the text window is rows 2..25.
struct SessionRig : IoRig {
  SessionRig() { local_session_window(io); }
  // Cursor relative to the window, 1-based.
  int row() const { return console.cursor_row() - console.window_top() + 1; }
  int col() const { return console.cursor_col() - console.window_left() + 1; }
};

TEST(AnsiRender, ReturnValues) {
  IoRig r;
  EXPECT_EQ(ansi_render(r.io, 'a'), 'a');
  EXPECT_EQ(ansi_render(r.io, 27), 27);
  EXPECT_EQ(ansi_render(r.io, '['), 0);
  EXPECT_EQ(r.io.screen.ansi.status, AnsiStatus::in_sequence);
  EXPECT_EQ(ansi_render(r.io, '5'), 0);
  EXPECT_EQ(ansi_render(r.io, 'C'), 0);
  EXPECT_EQ(r.io.screen.ansi.status, AnsiStatus::completed);
  // The kept text leaves out ESC and '[' but includes the final letter.
  EXPECT_STREQ(r.io.screen.ansi.text, "5C");
  EXPECT_EQ(r.console.row_text(0), "a");
  // The letter a leaves the cursor in column 1, counted from 0, and 5C adds 5.
  EXPECT_EQ(r.console.cursor_col(), 6);
}

TEST(AnsiRender, CursorMovesInsideTheWindow) {
  struct Case {
    const char* seq;
    int row, col;  // expected, from row 5 column 10
  };
  // A move that would leave the 24 by 80 window is dropped whole, not cut short at the edge: from
  // row 5, 19B reaches 24, but 20B would be 25 and stays at 5. An explicit 0 moves by 0, while a
  // missing number counts as 1. The twenty-digit number is capped at 9999, which is still out of
  // bounds.
  const Case cases[] = {
      {"\x1b[A", 4, 10},      {"\x1b[3A", 2, 10},    {"\x1b[5A", 5, 10},   {"\x1b[B", 6, 10},
      {"\x1b[19B", 24, 10},   {"\x1b[20B", 5, 10},   {"\x1b[C", 5, 11},    {"\x1b[70C", 5, 80},
      {"\x1b[71C", 5, 10},    {"\x1b[9D", 5, 1},     {"\x1b[10D", 5, 10},  {"\x1b[0A", 5, 10},
      {"\x1b[H", 1, 1},       {"\x1b[24;80H", 24, 80}, {"\x1b[25;1H", 5, 10}, {"\x1b[99;99H", 5, 10},
      {"\x1b[;7H", 1, 7},     {"\x1b[3H", 3, 1},     {"\x1b[2;3f", 2, 3},  {"\x1b[s\x1b[H\x1b[u", 5, 10},
      {"\x1b[99999999999999999999A", 5, 10},
  };
  for (const auto& c : cases) {
    SessionRig r;
    render(r.io, "\x1b[5;10H");
    ASSERT_EQ(r.row(), 5);
    render(r.io, c.seq);
    // Adding 1 skips the ESC byte, so a failure message prints the readable rest of the sequence.
    EXPECT_EQ(r.row(), c.row) << c.seq + 1;
    EXPECT_EQ(r.col(), c.col) << c.seq + 1;
  }
}

TEST(AnsiRender, UncheckedMoveStaysOnTheScreen) {
  SessionRig r;
  // Unlike H, the letter f skips the window check, so this position goes straight to set_cursor
  // and the cursor is expected in the last cell of the screen.
  render(r.io, "\x1b[99;99f");
  EXPECT_EQ(r.console.cursor_row(), SCREEN_ROWS - 1);
  EXPECT_EQ(r.console.cursor_col(), SCREEN_COLS - 1);
}

TEST(AnsiRender, Erasing) {
  struct Case {
    const char* seq;
    const char* rows[3];  // window rows 1..3 after the erase, from the cursor at row 2 column 3
    int cursor_row, cursor_col;
  };
  // The cursor's own column is erased in both directions: from column 3, 0K leaves "ab" and 1K
  // blanks three cells before "def". Only 2J also moves the cursor, to the window's top left.
  const Case cases[] = {
      {"\x1b[J", {"abcdef", "ab", ""}, 2, 3},
      {"\x1b[0J", {"abcdef", "ab", ""}, 2, 3},
      {"\x1b[1J", {"", "   def", "abcdef"}, 2, 3},
      {"\x1b[2J", {"", "", ""}, 1, 1},
      {"\x1b[3J", {"abcdef", "abcdef", "abcdef"}, 2, 3},
      {"\x1b[K", {"abcdef", "ab", "abcdef"}, 2, 3},
      {"\x1b[1K", {"abcdef", "   def", "abcdef"}, 2, 3},
      {"\x1b[2K", {"abcdef", "", "abcdef"}, 2, 3},
  };
  for (const auto& c : cases) {
    SessionRig r;
    local_status_line(r.io, "status");
    render(r.io, "abcdef\nabcdef\nabcdef\x1b[2;3H");
    render(r.io, c.seq);
    const int top = r.console.window_top();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.console.row_text(top + i), c.rows[i]) << c.seq + 1 << " row " << i + 1;
    EXPECT_EQ(r.row(), c.cursor_row) << c.seq + 1;
    EXPECT_EQ(r.col(), c.cursor_col) << c.seq + 1;
    EXPECT_EQ(r.console.row_text(0), "status") << "the status line is outside the window";
  }
}

TEST(AnsiRender, GraphicsRendition) {
  struct Case {
    const char* seq;
    int fg;  // foreground | bright | blink
    int bg;
  };
  // Colours are given in PC order, so ANSI 31 becomes 4 and 34 becomes 1. A bare m has no
  // parameters at all and the loop never runs, whereas ";" yields one missing parameter, which
  // takes the starting value 0 and resets.
  const Case cases[] = {
      {"\x1b[1;31m", 4 | 8, 0},            // bright red
      {"\x1b[1;31m\x1b[34m", 1 | 8, 0},    // bright stays
      {"\x1b[5;33;44m", 6 | 0x80, 1},
      {"\x1b[1;5;36m\x1b[0m", 7, 0},
      {"\x1b[7m", 0, 7},
      {"\x1b[8m", 0, 0},
      {"\x1b[4m", 1, 0},
      {"\x1b[32;41m\x1b[m", 2, 4},         // no parameter: nothing changes
      {"\x1b[32;;m", 2, 0},                // missing repeats the previous
      {"\x1b[1;31m\x1b[;m", 7, 0},         // first missing is 0
      {"\x1b[38;49;99;3m", 7, 0},          // ignored numbers
      {"\x1b[37;40;30;47m", 0, 7},
  };
  for (const auto& c : cases) {
    IoRig r;
    render(r.io, c.seq);
    EXPECT_EQ(current_foreground(r.io), c.fg) << c.seq + 1;
    EXPECT_EQ(r.io.screen.bg, c.bg) << c.seq + 1;
  }
  IoRig r;
  render(r.io, "\x1b[1;33;44mX");
  // Yellow 33 maps to 6, bright adds 8 to make 14 (E), and background 44 maps to 1 in the high
  // half.
  EXPECT_EQ(r.console.cell(0, 0).attr, 0x1E);
}

TEST(AnsiRender, SwallowedUpToFinalLetter) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // Z is not among the final letters, so x and y are swallowed with it. In the double ESC case the
  // second one still starts a sequence, because only the last byte before '[' counts.
  const Case cases[] = {
      {"a\x1b[2ZxyRb", "ab"},      // unknown Z: swallowed until R, which does nothing
      {"\x1bQ", "Q"},              // ESC not followed by '[' vanishes
      {"\x1b\x1b[1Cz", " z"},
      {"[x", "[x"},
      {"\x1b[?7hok", "ok"},
      {"\x1b[6n\x1b[|\x1b[R", ""},
  };
  for (const auto& c : cases) {
    IoRig r;
    render(r.io, c.text);
    EXPECT_EQ(r.console.row_text(0), c.shown) << c.text;
  }
}

TEST(AnsiRender, OverlongSequenceKeepsItsStartAndFinalLetter) {
  IoRig r;
  std::string seq = "\x1b[";
  for (int i = 0; i < 200; ++i) seq += "1;";
  seq += "31m";
  render(r.io, seq + "x");
  // The limit is 31 characters: fifteen "1;" pairs fill the first 30 and the m overwrites the last
  // one. The 31 near the end is never kept, so the colour stays 7 and only bright is added.
  EXPECT_EQ(std::string(r.io.screen.ansi.text).size(), 31u);
  EXPECT_EQ(r.io.screen.ansi.text[30], 'm');
  EXPECT_EQ(r.console.row_text(0), "x");
  EXPECT_EQ(current_foreground(r.io), 7 | 8);  // the kept 1s
}

TEST(AnsiRender, SequenceContinuesAcrossTexts) {
  IoRig r;
  // The breaks fall after ESC and inside the parameter, the two places where the parser must
  // remember something between calls.
  render(r.io, "a\x1b");
  render(r.io, "[3");
  render(r.io, "Cb");
  EXPECT_EQ(r.console.row_text(0), "a   b");
}

TEST(AnsiRender, NewLineShowsCrLf) {
  IoRig r;
  render(r.io, "abc\nd");
  // Without the added carriage return, d would stand under column 3, with blanks before it.
  EXPECT_EQ(r.console.row_text(1), "d");
}

}  // namespace
}  // namespace marlin
