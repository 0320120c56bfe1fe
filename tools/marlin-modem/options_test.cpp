/*
 * Runs argument lists through the parser and checks the resulting options, the socket names built
 * from them and the refusal of bad values. No socket or file is opened, so the paths and addresses
 * here need not exist.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace marlin {
namespace {

TEST(ModemOptions, OneLineIsTheDefaultAndABankNamesItsSocketsByNumber) {
  std::string error;
  auto one = parse_modem_options({}, error);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->lines, 1);
  EXPECT_EQ(line_path(*one, 1), "marlin-com1.sock");

  auto bank = parse_modem_options({"--lines", "3"}, error);
  ASSERT_TRUE(bank) << error;
  EXPECT_EQ(line_path(*bank, 1), "marlin-com1.sock");
  EXPECT_EQ(line_path(*bank, 3), "marlin-com3.sock");

  // The number may be longer than the two characters it replaces.
  auto own = parse_modem_options({"--lines", "12", "--line", "/srv/bbs/node%d.sock"}, error);
  ASSERT_TRUE(own) << error;
  EXPECT_EQ(line_path(*own, 12), "/srv/bbs/node12.sock");
}

TEST(ModemOptions, ABankThatCannotBeNamedOrCountedIsRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"--lines", "0"},
      {"--lines", "65"},
      {"--lines", "two"},
      {"--lines", "2", "--line", "com.sock"},          // no place for the number
      {"--lines", "2", "--line", "com%d-%d.sock"},     // two places
      {"--lines", "2", "--line", "com%s%d.sock"},      // another conversion
      {"--lines", "2", "--ip232", "127.0.0.1:2325"},   // ip232 is one line
  };
  for (const auto& args : bad) {
    // A fresh string for each case, so that a message left by an earlier one cannot satisfy the
    // check below.
    std::string error;
    EXPECT_FALSE(parse_modem_options(args, error)) << args[args.size() - 1];
    EXPECT_FALSE(error.empty());
  }
}

TEST(ModemOptions, CallLimitAndBlocklist) {
  std::string error;
  auto plain = parse_modem_options({}, error);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->call_limit, 4);
  EXPECT_EQ(plain->call_window_seconds, 60);
  EXPECT_FALSE(plain->limit_loopback);
  EXPECT_EQ(plain->blocklist, "");
  auto set = parse_modem_options(
      {"--call-limit", "2/10", "--limit-loopback", "--blocklist", "/etc/marlin/blocked"}, error);
  ASSERT_TRUE(set) << error;
  EXPECT_EQ(set->call_limit, 2);
  EXPECT_EQ(set->call_window_seconds, 10);
  EXPECT_TRUE(set->limit_loopback);
  EXPECT_EQ(set->blocklist, "/etc/marlin/blocked");
  // Zero is within the range for calls, though not for seconds: "4/0" is among the refused values
  // below.
  auto off = parse_modem_options({"--call-limit", "0"}, error);
  ASSERT_TRUE(off) << error;
  EXPECT_EQ(off->call_limit, 0);
  // These cover an empty part on either side of the slash, a number just past each upper bound
  // (101 and 86401), a sign, a letter and a second slash, which stops the digits of the seconds
  // early.
  for (const char* bad : {"", "/60", "4/", "4/0", "101", "-1", "4/60/2", "x/60", "4/86401"}) {
    EXPECT_FALSE(parse_modem_options({"--call-limit", bad}, error)) << bad;
  }
  EXPECT_FALSE(parse_modem_options({"--blocklist", ""}, error));
}

}  // namespace
}  // namespace marlin
