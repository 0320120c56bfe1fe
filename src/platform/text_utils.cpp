/*
 * Changes case, compares, trims and parses numbers for ASCII text. The strip functions return
 * views into the caller's text, which must outlive the result, while the trim functions build on
 * them and return strings of their own. The case-blind search tries same_ignoring_case at
 * successive positions.
 */
#include "platform/text_utils.h"

namespace marlin {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_char(c);
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper_char(a[i]) != upper_char(b[i])) return false;
  return true;
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  // The bound lets an empty word match at position 0, even in an empty text.
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (same_ignoring_case(text.substr(i, word.size()), word)) return true;
  return false;
}

std::string_view strip_left(std::string_view text, std::string_view chars) {
  size_t i = text.find_first_not_of(chars);
  // npos means that every character was one to strip, or that there were none.
  return i == std::string_view::npos ? std::string_view() : text.substr(i);
}

std::string_view strip_right(std::string_view text, std::string_view chars) {
  size_t i = text.find_last_not_of(chars);
  return i == std::string_view::npos ? std::string_view() : text.substr(0, i + 1);
}

std::string_view strip(std::string_view text, std::string_view chars) {
  return strip_right(strip_left(text, chars), chars);
}

std::string trim_left(std::string_view text) { return std::string(strip_left(text, C_SPACES)); }

std::string trim_right(std::string_view text) { return std::string(strip_right(text, " ")); }

std::string trim(std::string_view text) { return trim_right(trim_left(text)); }

char last_char(std::string_view text) { return text.empty() ? '\0' : text.back(); }

char* copy_to_end(char* destination, const char* source) {
  while ((*destination = *source++) != '\0') ++destination;
  return destination;
}

int16_t parse_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  int base = 10;
  if (i < text.size() && text[i] == '0') {
    // Skipping the zero does not alter a decimal value, and "0x" without digits still gives 0.
    ++i;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
      base = 16;
      ++i;
    }
  }
  uint16_t value = 0;
  for (; i < text.size(); ++i) {
    int d = hex_digit(static_cast<unsigned char>(text[i]));
    // In decimal the letters a to f end the number too: "12ab" is 12.
    if (d < 0 || d >= base) break;
    // The cast wraps modulo 65536: "65537" gives 1, and "40000" comes out as -25536 after the
    // final conversion.
    value = static_cast<uint16_t>(value * base + d);
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

}  // namespace marlin
