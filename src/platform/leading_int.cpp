/*
 * Walks the text once, over blanks, at most one sign and then digits, gathering a value that
 * saturates at the cap.
 */
#include "platform/leading_int.h"

namespace marlin {

LeadingInt leading_int(std::string_view text, const IntRules& rules) {
  LeadingInt r;
  size_t i = 0;
  while (i < text.size() && rules.blanks.find(text[i]) != std::string_view::npos) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-') && rules.signs.find(text[i]) != std::string_view::npos)
    r.negative = text[i++] == '-';
  const long long cap = rules.cap < 0 ? 0 : rules.cap;
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    r.digits = true;
    const int d = text[i] - '0';
    // Tests v * 10 + d > cap without computing it: for cap 16, v 1 and digit 7, (16 - 7) / 10 is
    // 0, below 1. The first half is needed because (0 - 2) / 10 also truncates to 0 and would let
    // 2 past a cap of 0.
    if (cap - d < 0 || v > (cap - d) / 10) {
      v = cap;
      r.over = true;
    } else if (!r.over) {
      v = v * 10 + d;
    }
  }
  if (!r.digits) {
    r.negative = false;
    return r;
  }
  r.end = i;
  r.value = r.negative ? -v : v;
  return r;
}

}  // namespace marlin
