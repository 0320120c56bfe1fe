// Small text helpers of the message subsystem that other parts of the system
// use too: trimming what a caller typed (logon, scripts) and the number parser
// of the script language (decimal or 0x hexadecimal, kept to 16 bits).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marlin {

// Without leading white space (blank, tab, CR, LF, vertical tab, form feed).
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

// Leading white space, an optional '-', then decimal digits or, after "0x"
// or "0X", hexadecimal ones; reading stops at the first other character. The
// value is kept modulo 65536 and negated for the minus sign: "0x1A" is 26,
// "012" is 12, " -5" is -5, "abc" is 0.
int16_t parse_number(std::string_view text);

}  // namespace marlin
