/*
 * Runs parse_command_line on short argument lists, each with a fresh SessionState, so that a field
 * no option touched shows its default.
 */
#include "session/command_line.h"

#include <gtest/gtest.h>

namespace marlin {
namespace {

TEST(CommandLine, OptionsAreReadCaseInsensitively) {
  SessionState s;
  ASSERT_TRUE(parse_command_line({"-b2400", "-C2", "-e5", "-m", "-N3", "-t30"}, s));
  EXPECT_EQ(s.session_baud, 2400);
  EXPECT_EQ(s.com_port, 2);
  EXPECT_TRUE(s.fixed_exit_code_given);
  EXPECT_EQ(s.fixed_exit_code, 5);
  EXPECT_TRUE(s.verbose_modem);
  EXPECT_EQ(s.node_number, 3);
  EXPECT_EQ(s.task_minutes, 30);
}

TEST(CommandLine, FirstNonOptionEndsTheOptions) {
  SessionState s;
  // `-X` would be refused if it were read, so success shows that nothing after "foo" is looked at.
  ASSERT_TRUE(parse_command_line({"-C2", "foo", "-N3", "-X"}, s));
  EXPECT_EQ(s.com_port, 2);
  EXPECT_EQ(s.node_number, 1);
}

TEST(CommandLine, DefaultsAndMissingDigits) {
  SessionState s;
  // Both options lack digits and read as 0; for `-E` the flag still records that it was given.
  ASSERT_TRUE(parse_command_line({"-E", "-Cx"}, s));
  EXPECT_EQ(s.session_baud, 0);
  EXPECT_EQ(s.fixed_exit_code, 0);
  EXPECT_TRUE(s.fixed_exit_code_given);
  EXPECT_EQ(s.com_port, 0);  // refused later, when the port is opened
  EXPECT_EQ(s.node_number, 1);
}

TEST(CommandLine, UnknownLetterIsRefused) {
  SessionState s;
  EXPECT_FALSE(parse_command_line({"-X"}, s));
  EXPECT_FALSE(parse_command_line({"-"}, s));
}

}  // namespace
}  // namespace marlin
