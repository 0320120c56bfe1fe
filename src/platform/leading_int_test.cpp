/*
 * Runs leading_int over a table of texts and rules and compares all five result fields, then
 * checks that the length of the view ends the reading.
 */
#include "platform/leading_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace marlin {
namespace {

TEST(LeadingInt, ReadsAsTheRulesSay) {
  struct Case {
    std::string text;
    IntRules rules;
    long long value;
    size_t end;
    bool digits, negative, over;
  };
  // A row that names one rule keeps the defaults of the others. Without digits, end stays 0 and
  // negative false even when blanks or a sign were passed. Digits beyond the cap still count in
  // end: a minus and twenty nines end at 21, though the value stops at -INT_MAX.
  const Case cases[] = {
      {"42", {}, 42, 2, true, false, false},
      {"  \t42abc", {}, 42, 5, true, false, false},
      {"-17 ", {}, -17, 3, true, true, false},
      {"+8", {}, 8, 2, true, false, false},
      {"", {}, 0, 0, false, false, false},
      {"abc", {}, 0, 0, false, false, false},
      {"-", {}, 0, 0, false, false, false},        // a sign alone is no number
      {"- 5", {}, 0, 0, false, false, false},      // nor a sign parted from its digits
      {"\v5", {.blanks = " \t"}, 0, 0, false, false, false},
      {" 5", {.blanks = ""}, 0, 0, false, false, false},
      {"-5", {.signs = ""}, 0, 0, false, false, false},
      {"+5", {.signs = "-"}, 0, 0, false, false, false},
      {"-5", {.signs = "-"}, -5, 2, true, true, false},
      {"17", {.cap = 16}, 16, 2, true, false, true},
      {"16", {.cap = 16}, 16, 2, true, false, false},
      {"-99999999999999999999", {}, -INT_MAX, 21, true, true, true},
      {"4294967296", {.cap = UINT32_MAX}, UINT32_MAX, 10, true, false, true},
      {"4294967295", {.cap = UINT32_MAX}, UINT32_MAX, 10, true, false, false},
      {"0007", {}, 7, 4, true, false, false},
      {"12", {.cap = 0}, 0, 2, true, false, true},
  };
  for (const Case& c : cases) {
    LeadingInt r = leading_int(c.text, c.rules);
    // The quoted text tells which row failed, blanks included.
    EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(r.end, c.end) << '"' << c.text << '"';
    EXPECT_EQ(r.digits, c.digits) << '"' << c.text << '"';
    EXPECT_EQ(r.negative, c.negative) << '"' << c.text << '"';
    EXPECT_EQ(r.over, c.over) << '"' << c.text << '"';
  }
}

TEST(LeadingInt, NeverReadsPastTheView) {
  // More digits follow the 3 in view, so a read past its edge would give a larger number than 123.
  const char buffer[] = "123456";
  EXPECT_EQ(leading_int(std::string_view(buffer, 3)).value, 123);
  EXPECT_EQ(leading_int_value(std::string_view(buffer, 0)), 0);
}

}  // namespace
}  // namespace marlin
