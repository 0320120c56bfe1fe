#include <gtest/gtest.h>

#include <string>

#include "io/io_testing.h"

namespace marlin {
namespace {

using namespace std::string_literals;

// What stands on the screen after the caller's last key, on a line of its
// own, is a result the caller has not read yet; the key's echo and the rest
// of its line are not, and neither are blank lines or colour sequences.
TEST(SessionPutc, OutputOnALineAfterTheLastKeyIsUnseenUntilTheNextKey) {
  IoRig r;
  FakeLine& line = r.attach();
  session_puts(r.io, "\nQuestion? ");
  EXPECT_TRUE(output_unseen(r.io));
  line.input = "Y";
  EXPECT_EQ(session_wait_key(r.io), 'Y');
  EXPECT_FALSE(output_unseen(r.io));
  session_puts(r.io, "Yes \x1b[1;33m\n\n  \x1b[0m\n");
  EXPECT_FALSE(output_unseen(r.io));
  session_puts(r.io, "Done.");
  EXPECT_TRUE(output_unseen(r.io));
  line.input = "x";
  int key = session_poll_key(r.io);
  if (!key) key = session_poll_key(r.io);  // the poll looks at each side in turn
  EXPECT_EQ(key, 'x');  // a key taken without waiting counts too
  EXPECT_FALSE(output_unseen(r.io));
}

TEST(SessionPutc, CrWithAndWithoutPort) {
  {
    IoRig r;
    FakeLine& line = r.attach();
    output_option(r.io, OPTION_SET, OUT_NULLS, 2);
    session_puts(r.io, "A\rB");
    EXPECT_EQ(r.console.row_text(0), "AB");  // the lone CR is not shown
    EXPECT_EQ(line.output, "A\r\0\0B"s);
  }
  {
    IoRig r;
    session_puts(r.io, "AA\rB");
    EXPECT_EQ(r.console.row_text(0), "BA");  // shown: back to column 1
  }
}

// Once the caller has gone, text goes to the local screen only: a modem back
// in command mode would take "** CALL TERMINATED **" for an AT command.
TEST(SessionPutc, NothingReachesTheLineWithoutCarrier) {
  IoRig r;
  FakeLine& line = r.attach();
  output_option(r.io, OPTION_SET, OUT_ANSI, 1);
  line.carrier_on = false;
  session_puts(r.io, "** CALL TERMINATED **\n\x1b[2J");
  term_set_colour(r.io, 14, 1);
  term_clear_screen(r.io);
  EXPECT_EQ(line.output, "");
  line.carrier_on = true;
  session_puts(r.io, "AT");
  EXPECT_EQ(line.output, "AT");
}

TEST(SessionPutc, NewLineSendsCrNullsAndOptionalLineFeed) {
  IoRig r;
  FakeLine& line = r.attach();
  output_option(r.io, OPTION_SET, OUT_NULLS, 1);
  session_puts(r.io, "a\nb");
  EXPECT_EQ(line.output, "a\r\0\nb"s);
  EXPECT_EQ(r.console.row_text(0), "a");
  EXPECT_EQ(r.console.row_text(1), "b");
  line.output.clear();
  output_option(r.io, OPTION_SET, OUT_LINE_FEEDS, 0);
  session_puts(r.io, "\n");
  EXPECT_EQ(line.output, "\r\0"s);
}

TEST(SessionPutc, EscapeSequenceReachesOnlyAnsiCallersWhole) {
  const std::string text = "x\x1b[2Jy";
  {
    IoRig r;
    FakeLine& line = r.attach();
    output_option(r.io, OPTION_SET, OUT_ANSI, 255);
    int sent_midway = -1;
    for (char c : text) {
      session_putc(r.io, static_cast<unsigned char>(c));
      if (c == '2') sent_midway = static_cast<int>(line.output.size());
    }
    EXPECT_EQ(sent_midway, 1);  // nothing of the sequence before its final letter
    EXPECT_EQ(line.output, text);
    EXPECT_EQ(r.console.row_text(0), "y");  // the local screen was cleared too
    EXPECT_EQ(r.io.screen.ansi.status, AnsiStatus::idle);
    // A NUL inside a sequence cannot cut its final letter off.
    line.output.clear();
    session_puts(r.io, "\x1b[1");
    session_putc(r.io, 0);
    session_puts(r.io, ";31mz");
    EXPECT_EQ(line.output, "\x1b[1;31mz");
  }
  {
    IoRig r;
    FakeLine& line = r.attach();
    session_puts(r.io, text.c_str());
    EXPECT_EQ(line.output, "xy");
  }
}

TEST(SessionPutc, LoneEscapeReachesNobody) {
  IoRig r;
  FakeLine& line = r.attach();
  output_option(r.io, OPTION_SET, OUT_ANSI, 255);
  session_puts(r.io, "a\x1bQb");
  EXPECT_EQ(line.output, "aQb");
  EXPECT_EQ(r.console.row_text(0), "aQb");
}

TEST(SessionPutc, GraphicsMaskAndUpperCase) {
  struct Case {
    int option;
    const char* text;
    const char* caller;
    const char* local;
  };
  const Case cases[] = {
      {0, "\xc8", "*", "\xc8"},
      {OUT_IBM_GRAPHICS, "\xc8", "\xc8", "\xc8"},
      {OUT_MASK, "ab\rc\n", "**\r*\r\n", "***"},
      {OUT_UPPER_CASE, "abc", "ABC", "abc"},
  };
  for (const auto& c : cases) {
    IoRig r;
    FakeLine& line = r.attach();
    if (c.option) output_option(r.io, OPTION_SET, c.option, 255);
    session_puts(r.io, c.text);
    EXPECT_EQ(line.output, c.caller) << c.option;
    EXPECT_EQ(r.console.row_text(0), c.local) << c.option;
  }
  // Without a port the mask applies to the local screen alone.
  IoRig r;
  output_option(r.io, OPTION_SET, OUT_MASK, 255);
  session_puts(r.io, "pw");
  EXPECT_EQ(r.console.row_text(0), "**");
}

// A terminal of type ANSI UTF-8 gets the PC's characters as UTF-8; the
// local screen and every other terminal keep the PC's bytes.
TEST(SessionPutc, AUtf8TerminalGetsThePcCharactersAsUtf8) {
  const std::string art = "\xDA\xC4\xBF\xB0 caf\x82\x01";
  struct Case {
    const char* name;
    uint16_t flags;
    std::string sent;
  } cases[] = {
      {"UTF-8", TERM_IBM_GRAPHICS | TERM_UTF8, "\u250C\u2500\u2510\u2591 caf\u00E9\x01"},
      {"PC graphics", TERM_IBM_GRAPHICS, art},
      {"no graphics: the bit alone changes nothing", TERM_UTF8, "**** caf*\x01"},
  };
  for (const Case& c : cases) {
    IoRig r;
    FakeLine& line = r.attach();
    TerminalSettings t;
    t.flags = c.flags;
    apply_terminal_settings(r.io, t);
    session_puts(r.io, art.c_str());
    EXPECT_EQ(line.output, c.sent) << c.name;
    EXPECT_EQ(r.console.row_text(0).substr(0, 9), art.substr(0, 9)) << c.name;
  }
}

TEST(SessionPutc, OutputFilter) {
  IoRig r;
  FakeLine& line = r.attach();
  set_output_filter(r.io, "ab");
  session_puts(r.io, "abcab\n");
  EXPECT_EQ(line.output, "abab\r\n");
  EXPECT_EQ(r.console.row_text(0), "abab");
}

TEST(SessionPutc, CharDelayWaitsTwoMillisecondsAUnit) {
  IoRig r;
  r.io.out.char_delay = 5;
  DateTime before = r.clock.now();
  session_puts(r.io, "abcd");
  DateTime after = r.clock.now();
  int ms = (after.second - before.second) * 1000 + (after.hundredths - before.hundredths) * 10;
  EXPECT_EQ(ms, 40);
}

TEST(SessionPutc, KeyCheckAlternatesSidesAndConverts) {
  IoRig r;
  FakeLine& line = r.attach();
  r.io.out.key_check = true;
  r.console.push_text("l");
  line.input = "r";
  // One side per character: local first (the toggle starts off the port).
  EXPECT_EQ(session_putc(r.io, '.'), 'l');
  EXPECT_EQ(session_putc(r.io, '.'), 'r');
  EXPECT_EQ(session_putc(r.io, '.'), 0);
  input_option(r.io, OPTION_SET, IN_UPPER_CASE, 255);
  line.input = "q";
  EXPECT_EQ(session_putc(r.io, '.'), 'Q');
  set_input_filter(r.io, "Y");
  r.console.push_text("n");
  EXPECT_EQ(session_putc(r.io, '.'), 0);
  EXPECT_FALSE(r.console.key_waiting(nullptr));  // taken and dropped
}

// The sysop's terminal, counting how often it is read.
class CountingBackend : public ConsoleBackend {
 public:
  void present(const Console&) override {}
  int input_fd() override { return -1; }
  void read_keys(std::deque<Key>& out) override {
    ++reads;
    for (char c : typed) out.push_back(Key{static_cast<uint8_t>(c), 0});
    typed.clear();
  }
  int reads = 0;
  std::string typed;
};

TEST(SessionPutc, AListingReadsTheSysopsTerminalOnceAFlushNotPerCharacter) {
  IoRig r;
  r.attach();
  auto backend = std::make_unique<CountingBackend>();
  CountingBackend& terminal = *backend;
  r.console.set_backend(std::move(backend));
  r.io.out.key_check = true;
  io_flush(r.io);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(session_putc(r.io, 'x'), 0);
  EXPECT_EQ(terminal.reads, 1);  // the clock stood still: no flush since
  // A key the sysop types is seen at the first check after the next flush.
  terminal.typed = "k";
  for (int i = 0; i < 100; ++i) ASSERT_EQ(session_putc(r.io, 'x'), 0);
  r.clock.advance_ticks(1);
  int key = 0;
  for (int i = 0; i < 100 && key == 0; ++i) key = session_putc(r.io, 'x');
  EXPECT_EQ(key, 'k');
  EXPECT_EQ(terminal.reads, 2);
}

TEST(SessionPutc, NoKeyCheckInsideASequence) {
  IoRig r;
  r.io.out.key_check = true;
  session_putc(r.io, 27);
  r.console.push_text("k");
  EXPECT_EQ(session_putc(r.io, '['), 0);
  EXPECT_EQ(session_putc(r.io, '1'), 0);
  EXPECT_TRUE(r.console.key_waiting(nullptr));
}

TEST(SessionPutc, PauseKeys) {
  {
    // Mode -1: 'p' pauses until any key; both are consumed.
    IoRig r;
    r.io.out.key_check = true;
    r.console.push_text("px");
    EXPECT_EQ(session_putc(r.io, '.'), 0);
    EXPECT_FALSE(r.console.key_waiting(nullptr));
  }
  {
    // Mode 0: 'p' is an ordinary key.
    IoRig r;
    r.io.out.key_check = true;
    output_option(r.io, OPTION_SET, OUT_PAUSE_MODE, 0);
    r.console.push_text("p");
    EXPECT_EQ(session_putc(r.io, '.'), 'p');
  }
  {
    // Another mode: Ctrl-S pauses until Ctrl-Q; other keys are dropped.
    IoRig r;
    r.io.out.key_check = true;
    output_option(r.io, OPTION_SET, OUT_PAUSE_MODE, 1);
    r.console.push_text("\x13" "ab\x11" "c");
    EXPECT_EQ(session_putc(r.io, '.'), 0);
    EXPECT_EQ(session_wait_key(r.io), 'c');
  }
}

TEST(SessionPutc, ScreenRefreshedOncePerTickNotPerCharacter) {
  IoRig r;
  r.io.pacing.last_refresh_tick = r.clock.ticks();
  r.console.refresh();
  bool refreshed = false;
  for (int i = 0; i < 100; ++i) {
    session_putc(r.io, 'a');
    refreshed |= !r.console.dirty();
  }
  EXPECT_FALSE(refreshed);  // the same tick throughout
  r.clock.advance_ticks(1);
  int n = 0;
  while (n < 100 && r.console.dirty()) {
    session_putc(r.io, 'b');
    ++n;
  }
  EXPECT_LE(n, 32);  // soon after the tick
}

}  // namespace
}  // namespace marlin
