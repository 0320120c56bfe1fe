/*
 * Trims, copies and parses text with its own character tests, so the results don't depend on the C
 * locale.
 */
#include "messages/text_utils.h"

namespace marlin {

namespace {

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  // Rejects a hex letter in base 10; the -1 of a non-digit passes through.
  return v < base ? v : -1;
}

}  // namespace

std::string trim_left(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_white(text[i])) ++i;
  return std::string(text.substr(i));
}

// Removes spaces only: a trailing tab or line end stays, unlike in trim_left.
std::string trim_right(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

std::string trim(std::string_view text) { return trim_right(trim_left(text)); }

char last_char(std::string_view text) { return text.empty() ? '\0' : text.back(); }

// Returns the address of the NUL, where a next copy can continue. The caller provides the room.
char* copy_to_end(char* destination, const char* source) {
  while ((*destination = *source++) != '\0') ++destination;
  return destination;
}

int16_t parse_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_white(text[i])) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  int base = 10;
  // A leading 0 does not mean octal: "010" gives 10.
  if (i < text.size() && text[i] == '0') {
    ++i;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
      base = 16;
      ++i;
    }
  }
  uint16_t value = 0;
  for (; i < text.size(); ++i) {
    int d = digit_value(text[i], base);
    if (d < 0) break;
    // Wraps at 65536: "70000" gives 4464, and "65535" comes back as -1.
    value = static_cast<uint16_t>(value * base + d);
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

}  // namespace marlin
