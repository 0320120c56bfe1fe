// The text helpers every layer shares: character classes and letter case of
// the system's CP437 texts, comparing ignoring case, trimming, and the
// script/editor number format.
//
// Classes and case are those of a DOS C library in its default locale: only
// the ASCII letters have a case and only ASCII characters have a class; the
// PC characters from 128 up (CP437's accented letters among them) are left as
// they are, whatever locale the host process runs in. Which characters a
// caller may store is not a class here: see caller_char (platform/caller_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marlin {

// The white space of C's isspace: blank, TAB, LF, VT, FF, CR.
constexpr std::string_view C_SPACES = " \t\n\v\f\r";

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_alnum(int c) { return is_letter(c) || is_digit(c); }
constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The value of a hexadecimal digit in either case; -1 for another character.
constexpr int hex_digit(int c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A character (or key code) in upper or lower case: only a..z and A..Z change.
constexpr int ascii_upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
constexpr int ascii_lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
constexpr char upper_char(char c) {
  return static_cast<char>(ascii_upper(static_cast<unsigned char>(c)));
}
std::string upper(std::string_view text);
std::string lower(std::string_view text);

// Texts compared with the letters' case ignored.
bool same_ignoring_case(std::string_view a, std::string_view b);
// Whether `word` stands anywhere in `text`, case ignored (the empty word does).
bool contains_ignoring_case(std::string_view text, std::string_view word);

// The text without the given characters at its start, its end, or both.
std::string_view strip_left(std::string_view text, std::string_view chars);
std::string_view strip_right(std::string_view text, std::string_view chars);
std::string_view strip(std::string_view text, std::string_view chars);

// Without leading white space (C_SPACES).
std::string trim_left(std::string_view text);
// Without trailing blanks (only the blank character: a trailing tab stays).
std::string trim_right(std::string_view text);
// Both of the above.
std::string trim(std::string_view text);
// The last character, or NUL for an empty text.
char last_char(std::string_view text);
// Copies a NUL-terminated text, terminator included, and returns where the
// copied terminator stands, so that texts can be joined one after another.
// The destination must have room for the whole text.
char* copy_to_end(char* destination, const char* source);

// The number format of the script language and the line editor, which is not
// leading_int's: leading white space, an optional '-', then decimal digits
// or, after "0x" or "0X", hexadecimal ones; reading stops at the first other
// character. The value is kept modulo 65536 and negated for the minus sign:
// "0x1A" is 26, "012" is 12, " -5" is -5, "abc" is 0. Every other number the
// system reads goes through leading_int (platform/leading_int.h).
int16_t parse_number(std::string_view text);

}  // namespace marlin
