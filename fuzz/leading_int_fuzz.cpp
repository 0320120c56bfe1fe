// Any text and any rules: the reader stays inside the text, its value keeps
// within the cap and carries the sign it reports, and the end it gives is
// the first byte after the digits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/leading_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  marlin::IntRules rules;
  // The first bytes choose the rules: the blanks, the signs, the cap.
  static const std::string_view blanks[] = {"", " ", " \t", " \t\n\v\f\r"};
  static const std::string_view signs[] = {"", "-", "+-", "+"};
  static const long long caps[] = {0, 1, 16, 255, 9999, 100000, 2147483647LL, 4294967295LL, 1LL << 33};
  rules.blanks = blanks[data[0] % 4];
  rules.signs = signs[(data[0] >> 2) % 4];
  rules.cap = caps[data[1] % 9];
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  marlin::LeadingInt r = marlin::leading_int(text, rules);
  const long long magnitude = r.value < 0 ? -r.value : r.value;
  if (magnitude > rules.cap) __builtin_trap();
  if (r.end > text.size()) __builtin_trap();
  if (!r.digits && (r.value != 0 || r.end != 0 || r.negative || r.over)) __builtin_trap();
  if (r.digits) {
    if (text[r.end - 1] < '0' || text[r.end - 1] > '9') __builtin_trap();
    if (r.end < text.size() && text[r.end] >= '0' && text[r.end] <= '9') __builtin_trap();
    if (r.value < 0 && !r.negative) __builtin_trap();
    if (r.over && magnitude != rules.cap) __builtin_trap();
  }
  return 0;
}
