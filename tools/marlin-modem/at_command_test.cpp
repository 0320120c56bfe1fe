/*
 * Pins down the three parts of command mode one at a time: the line reader fed character by
 * character, the executor given finished bodies, and the result formatter. The two tables give
 * each row a fresh reader or fresh settings; the other tests keep one object from step to step,
 * and there the order of the calls matters. Results are compared as exact strings, down to the CR
 * and LF framing.
 */
#include "at_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlin {
namespace {

struct Fed {
  std::vector<std::string> lines;  // "!" marks a line that was too long
  std::string echo;
};

// The settings are const here and the lines are only collected, so an ATE0 inside the input does
// not turn off the echo for what follows.
Fed feed_all(AtLineReader& reader, const ModemSettings& m, const std::string& input) {
  Fed fed;
  for (char c : input) {
    auto line = reader.feed(static_cast<uint8_t>(c), m, fed.echo);
    if (line) fed.lines.push_back(line->too_long ? "!" : line->body);
  }
  return fed;
}

// The last row works by the low seven bits: 0xC1 without its top bit is 0x41, 'A', and 0xD4 is
// 0x54, 'T'. The two long rows sit on either side of the bound, 61 characters refused and 60 kept.
TEST(AtLineReader, AssemblesCommandLines) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"AT\r", {""}},
      {"at e0 v1\r", {"E0V1"}},
      {"aT&c1\rAt&D2\r", {"&C1", "&D2"}},
      {"noise AAT s0=1\r", {"S0=1"}},
      {"ATE1\b0\r", {"E0"}},
      {"AT\b\b\bE1\r", {"E1"}},    // backspace at column 0 does nothing
      {"\rhello\r", {}},            // no AT, no command
      {"ATE0\rA/", {"E0", "E0"}},  // A/ repeats at once, without CR
      {"A/", {""}},
      {std::string("AT") + std::string(AT_LINE_MAX + 1, 'E') + "\r", {"!"}},
      {std::string("AT") + std::string(AT_LINE_MAX, 'E') + "\r", {std::string(AT_LINE_MAX, 'E')}},
      {std::string("\xC1\xD4Z\r"), {"Z"}},  // parity bit set
  };
  // A/ repeats the reader's last line, so a reader shared between rows would make the bare A/ row
  // return an earlier body instead of an empty one.
  for (const Case& c : cases) {
    AtLineReader reader;
    EXPECT_EQ(feed_all(reader, ModemSettings::factory(), c.input).lines, c.lines) << c.input;
  }
}

TEST(AtLineReader, EchoFollowsE) {
  AtLineReader reader;
  ModemSettings m = ModemSettings::factory();
  // The backspace is echoed as backspace, space, backspace, which wipes the X from a terminal's
  // screen.
  EXPECT_EQ(feed_all(reader, m, "ATX\bH\r").echo, "ATX\b \bH\r");
  m.echo = false;
  EXPECT_EQ(feed_all(reader, m, "ATH\r").echo, "");
}

TEST(AtLineReader, TooLongLineIsNotRepeatedByASlash) {
  AtLineReader reader;
  ModemSettings m = ModemSettings::factory();
  Fed fed = feed_all(reader, m, "ATQ0\rAT" + std::string(200, 'X') + "\rA/");
  EXPECT_EQ(fed.lines, (std::vector<std::string>{"Q0", "!", "Q0"}));
}

// Bounds from both sides: register 37 exists and 38 does not, 255 fits a register and 256 does
// not. E99999999999 is too big for a 32-bit int and has to fail instead of wrapping into a valid
// value.
TEST(AtExecute, CommandsAndTheirBounds) {
  struct Case {
    const char* body;
    bool error;
  } cases[] = {
      {"", false},        {"E0V0Q1X0", false}, {"S0=1S7=60", false}, {"S37=255", false},
      {"S38=1", true},    {"S999=1", true},    {"S0=256", true},     {"S1234=1", true},
      {"E2", true},       {"X5", true},        {"&C2", true},        {"&D4", true},
      {"&", true},        {"&K3", true},       {"K", true},          {"L2M1", false},
      {"H0", false},      {"H1", false},       {"H2", true},         {"I", false},
      {"O2", true},       {"Z2", true},        {"?", false},         {"E99999999999", true},
  };
  for (const Case& c : cases) {
    ModemSettings m = ModemSettings::factory(), stored = m;
    EXPECT_EQ(at_execute(c.body, m, stored).error, c.error) << c.body;
  }
}

TEST(AtExecute, SettingsAndQueries) {
  ModemSettings m = ModemSettings::factory(), stored = m;
  AtOutcome out = at_execute("E0V1Q0X3S0=2&C0&D1S7?", m, stored);
  EXPECT_FALSE(out.error);
  EXPECT_FALSE(m.echo);
  EXPECT_EQ(m.extended, 3);
  EXPECT_EQ(m.s[S_AUTO_ANSWER], 2);
  EXPECT_EQ(m.carrier_mode, 0);
  EXPECT_EQ(m.dtr_mode, 1);
  EXPECT_EQ(out.info, "\r\n050\r\n");
  // A line stops at the command that fails; what came before it stays.
  EXPECT_TRUE(at_execute("S0=5Y", m, stored).error);
  EXPECT_EQ(m.s[S_AUTO_ANSWER], 5);
}

TEST(AtExecute, ProfilesAndActions) {
  ModemSettings m = ModemSettings::factory(), stored = m;
  at_execute("S0=3&W", m, stored);
  at_execute("S0=9E0", m, stored);
  // Only S0=3 was saved by &W, so Z undoes both S0=9 and E0.
  AtOutcome z = at_execute("ZS0=7", m, stored);  // Z ends the line
  EXPECT_TRUE(z.hang_up);
  EXPECT_EQ(m.s[S_AUTO_ANSWER], 3);
  EXPECT_TRUE(m.echo);
  at_execute("&F", m, stored);
  EXPECT_EQ(m.s[S_AUTO_ANSWER], 0);
  EXPECT_EQ(at_execute("S0=1A", m, stored).action, AtOutcome::ANSWER);
  EXPECT_EQ(at_execute("O", m, stored).action, AtOutcome::ONLINE);
  EXPECT_EQ(at_execute("DT5551234", m, stored).action, AtOutcome::DIAL);
  EXPECT_TRUE(at_execute("H", m, stored).hang_up);
}

TEST(FormatResult, FramedAsAHayesModem) {
  ModemSettings m = ModemSettings::factory();
  EXPECT_EQ(format_result(m, ModemResult::OK), "\r\nOK\r\n");
  EXPECT_EQ(format_result(m, ModemResult::CONNECT, 9600), "\r\nCONNECT 9600\r\n");
  // CONNECT at 300 has no number in verbal mode, and neither has 2400 once X is 0.
  EXPECT_EQ(format_result(m, ModemResult::CONNECT, 300), "\r\nCONNECT\r\n");
  EXPECT_EQ(format_result(m, ModemResult::NO_CARRIER), "\r\nNO CARRIER\r\n");
  m.extended = 0;
  EXPECT_EQ(format_result(m, ModemResult::CONNECT, 2400), "\r\nCONNECT\r\n");
  m.extended = 4;
  m.verbose = false;
  EXPECT_EQ(format_result(m, ModemResult::OK), "0\r");
  EXPECT_EQ(format_result(m, ModemResult::RING), "2\r");
  EXPECT_EQ(format_result(m, ModemResult::CONNECT, 2400), "10\r");
  EXPECT_EQ(format_result(m, ModemResult::ERROR), "4\r");
  m.quiet = true;
  EXPECT_EQ(format_result(m, ModemResult::ERROR), "");
}

}  // namespace
}  // namespace marlin
