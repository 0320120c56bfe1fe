// One entry of a menu control file (NAME.CTL): 224 bytes kept whole as read,
// every field at its offset. The sysop's menu editor reads and writes the same
// files, so the layout, the reserved tail included, is fixed byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/field_table.h"
#include "platform/record.h"

namespace marlin {

constexpr size_t MENU_ENTRY_SIZE = 224;
// The most entries a menu uses; entries beyond these are kept but not shown.
constexpr size_t MENU_MAX_ENTRIES = 49;

// Function codes the menu engine itself interprets.
constexpr int16_t MENU_PROMPT = 254;     // prompt text in `arguments`; ends the listing
constexpr int16_t MENU_TEXT_LINE = 255;  // a line of text, never selectable
constexpr int16_t MENU_CHAT_PAGE = 123;  // visible only within the chat hours

struct MenuEntry {
  static constexpr size_t KEY = 0;
  static constexpr size_t MIN_LEVEL = 1;
  static constexpr size_t AUTH1_MASK = 3;
  static constexpr size_t AUTH2_MASK = 5;
  static constexpr size_t FUNCTION_CODE = 7;
  static constexpr size_t USE_COUNT = 9;
  static constexpr size_t START_HOUR = 13;
  static constexpr size_t END_HOUR = 15;
  static constexpr size_t TEXT = 17, TEXT_WIDTH = 80;
  static constexpr size_t ARGUMENTS = 97, ARGUMENTS_WIDTH = 80;
  static constexpr size_t FG_COLOUR = 177;
  static constexpr size_t BG_COLOUR = 178;
  static constexpr size_t RESERVED = 179, RESERVED_WIDTH = 45;

  ByteImage image{MENU_ENTRY_SIZE};

  char key() const { return static_cast<char>(image.u8(KEY)); }
  void set_key(char c) { image.set_u8(KEY, static_cast<uint8_t>(c)); }
  int16_t min_level() const { return image.i16(MIN_LEVEL); }
  void set_min_level(int16_t v) { image.set_i16(MIN_LEVEL, v); }
  uint16_t auth1_mask() const { return image.u16(AUTH1_MASK); }
  void set_auth1_mask(uint16_t v) { image.set_u16(AUTH1_MASK, v); }
  uint16_t auth2_mask() const { return image.u16(AUTH2_MASK); }
  void set_auth2_mask(uint16_t v) { image.set_u16(AUTH2_MASK, v); }
  int16_t function_code() const { return image.i16(FUNCTION_CODE); }
  void set_function_code(int16_t v) { image.set_i16(FUNCTION_CODE, v); }
  uint32_t use_count() const { return image.u32(USE_COUNT); }
  void set_use_count(uint32_t v) { image.set_u32(USE_COUNT, v); }
  int16_t start_hour() const { return image.i16(START_HOUR); }
  void set_start_hour(int16_t v) { image.set_i16(START_HOUR, v); }
  int16_t end_hour() const { return image.i16(END_HOUR); }
  void set_end_hour(int16_t v) { image.set_i16(END_HOUR, v); }
  // Strings stop at their terminator or at the end of the field.
  std::string text() const { return image.str(TEXT, TEXT_WIDTH); }
  void set_text(const std::string& s) { image.set_str(TEXT, TEXT_WIDTH, s); }
  std::string arguments() const { return image.str(ARGUMENTS, ARGUMENTS_WIDTH); }
  void set_arguments(const std::string& s) { image.set_str(ARGUMENTS, ARGUMENTS_WIDTH, s); }
  uint8_t fg_colour() const { return image.u8(FG_COLOUR); }
  void set_fg_colour(uint8_t v) { image.set_u8(FG_COLOUR, v); }
  uint8_t bg_colour() const { return image.u8(BG_COLOUR); }
  void set_bg_colour(uint8_t v) { image.set_u8(BG_COLOUR, v); }
};

// Decodes an entry from `n` bytes (zero-filled or cut to 224).
inline MenuEntry menu_entry_from_bytes(const uint8_t* data, size_t n) {
  MenuEntry e;
  e.image = ByteImage(data, n, MENU_ENTRY_SIZE);
  return e;
}

// The field table of an entry, for the sysop's text form.
const Layout& menu_entry_layout();

}  // namespace marlin
