// The table of the session's I/O switches (name, option code, kind, default,
// meaning), the option codes mapped through it, and the filters.
#include "io/switches.h"

#include <type_traits>

#include "io/io.h"

namespace marlin {

// Where a switch lives in the run's I/O state.
#define MARLIN_AT(member) [](Io& io) -> auto& { return io.member; }

namespace {
constexpr auto IN = SwitchSide::input;
constexpr auto OUT = SwitchSide::output;
constexpr auto FLAG = SwitchKind::flag;
constexpr auto KEY = SwitchKind::key;
constexpr auto WORD = SwitchKind::word;
}  // namespace

// clang-format off
const FlagSwitch IN_CODE_1{"IN_CODE_1", IN, 1, FLAG, true, MARLIN_AT(in.code1), "kept; nothing reads it"};
const FlagSwitch IN_CODE_2{"IN_CODE_2", IN, 2, FLAG, true, MARLIN_AT(in.code2), "kept; nothing reads it"};
const FlagSwitch IN_CHECK_CARRIER{"IN_CHECK_CARRIER", IN, 3, FLAG, false, MARLIN_AT(in.check_carrier),
    "while a port is registered, a lost carrier ends the call"};
const FlagSwitch IN_STRIP_HIGH_BIT{"IN_STRIP_HIGH_BIT", IN, 5, FLAG, true, MARLIN_AT(in.strip_high_bit),
    "bit 7 of every key read is cleared"};
const FlagSwitch IN_TIMEOUT{"IN_TIMEOUT", IN, 6, FLAG, false, MARLIN_AT(in.timeout),
    "the inactivity time-out is active"};
// A word keeps 16 bits and reads them as signed, so through either way of setting it 40000 would
// be stored as 40000 - 65536 = -25536; the largest number of minutes it can hold is 32767.
const NumberSwitch IN_TIMEOUT_MINUTES{"IN_TIMEOUT_MINUTES", IN, 7, WORD, 0, MARLIN_AT(in.timeout_minutes),
    "minutes of the inactivity time-out"};
const FlagSwitch IN_CODE_8{"IN_CODE_8", IN, 8, FLAG, true, MARLIN_AT(in.code8), "kept; nothing reads it"};
const FlagSwitch IN_UPPER_CASE{"IN_UPPER_CASE", IN, 9, FLAG, false, MARLIN_AT(in.upper_case),
    "keys are converted to upper case"};
const FlagSwitch IN_FILTER{"IN_FILTER", IN, 12, FLAG, false, MARLIN_AT(in.filter),
    "key waits, polls and output's key check take only keys of the input filter's set"};

const FlagSwitch OUT_CODE_1{"OUT_CODE_1", OUT, 1, FLAG, true, MARLIN_AT(out.code1), "kept; nothing reads it"};
const FlagSwitch OUT_CODE_2{"OUT_CODE_2", OUT, 2, FLAG, true, MARLIN_AT(out.code2), "kept; nothing reads it"};
const FlagSwitch OUT_CODE_4{"OUT_CODE_4", OUT, 4, FLAG, false, MARLIN_AT(out.code4), "kept; nothing reads it"};
const FlagSwitch OUT_LINE_FEEDS{"OUT_LINE_FEEDS", OUT, 5, FLAG, true, MARLIN_AT(out.line_feeds),
    "a new line sends LF after its CR"};
const FlagSwitch OUT_UPPER_CASE{"OUT_UPPER_CASE", OUT, 6, FLAG, false, MARLIN_AT(out.upper_case),
    "the caller's terminal has upper case only: what is sent (without ANSI) and keys read are upper-cased"};
// The default -1 needs a signed kind: a word stores 0xFFFF as -1, while a key would keep it as 255
// and no longer match PAUSE_ANY_KEY.
const NumberSwitch OUT_PAUSE_MODE{"OUT_PAUSE_MODE", OUT, 7, WORD, PAUSE_ANY_KEY, MARLIN_AT(out.pause_mode),
    "0: no pause keys; -1: a pause ends with any key; else only OUT_RESUME_KEY ends it"};
const NumberSwitch OUT_RESUME_KEY{"OUT_RESUME_KEY", OUT, 8, KEY, 17, MARLIN_AT(out.resume_key),
    "the key that ends a pause when OUT_PAUSE_MODE asks for it (Ctrl-Q)"};
const NumberSwitch OUT_PAUSE_KEY{"OUT_PAUSE_KEY", OUT, 9, KEY, 19, MARLIN_AT(out.pause_key),
    "the key that starts a pause, besides P (Ctrl-S)"};
const FlagSwitch OUT_FILTER{"OUT_FILTER", OUT, 10, FLAG, false, MARLIN_AT(out.filter),
    "only characters of the output filter's set are shown and sent"};
const NumberSwitch OUT_NULLS{"OUT_NULLS", OUT, 11, WORD, 0, MARLIN_AT(out.nulls),
    "NUL characters sent to the caller after every CR"};
const NumberSwitch OUT_LINES{"OUT_LINES", OUT, 12, WORD, 0, MARLIN_AT(out.lines),
    "the caller's page length; kept for the listings, which set up their own page pauses"};
const FlagSwitch OUT_MASK{"OUT_MASK", OUT, 13, FLAG, false, MARLIN_AT(out.mask),
    "every character but a control character is shown and sent as '*'"};
const FlagSwitch OUT_ANSI{"OUT_ANSI", OUT, 14, FLAG, false, MARLIN_AT(out.ansi),
    "the caller's terminal takes ANSI escape sequences"};
const FlagSwitch OUT_IBM_GRAPHICS{"OUT_IBM_GRAPHICS", OUT, 15, FLAG, false, MARLIN_AT(out.ibm_graphics),
    "characters 128..255 are sent as they are; off, they are sent as '*'"};
// Code 0 puts this switch out of reach of output_option, so it changes by name or as a field;
// reset_options still covers it, because it has a row in TABLE.
const FlagSwitch OUTPUT_KEY_CHECK{"output_key_check", OUT, 0, FLAG, false, MARLIN_AT(out.key_check),
    "output looks for a key after each character and returns it (the pause and stop keys of listings)"};
const NumberSwitch CHAR_DELAY{"char_delay", OUT, 0, SwitchKind::number, 0, MARLIN_AT(out.char_delay),
    "a pause before each shown character, in units of 2 ms (a local session's configured delay)"};
// clang-format on

#undef MARLIN_AT

namespace {

// A switch defined above works by name without a row here, but only a row lets its option code
// find it and reset_options give it its default. The rows are pointers, and each variant remembers
// whether its switch holds a bool or an int.
constexpr AnySwitch TABLE[] = {
    &IN_CODE_1,  &IN_CODE_2,      &IN_CHECK_CARRIER, &IN_STRIP_HIGH_BIT, &IN_TIMEOUT, &IN_TIMEOUT_MINUTES,
    &IN_CODE_8,  &IN_UPPER_CASE,  &IN_FILTER,        &OUT_CODE_1,        &OUT_CODE_2, &OUT_CODE_4,
    &OUT_LINE_FEEDS, &OUT_UPPER_CASE, &OUT_PAUSE_MODE, &OUT_RESUME_KEY, &OUT_PAUSE_KEY, &OUT_FILTER,
    &OUT_NULLS,  &OUT_LINES,      &OUT_MASK,         &OUT_ANSI,          &OUT_IBM_GRAPHICS, &OUTPUT_KEY_CHECK,
    &CHAR_DELAY,
};

// The side has to match as well as the code, since both sides number from 1: code 5 is
// IN_STRIP_HIGH_BIT on the input side and OUT_LINE_FEEDS on the output side. The result points
// into TABLE and so stays valid for the whole run.
const AnySwitch* find(SwitchSide side, int code) {
  // The switches without a code carry 0 in the table; without this test output code 0 would match
  // OUTPUT_KEY_CHECK.
  if (code <= 0) return nullptr;
  for (const AnySwitch& entry : TABLE) {
    if (std::visit([&](const auto* sw) { return sw->side == side && sw->code == code; }, entry)) return &entry;
  }
  return nullptr;
}

// The code is looked up before the mode is examined, so an unknown code answers -1 in any mode.
// OUT_PAUSE_MODE can itself read back as -1, its default, so a caller of OPTION_GET cannot tell an
// unknown code by the answer alone.
int option(Io& io, SwitchSide side, int mode, int code, int value) {
  const AnySwitch* entry = find(side, code);
  if (!entry) return -1;
  return std::visit(
      [&](const auto* sw) -> int {
        auto& field = sw->field(io);
        using T = std::remove_reference_t<decltype(field)>;
        if (mode == OPTION_SET) {
          // The cut to the kind comes before the cast: 0x100 given to a flag becomes 0 and so
          // false, where a direct cast to bool would give true.
          field = static_cast<T>(switch_stored(sw->kind, value));
          return 0;
        }
        if (mode != OPTION_GET) return 0;
        // The choice is made at compile time for each T: a flag that is on reads back as 255,
        // whatever non-zero byte set it, and a number as it is stored.
        if constexpr (std::is_same_v<T, bool>) return field ? FLAG_ON : 0;
        else return field;
      },
      *entry);
}

}  // namespace

std::span<const AnySwitch> switch_table() { return TABLE; }

void reset_options(Io& io) {
  // Defaults go into the fields as they stand, without switch_stored, so a row's default must
  // already fit its kind. The filter sets are not in the table: a reset turns the filters off but
  // leaves the filter_set pointers as they were.
  for (const AnySwitch& entry : TABLE) std::visit([&io](const auto* sw) { sw->field(io) = sw->default_value; }, entry);
}

int input_option(Io& io, int mode, int code, int value) { return option(io, SwitchSide::input, mode, code, value); }

int output_option(Io& io, int mode, int code, int value) { return option(io, SwitchSide::output, mode, code, value); }

// Only the pointer is kept, not a copy of the text. The flag written here is the field behind
// IN_FILTER, so option code 12 reads back 255 after a set and 0 after null.
void set_input_filter(Io& io, const char* set) {
  io.in.filter_set = set;
  io.in.filter = set != nullptr;
}

void set_output_filter(Io& io, const char* set) {
  io.out.filter_set = set;
  io.out.filter = set != nullptr;
}

// The fields are changed for good, with no earlier values saved; a caller that needs them back
// must keep them itself. The other input switches, such as the time-out and the high-bit strip,
// stay as they are.
void plain_input(Io& io) {
  io.out.key_check = false;
  // Passing null clears the set along with the flag, so turning IN_FILTER on later by its code
  // does not bring an old set back.
  set_input_filter(io, nullptr);
  io.in.upper_case = false;
}

}  // namespace marlin
