/*
 * Table tests for the line input that wraps, the word split and the step that takes a half-typed
 * word off the screen. Each test builds its own Typist, queues keys on the fake line, runs one
 * call, then compares the returned count, the text left in the caller's string and the exact bytes
 * echoed. The split itself needs no terminal and is tested on plain strings.
 */
#include "messages/line_input_wrap.h"

#include <gtest/gtest.h>

#include <string>

#include "io/io_testing.h"

namespace marlin {
namespace {

// A remote caller typing on a fake line; a test that runs out of keys is
// ended by the input time-out rather than hanging.
struct Typist : IoRig {
  Typist() {
    attach();
    input_option(io, OPTION_SET, IN_TIMEOUT, 0xFF);
    input_option(io, OPTION_SET, IN_TIMEOUT_MINUTES, 1);
  }
  void type(const std::string& keys) { line.input += keys; }
  // Flushes first so that buffered output reaches the line, then empties it, so each call gives
  // only what was echoed since the last one.
  std::string sent() {
    io_flush(io);
    std::string s = line.output;
    line.output.clear();
    return s;
  }
};

TEST(LineInputWrap, KeysTable) {
  struct Case {
    const char* name;
    std::string carry;
    std::string keys;
    int max;
    std::string line;
    std::string echo;
  } cases[] = {
      {"enter ends", "", "abc\r", 10, "abc", "abc\r\n"},
      {"line feed ends too", "", "ab\n", 10, "ab", "ab\r\n"},
      {"full line returns at once, no new line", "", "abcdef", 4, "abcd", "abcd"},
      {"carry counts toward the maximum", "xy", "abcd", 4, "xyab", "ab"},
      {"backspace and DEL rub out", "", "abc\b\x7f" "d\r", 10, "ad", "abc\b \b\b \bd\r\n"},
      {"backspace on empty does nothing", "", "\b\ba\r", 10, "a", "a\r\n"},
      {"ctrl-x erases the carry as well", "xy", "a\x18" "b\r", 10, "b", "a\b \b\b \b\b \bb\r\n"},
      {"control and high bytes ignored", "", std::string("a\x01\x1b\x80\xff\tb\r"), 10, "ab", "ab\r\n"},
      {"enter on empty", "", "\r", 10, "", "\r\n"},
  };
  for (const Case& c : cases) {
    Typist t;
    // Bytes from 128 must reach the line input as they are.
    input_option(t.io, OPTION_SET, IN_STRIP_HIGH_BIT, 0);
    t.type(c.keys);
    // One string is both input and result: it goes in holding the carry and comes back as the
    // whole line.
    std::string line = c.carry;
    EXPECT_EQ(line_input_wrap(t.io, line, c.max), static_cast<int>(c.line.size())) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_EQ(t.sent(), c.echo) << c.name;
  }
}

TEST(LineInputWrap, SysopEscapeOnTheLocalKeyboardEndsTheLine) {
  Typist t;
  std::string line;
  t.console.push_key({'a', 0});
  // The escape ends the input without being stored, so only the "a" before it is counted.
  t.console.push_key({27, 1});
  EXPECT_EQ(line_input_wrap(t.io, line, 10), 1);
  EXPECT_EQ(line, "a");
}

TEST(WrapSplit, Table) {
  struct Case {
    std::string line, kept, carry;
  } cases[] = {
      {"the quick brown fox", "the quick brown", "fox"},
      {"ends in a blank ", "ends in a blank ", ""},
      {"nospacesatall", "nospacesatall", ""},
      {" leading", "", "leading"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The stale carry proves that wrap_split overwrites it even when no word moves.
    std::string line = c.line, carry = "stale";
    wrap_split(line, carry);
    EXPECT_EQ(line, c.kept) << c.line;
    EXPECT_EQ(carry, c.carry) << c.line;
  }
}

TEST(LineWrapWord, SeventyThreeColumnsWithAndWithoutABlank) {
  Typist t;
  // The blank at index 68 is dropped, leaving 68 characters and a carry of 4; four rub-outs then
  // take "word" off the screen.
  std::string with_blank = std::string(68, 'a') + " word";  // 73 characters
  std::string carry;
  EXPECT_EQ(line_wrap_word(t.io, with_blank, carry), 4);
  EXPECT_EQ(with_blank, std::string(68, 'a'));
  EXPECT_EQ(carry, "word");
  EXPECT_EQ(t.sent(), "\b \b\b \b\b \b\b \b\r\n");

  std::string no_blank(73, 'b');
  // The carry still holds "word" here, so the empty result shows that it is cleared.
  EXPECT_EQ(line_wrap_word(t.io, no_blank, carry), 0);
  EXPECT_EQ(no_blank, std::string(73, 'b'));
  EXPECT_EQ(carry, "");
  EXPECT_EQ(t.sent(), "\r\n");
}

}  // namespace
}  // namespace marlin
