// The PC character set (code page 437) and Unicode: the console renderer
// shows every byte as its Unicode look-alike, and the sysop's text forms of
// the data files carry the bytes as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marlin {

// What the PC's screen shows for a byte: the control codes 1..31 and 127
// are the screen's symbols (smileys, arrows, the house), 0 is a blank.
char32_t cp437_glyph(uint8_t byte);

// The character a byte stands for in text: as cp437_glyph, but the control
// codes 0..31 and 127 stay themselves.
char32_t cp437_to_unicode(uint8_t byte);

// The byte of a Unicode character, or -1 when the PC has none. The symbols of
// the control codes map back to their codes, so glyph text round-trips.
int unicode_to_cp437(char32_t ch);

// The UTF-8 of the character a byte stands for in text (as cp437_to_unicode):
// what a UTF-8 terminal is sent for it. Lives as long as the program.
std::string_view cp437_utf8(uint8_t byte);

// The same for every byte at once, for text encoded a run at a time: the
// UTF-8 of byte b is bytes[b][0 .. size[b]) (at most 3 bytes).
struct Cp437Utf8Table {
  uint8_t size[256];
  uint8_t bytes[256][3];
};
const Cp437Utf8Table& cp437_utf8_table();

// Appends `ch` to `out` as UTF-8.
void append_utf8(std::string& out, char32_t ch);

// Text in the PC character set to UTF-8 (controls kept as they are).
std::string cp437_to_utf8(std::string_view text);

// UTF-8 to the PC character set. Characters the PC has not, and bytes that
// are not valid UTF-8, become `replacement`.
std::string utf8_to_cp437(std::string_view text, char replacement = '?');

}  // namespace marlin
