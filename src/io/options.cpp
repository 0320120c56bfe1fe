// The input and output option tables: codes, defaults, get and set.
#include "io/io_internal.h"

namespace marlin {

namespace {

// Sorts option codes into kinds, which decide where a value is kept in Io and how it is narrowed.
// Get and set look up the kind first, so an unknown code returns -1 before it can index a flag
// array; flags sit at their own code, bytes and words in named members. The filter setters and the
// reset write the same members directly.
enum class Kind { invalid, flag, byte, word };

// A further word code needs more than a case here: input_option sends every word to the timeout
// minutes.
Kind input_kind(int code) {
  switch (code) {
    case 1: case 2: case IN_CHECK_CARRIER: case IN_STRIP_HIGH_BIT: case IN_TIMEOUT:
    case 8: case IN_UPPER_CASE: case IN_FILTER:
      return Kind::flag;
    case IN_TIMEOUT_MINUTES:
      return Kind::word;
    default:
      return Kind::invalid;
  }
}

Kind output_kind(int code) {
  switch (code) {
    case 1: case 2: case 4: case OUT_LINE_FEEDS: case OUT_UPPER_CASE: case OUT_FILTER:
    case OUT_MASK: case OUT_ANSI: case OUT_IBM_GRAPHICS:
      return Kind::flag;
    case OUT_RESUME_KEY: case OUT_PAUSE_KEY:
      return Kind::byte;
    case OUT_PAUSE_MODE: case OUT_NULLS: case OUT_LINES:
      return Kind::word;
    default:
      return Kind::invalid;
  }
}

// Flags keep only the low 8 bits of the value given, stored as 0 or 0xFF.
uint8_t as_flag(int value) { return (value & 0xFF) ? 0xFF : 0; }
// Keeps 16 bits with their sign: 0xFFFF becomes -1 and 40000 becomes -25536.
int as_word(int value) { return static_cast<int16_t>(value & 0xFFFF); }

// For byte and word codes only. A code without a case lands on out_lines, so a new one must be
// added here too.
int* output_word(Io& io, int code) {
  switch (code) {
    case OUT_PAUSE_MODE: return &io.out_pause_mode;
    case OUT_RESUME_KEY: return &io.out_resume_key;
    case OUT_PAUSE_KEY: return &io.out_pause_key;
    case OUT_NULLS: return &io.out_nulls;
    default: return &io.out_lines;
  }
}

}  // namespace

int input_option(Io& io, int mode, int code, int value) {
  Kind kind = input_kind(code);
  if (kind == Kind::invalid) return -1;
  if (mode == OPTION_SET) {
    if (kind == Kind::flag) io.in_flags[code] = as_flag(value);
    else io.in_timeout_minutes = as_word(value);
    return 0;
  }
  if (mode == OPTION_GET) return kind == Kind::flag ? io.in_flags[code] : io.in_timeout_minutes;
  return 0;
}

// A get can return -1 for a valid code as well: the pause mode starts at that value.
int output_option(Io& io, int mode, int code, int value) {
  Kind kind = output_kind(code);
  if (kind == Kind::invalid) return -1;
  if (mode == OPTION_SET) {
    if (kind == Kind::flag) io.out_flags[code] = as_flag(value);
    else if (kind == Kind::byte) *output_word(io, code) = value & 0xFF;
    else *output_word(io, code) = as_word(value);
    return 0;
  }
  if (mode == OPTION_GET) return kind == Kind::flag ? io.out_flags[code] : *output_word(io, code);
  return 0;
}

// The filter points into the caller's text, which must live as long as the filter is set. An empty
// set still switches the flag on; only null switches it off.
void set_input_filter(Io& io, const char* set) {
  io.input_filter = set;
  io.in_flags[IN_FILTER] = set ? 0xFF : 0;
}

void set_output_filter(Io& io, const char* set) {
  io.output_filter = set;
  io.out_flags[OUT_FILTER] = set ? 0xFF : 0;
}

// Clears all flags first, then raises those that start on. The filter pointers stay as they are;
// just their flags go to 0.
void reset_options(Io& io) {
  for (auto& f : io.in_flags) f = 0;
  for (auto& f : io.out_flags) f = 0;
  io.in_flags[1] = io.in_flags[2] = io.in_flags[8] = 0xFF;
  io.in_flags[IN_STRIP_HIGH_BIT] = 0xFF;
  io.in_timeout_minutes = 0;
  io.out_flags[1] = io.out_flags[2] = 0xFF;
  io.out_flags[OUT_LINE_FEEDS] = 0xFF;
  io.out_pause_mode = -1;
  io.out_resume_key = 17;  // Ctrl-Q
  io.out_pause_key = 19;   // Ctrl-S
  io.out_nulls = 0;
  io.out_lines = 0;
}

}  // namespace marlin
