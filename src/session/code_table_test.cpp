#include "session/code_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace marlin {
namespace {

// The function codes of the menu files, each with its own entry: the
// system's whole vocabulary, and the codes it adds (80 and 81, offline mail;
// 130, who is on).
TEST(CodeTable, EveryCodeHasExactlyOneEntry) {
  std::map<int, int> expected;
  for (int code = 1; code <= 10; ++code) expected[code] = 1;
  for (int code : {20, 21, 22, 23, 30, 40, 41, 42, 43, 50, 51, 60, 61, 62, 63}) expected[code] = 1;
  for (int code = 70; code <= 81; ++code) expected[code] = 1;
  for (int code = 90; code <= 101; ++code) expected[code] = 1;
  for (int code = 120; code <= 129; ++code) expected[code] = 1;
  for (int code : {130, 140, 141}) expected[code] = 1;

  std::map<int, int> entries;
  int previous = 0;
  for (const CodeEntry* e : code_table()) {
    ++entries[e->code];
    EXPECT_NE(e->run, nullptr) << e->code;
    EXPECT_NE(std::string(e->name), "") << e->code;
    EXPECT_LE(previous, e->code) << "the table is in the order of the codes";
    previous = e->code;
    EXPECT_EQ(code_table_find(e->code), e);
  }
  for (const auto& [code, count] : expected) EXPECT_EQ(entries[code], count) << "entries of code " << code;
  for (const auto& [code, count] : entries) EXPECT_EQ(expected.count(code), 1u) << "code " << code << " is no code";
  EXPECT_EQ(code_table_duplicate(), 0);
  for (int outside : {0, 11, 82, 131, 200, -1}) EXPECT_EQ(code_table_find(outside), nullptr) << outside;
}

// The flags that change what the dispatcher does around an operation sit on
// the codes that need them.
TEST(CodeTable, FlagsOfTheCodesThatHaveThem) {
  std::map<int, unsigned> flagged;
  for (const CodeEntry* e : code_table())
    if (e->flags) flagged[e->code] = e->flags;
  EXPECT_EQ(flagged, (std::map<int, unsigned>{{1, CODE_LISTING_HINT},
                                              {20, CODE_LISTING_HINT},
                                              {22, CODE_LISTING_HINT},
                                              {30, CODE_LISTING_HINT},
                                              {123, CODE_STATUS_AFTER},
                                              {127, CODE_LOG_ARG | CODE_STATUS_AFTER},
                                              {140, CODE_COMMAND_LINE}}));
  EXPECT_EQ(std::string(code_table_find(127)->log_label), "SCL FILE");
}

}  // namespace
}  // namespace marlin
