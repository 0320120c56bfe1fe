// The terminal settings of a user record (line feeds, case, colour, graphics,
// bell; nulls, page length, width) as the output layer applies them.
#pragma once

#include <cstdint>

#include "data/field_table.h"

namespace marlin {

// Terminal settings of a user record, as they map onto the output options.
constexpr uint16_t TERM_IBM_GRAPHICS = 0x0004;
constexpr uint16_t TERM_ANSI_COLOR = 0x0008;
constexpr uint16_t TERM_UPPER_CASE = 0x0010;
constexpr uint16_t TERM_LINE_FEEDS = 0x0040;
constexpr uint16_t TERM_BELL = 0x0080;
// The caller's terminal speaks UTF-8: the PC characters go out as their
// Unicode look-alikes and what the caller types comes back into the PC
// character set. A bit the old definitions never set, so they keep meaning
// what they meant.
constexpr uint16_t TERM_UTF8 = 0x0100;

// The names the text form of the data files gives these bits.
inline constexpr FlagName TERM_FLAG_NAMES[] = {{TERM_IBM_GRAPHICS, "TERM_IBM_GRAPHICS"},
                                               {TERM_ANSI_COLOR, "TERM_ANSI_COLOR"},
                                               {TERM_UPPER_CASE, "TERM_UPPER_CASE"},
                                               {TERM_LINE_FEEDS, "TERM_LINE_FEEDS"},
                                               {TERM_BELL, "TERM_BELL"},
                                               {TERM_UTF8, "TERM_UTF8"}};

struct TerminalSettings {
  uint16_t flags = 0;
  int nulls = 0;
  int lines = 0;
  int width = 80;
};

}  // namespace marlin
