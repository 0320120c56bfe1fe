/*
 * Checks the trimming helpers, the joining copy and the script number parser against fixed inputs
 * and exact results, with no state shared between the tests.
 */
#include "messages/text_utils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace marlin {
namespace {

TEST(Trim, WhiteSpaceOnTheLeftBlanksOnTheRight) {
  EXPECT_EQ(trim_left(" \t\r\n\v\fJOHN  "), "JOHN  ");
  EXPECT_EQ(trim_right("  JOHN \t  "), "  JOHN \t");  // only blanks leave the right end
  EXPECT_EQ(trim("\t JOHN SMITH  "), "JOHN SMITH");
  EXPECT_EQ(trim("    "), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(last_char("AB"), 'B');
  EXPECT_EQ(last_char(""), '\0');
}

TEST(CopyToEnd, JoinsTextsOneAfterAnother) {
  char buffer[16];
  // The filler makes a stray write visible: after "ABCDE" the terminator lies at index 5, so index
  // 6 must still hold 'x'.
  std::memset(buffer, 'x', sizeof buffer);
  char* end = copy_to_end(buffer, "AB");
  EXPECT_EQ(end, buffer + 2);
  // An empty text only rewrites the terminator, so the returned position does not move.
  end = copy_to_end(end, "");
  EXPECT_EQ(end, buffer + 2);
  end = copy_to_end(end, "CDE");
  EXPECT_EQ(end, buffer + 5);
  EXPECT_STREQ(buffer, "ABCDE");
  EXPECT_EQ(buffer[6], 'x');  // nothing written past the terminator
}

TEST(ParseNumber, Table) {
  struct Case {
    const char* text;
    int16_t value;
  } cases[] = {
      {"0x1A", 26},   {"0X1a", 26},      {"012", 12},     {" -5", -5},     {"abc", 0},
      {"", 0},        {"-", 0},          {"0", 0},        {"0x", 0},       {"42abc", 42},
      {"\t\n 7", 7},  {"65535", -1},     {"65536", 0},    {"65537", 1},    {"32767", 32767},
      {"32768", -32768}, {"-32768", -32768}, {"0xFFFF", -1}, {"0x10000", 0}, {"0xg", 0},
      {"- 5", 0},     {"--5", 0},
      {"99999999999999999999", -1},  // 99999999999999999999 mod 65536 = 65535
  };
  // The results show the wrap to 16 signed bits: "32768" becomes -32768, and "-32768" negates to
  // the same bit pattern.
  for (const Case& c : cases) {
    EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace marlin
