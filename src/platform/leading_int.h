// The one reader of a decimal number at the start of a text. Every number the
// system reads from a caller's answer, a command argument, a data line or a
// setting goes through it, with its rules stated where it is read: which
// blanks may come first, which signs are taken, and the magnitude at which the
// value stops growing. It never reads past the text and never overflows.
//
//   leading_int("  42x")                      -> value 42, end 4
//   leading_int("-7", {.signs = ""})          -> no digits (a sign is not taken)
//   leading_int("99999", {.cap = 16}).over    -> true, value 16
#pragma once

#include <climits>
#include <cstddef>
#include <string_view>

namespace marlin {

struct IntRules {
  std::string_view blanks = " \t\n\v\f\r";  // skipped before the number (C's isspace)
  std::string_view signs = "+-";            // the sign characters taken before the digits
  long long cap = INT_MAX;                  // the largest magnitude; more saturates at it
};

struct LeadingInt {
  long long value = 0;    // the number, sign applied; its magnitude is at most the cap
  size_t end = 0;         // the position after the last digit (0 when there is none)
  bool digits = false;    // at least one digit was read
  bool negative = false;  // a '-' was taken
  bool over = false;      // the digits went past the cap
};

LeadingInt leading_int(std::string_view text, const IntRules& rules = {});

// The value alone, as the C library's atoi reads it but capped at the int range.
inline int leading_int_value(std::string_view text, const IntRules& rules = {}) {
  return static_cast<int>(leading_int(text, rules).value);
}

}  // namespace marlin
