#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "io/end_call.h"
#include "io/io_testing.h"

namespace marlin {
namespace {

using namespace std::string_literals;

// Blinking 4 on 2 gives "5;", then 30 + 1 and 40 + 2, as red and blue swap places between PC and
// ANSI numbering. Background 9 is outside 0 to 7, so the line gets 40, while the local attribute
// keeps 9 & 7 = 1, hence 0x9B.
TEST(TermColour, SequenceForAnsiCallersOnly) {
  struct Case {
    int fg, bg;
    const char* sent;
    int local_attr;
  };
  const Case cases[] = {
      {14, 1, "\x1b[0;1;33;44m", 0x1E},
      {7, 0, "\x1b[0;37;40m", 0x07},
      {0x80 | 4, 2, "\x1b[0;5;31;42m", 0xA4},
      {0x80 | 8 | 3, 9, "\x1b[0;1;5;36;40m", 0x9B},
  };
  for (const auto& c : cases) {
    IoRig r;
    FakeLine& line = r.attach();
    output_option(r.io, OPTION_SET, OUT_ANSI, 255);
    term_set_colour(r.io, c.fg, c.bg);
    EXPECT_EQ(line.output, c.sent);
    session_putc(r.io, 'x');
    // The + 1 skips the escape character, so a failure message cannot recolour the terminal it is
    // shown on.
    EXPECT_EQ(r.console.cell(0, 0).attr, c.local_attr) << c.sent + 1;
  }
  // Without the ANSI option nothing is sent, but the colour is still stored for the local screen.
  IoRig r;
  FakeLine& line = r.attach();
  term_set_colour(r.io, 14, 1);
  EXPECT_EQ(line.output, "");
  EXPECT_EQ(current_foreground(r.io), 14);
}

TEST(TermClearScreen, ClearsWindowAndTellsAnsiCaller) {
  for (bool ansi : {false, true}) {
    IoRig r;
    FakeLine& line = r.attach();
    local_session_window(r.io);
    local_status_line(r.io, "status");
    if (ansi) output_option(r.io, OPTION_SET, OUT_ANSI, 255);
    // The session window starts at row 1, below the status line, so these words land on rows 1 and
    // 2.
    term_puts(r.io, "one\ntwo");
    line.output.clear();
    term_clear_screen(r.io);
    EXPECT_EQ(line.output, ansi ? "\x1b[2J\x1b[H" : "");  // cleared and homed
    EXPECT_EQ(r.console.row_text(1), "");
    EXPECT_EQ(r.console.row_text(2), "");
    EXPECT_EQ(r.console.row_text(0), "status");
    EXPECT_EQ(r.console.cursor_row(), 1);
    EXPECT_EQ(r.console.cursor_col(), 0);
  }
}

TEST(TermPutc, TabIsEightSpacesEvenNearTheEdge) {
  IoRig r;
  FakeLine& line = r.attach();
  // From column 77 a tab to the next stop would be three spaces; the caller must still get eight.
  term_puts(r.io, std::string(77, '-').c_str());
  line.output.clear();
  term_putc(r.io, '\t');
  EXPECT_EQ(line.output, "        ");
}

TEST(TermPutc, KeyStopsTheTabAndIsEchoed) {
  IoRig r;
  FakeLine& line = r.attach();
  r.io.out.key_check = true;
  r.console.push_text("x");
  EXPECT_EQ(term_putc(r.io, '\t'), 'x');
  EXPECT_EQ(line.output, " x\r\n");
  // term_puts stops at the key.
  line.output.clear();
  line.input = "q";
  EXPECT_EQ(term_puts(r.io, "abcdef"), 'q');
  EXPECT_EQ(line.output.substr(line.output.size() - 3), "q\r\n");
  EXPECT_LE(line.output.size(), 5u);
}

// A text in runs reaches both screens exactly as one character at a time
// does: wraps at the window's edge and scrolls, sequences whole, split,
// broken and overlong, PC characters for every kind of caller.
TEST(TermWrite, ShowsAndSendsWhatTermPutcOfEachCharacterDoes) {
  const std::string long_row(200, 'w');
  const std::string texts[] = {
      long_row + "\n" + long_row,
      "\x1b[1;31;44mred\x1b[0m\x1b[K and \x1b[2J\x1b[5;10Hplaced\n",
      "end in ESC\x1b",
      "\x1b[31",                                   // a sequence left open
      "a\x1b[3\n1mb\x1b[\x00" "1mc"s,             // a line end and a NUL inside
      "\x1b[" + std::string(60, '1') + "mlong",   // overlong
      "\x1b\x1b[1m[x\x1b x",                     // ESC ESC [ and a lone ESC
      "graphics \xB3\xC4\xDB\xFF and DEL \x7f tab\tcr\rbs\b bel\a",
      std::string("nul\0inside", 10),
  };
  for (int opts = 0; opts < 16; ++opts) {
    for (const std::string& text : texts) {
      IoRig one, runs;
      for (IoRig* r : {&one, &runs}) {
        r->attach();
        if (opts & 8) local_session_window(r->io);
        output_option(r->io, OPTION_SET, OUT_ANSI, opts & 1 ? 255 : 0);
        output_option(r->io, OPTION_SET, OUT_IBM_GRAPHICS, opts & 2 ? 255 : 0);
        output_option(r->io, OPTION_SET, OUT_UPPER_CASE, opts & 4 ? 255 : 0);
        r->io.caller.utf8 = (opts & 3) == 3;
      }
      for (char ch : text) term_putc(one.io, static_cast<unsigned char>(ch));
      EXPECT_EQ(term_write(runs.io, text), 0);
      SCOPED_TRACE(testing::Message() << "options " << opts << ", text " << testing::PrintToString(text));
      EXPECT_EQ(runs.line.output, one.line.output);
      EXPECT_EQ(runs.console.cursor_row(), one.console.cursor_row());
      EXPECT_EQ(runs.console.cursor_col(), one.console.cursor_col());
      for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int col = 0; col < SCREEN_COLS; ++col)
          ASSERT_EQ(runs.console.cell(row, col), one.console.cell(row, col)) << row << "," << col;
      EXPECT_EQ(std::string(runs.io.screen.ansi.text), std::string(one.io.screen.ansi.text));
      EXPECT_EQ(runs.io.screen.ansi.in_sequence, one.io.screen.ansi.in_sequence);
      EXPECT_EQ(runs.io.screen.ansi.last, one.io.screen.ansi.last);
      EXPECT_EQ(runs.io.page.line_count, one.io.page.line_count);
    }
  }
}

// A key that stops output is echoed without looking for another: the keys
// typed after it wait for what comes next (a menu's G, then its Y).
TEST(TermPutc, TheEchoOfAKeyLeavesTheKeysTypedAfterIt) {
  for (bool runs : {false, true}) {
    IoRig r;
    FakeLine& line = r.attach();
    r.io.out.key_check = true;
    line.input = "GY";
    const std::string menu(200, 'm');
    EXPECT_EQ(runs ? term_write(r.io, menu) : term_puts(r.io, menu.c_str()), 'G') << runs;
    int next = 0;
    for (int side = 0; side < 2 && !next; ++side) next = session_poll_key(r.io);
    EXPECT_EQ(next, 'Y') << runs;
  }
}

// Text whose keys are not looked at goes on to its end: a key typed
// meanwhile is echoed where it was seen, as term_putc echoes it, and nothing
// of the text is lost.
TEST(TermWrite, ThroughGoesOnPastAKeyThatCameBack) {
  IoRig r;
  FakeLine& line = r.attach();
  r.io.out.key_check = true;
  line.input = "k";
  const std::string text = std::string(300, 'a') + "\n" + "second line";
  term_write_through(r.io, text);
  size_t echo = line.output.find("k\r\n");
  ASSERT_NE(echo, std::string::npos);
  std::string rest = line.output.substr(0, echo) + line.output.substr(echo + 3);
  EXPECT_EQ(rest, std::string(300, 'a') + "\r\nsecond line");
  EXPECT_EQ(term_write(r.io, text), 0);  // the key was taken
}

TEST(TermPrintf, FormatsAndCutsAt511) {
  IoRig r;
  FakeLine& line = r.attach();
  term_printf(r.io, "%s=%d", "n", 42);
  EXPECT_EQ(line.output, "n=42");
  line.output.clear();
  // The 512-byte print buffer keeps one byte for the terminating null, so 511 of the 600 letters
  // remain.
  std::string big(600, 'a');
  term_printf(r.io, "%s", big.c_str());
  EXPECT_EQ(line.output, std::string(511, 'a'));
}

TEST(TermEraseLine, BackspacesToColumnOne) {
  IoRig r;
  FakeLine& line = r.attach();
  term_puts(r.io, "\nabc");
  line.output.clear();
  term_erase_line(r.io);
  EXPECT_EQ(line.output, "\b \b\b \b\b \b");
  EXPECT_EQ(r.console.row_text(1), "");
  EXPECT_EQ(r.console.cursor_col(), 0);
  // A filter that holds back the backspace cannot make it loop.
  term_puts(r.io, "ab");
  // The space is held back too: printed alone, it would have left the cursor at column 3.
  set_output_filter(r.io, "ab");
  term_erase_line(r.io);
  EXPECT_EQ(r.console.cursor_col(), 2);
}

TEST(TerminalSettings, MapOntoOutputOptions) {
  IoRig r;
  TerminalSettings s;
  s.flags = TERM_ANSI_COLOR | TERM_IBM_GRAPHICS | TERM_BELL;
  s.nulls = 3;
  s.lines = 24;
  s.width = 40;
  apply_terminal_settings(r.io, s);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_LINE_FEEDS, 0), 0);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_UPPER_CASE, 0), 0);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_ANSI, 0), 255);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_IBM_GRAPHICS, 0), 255);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_NULLS, 0), 3);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_LINES, 0), 24);
  EXPECT_EQ(r.io.screen.line_width, 39);
  s.flags = TERM_LINE_FEEDS | TERM_UPPER_CASE;
  s.width = 0;
  apply_terminal_settings(r.io, s);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_LINE_FEEDS, 0), 255);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_UPPER_CASE, 0), 255);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_ANSI, 0), 0);
  EXPECT_EQ(r.io.screen.line_width, 79);
}

// Counts prompts in the raw bytes sent, so a prompt that was later erased on screen still counts.
int prompts(const std::string& s) {
  int n = 0;
  for (size_t p = s.find("More"); p != std::string::npos; p = s.find("More", p + 1)) ++n;
  return n;
}

// A listing of numbered lines with paging on, as the listings run it; the
// caller types one answer at each page prompt.
struct Listing {
  Listing(IoRig& r, int page, std::string answers) : rig(r), answers(std::move(answers)) {
    r.io.page.prompt = "More <Y,n,c,s>? ";
    r.io.out.key_check = true;
    more_set_lines(r.io, page);
    r.clock.on_wait = [this] {
      if (prompts(rig.line.output) > answered && answered < static_cast<int>(this->answers.size()))
        rig.line.input += this->answers[answered++];
    };
  }
  // Prints lines 1..n and returns the number printed before a key stopped it.
  int run(int n) {
    for (int i = 1; i <= n; ++i) {
      if (term_printf(rig.io, "line %d\n", i)) return i;
    }
    return n;
  }
  IoRig& rig;
  std::string answers;
  int answered = 0;
};

TEST(PagePause, PromptAfterPageLessOneLine) {
  IoRig r;
  FakeLine& line = r.attach();
  Listing listing(r, 24, "y");
  // The 7 lines left after the first 23 do not fill a second page, so one prompt is expected.
  listing.run(30);
  size_t prompt_at = line.output.find("More");
  ASSERT_NE(prompt_at, std::string::npos);
  EXPECT_EQ(std::count(line.output.begin(), line.output.begin() + prompt_at, '\n'), 23);
  EXPECT_EQ(prompts(line.output), 1);
  // The prompt was erased on both screens.
  EXPECT_NE(line.output.find("More <Y,n,c,s>? "s + std::string("\b \b") ), std::string::npos);
  EXPECT_EQ(r.console.screen_text().find("More"), std::string::npos);
}

TEST(PagePause, AnswersContinueAndStop) {
  {
    IoRig r;
    FakeLine& line = r.attach();
    Listing listing(r, 5, "c");
    EXPECT_EQ(listing.run(40), 40);
    EXPECT_EQ(prompts(line.output), 1);
    EXPECT_FALSE(r.io.page.on);
  }
  {
    IoRig r;
    FakeLine& line = r.attach();
    Listing listing(r, 5, "s");
    EXPECT_EQ(listing.run(40), 4);
    EXPECT_EQ(prompts(line.output), 1);
  }
  {
    // Any other key goes on to the next page.
    IoRig r;
    FakeLine& line = r.attach();
    Listing listing(r, 5, "xx");
    listing.run(11);
    EXPECT_EQ(prompts(line.output), 2);
  }
}

TEST(PagePause, OffAndZeroNeverPause) {
  for (int mode = 0; mode < 2; ++mode) {
    IoRig r;
    FakeLine& line = r.attach();
    Listing listing(r, mode == 0 ? 0 : 3, "");
    if (mode == 1) more_off(r.io);
    listing.run(10);
    EXPECT_EQ(prompts(line.output), 0);
    // No answers are supplied, so a pause would show up as waits on the clock.
    EXPECT_EQ(r.clock.waits, 0);
  }
}

TEST(PagePause, PromptWithNewLineDoesNotRecurse) {
  IoRig r;
  FakeLine& line = r.attach();
  Listing listing(r, 2, "yyyy");
  r.io.page.prompt = "\nMore?\n";
  listing.run(3);
  EXPECT_EQ(prompts(line.output), 3);
}

// A caller who walks away at a page pause: the idle warning's own lines
// must not start a pause inside the pause (whose fresh count would never run
// out); the caller is warned once and cut off, and the page count is left
// fresh for whatever the end of the call writes.
TEST(PagePause, IdleCallerAtThePauseIsTimedOut) {
  IoRig r;
  FakeLine& line = r.attach();
  input_option(r.io, OPTION_SET, IN_TIMEOUT, 255);
  input_option(r.io, OPTION_SET, IN_TIMEOUT_MINUTES, 1);
  Listing listing(r, 3, "");
  // Ten idle minutes are more than enough; a pause that never ends fails here.
  struct NoEnd {};
  r.clock.on_wait = [&] {
    if (r.clock.waits > 10 * static_cast<long>(TICKS_PER_MINUTE)) throw NoEnd{};
  };
  int reason = 0;
  try {
    listing.run(10);
  } catch (const EndCall& e) {
    reason = e.reason;
  } catch (const NoEnd&) {
  }
  EXPECT_EQ(reason, END_INPUT_TIMEOUT);
  EXPECT_EQ(prompts(line.output), 1);
  EXPECT_LT(r.clock.waits, 3 * static_cast<long>(TICKS_PER_MINUTE));
  EXPECT_FALSE(r.io.page.busy);
  EXPECT_EQ(r.io.page.line_count, 1);
}

TEST(LocalLayout, StatusAndBottomLinesKeepTheCursor) {
  IoRig r;
  r.console.set_cursor(5, 7);
  local_status_line(r.io, "Marlin");
  // The text starts at column 1 after a blank, so only 79 of the 100 letters fit.
  local_bottom_line(r.io, std::string(100, 'b').c_str());
  EXPECT_EQ(r.console.row_text(0), "Marlin");
  EXPECT_EQ(r.console.cell(0, 79).attr, 0x70);
  EXPECT_EQ(r.console.cell(24, 0).ch, ' ');
  EXPECT_EQ(r.console.cell(24, 1).ch, 'b');
  EXPECT_EQ(r.console.cell(24, 79).ch, 'b');
  EXPECT_EQ(r.console.cursor_row(), 5);
  EXPECT_EQ(r.console.cursor_col(), 7);
}

TEST(LocalLayout, WindowsClearAndScreenSave) {
  IoRig r;
  r.io.screen.local_fg = 14;
  r.io.screen.local_bg = 1;
  local_clear(r.io);
  EXPECT_EQ(r.console.cell(10, 10).attr, 0x1E);
  EXPECT_EQ(r.console.cursor_row(), 1);
  EXPECT_EQ(r.console.cursor_col(), 0);
  local_session_window(r.io);
  EXPECT_EQ(r.console.window_top(), 1);
  EXPECT_EQ(r.console.window_bottom(), 24);
  EXPECT_EQ(current_foreground(r.io), 14);
  session_puts(r.io, "hello");
  std::vector<uint8_t> saved;
  local_screen_save(r.io, saved);
  EXPECT_EQ(saved.size(), static_cast<size_t>(SCREEN_BYTES));
  term_clear_screen(r.io);
  local_screen_restore(r.io, saved);
  EXPECT_EQ(r.console.row_text(1), "hello");
  local_full_window(r.io);
  EXPECT_EQ(r.console.window_top(), 0);
}

}  // namespace
}  // namespace marlin
