// The switches of the session's I/O: how keys are read (the input switches)
// and how characters are sent (the output switches), each named once in one
// table with its option code, kind, default and meaning (switches.cpp).
//
// Code names a switch by its constant (IN_UPPER_CASE, OUT_PAUSE_MODE,
// OUTPUT_KEY_CHECK, ...) and changes it one of two ways, so that a reader
// can tell which changes are put back:
//   IoScope scope(io); scope.set(IN_UPPER_CASE, true);   // for a stretch of work
//   set_switch(io, IN_CHECK_CARRIER, false);             // from here on
// The output path reads the values as plain fields (`io.out.ansi`).
// `input_option`/`output_option` are the numeric entry of the option codes,
// mapped through the table, for what speaks in codes.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>

namespace marlin {

struct Io;

// How keys are read. Codes 1, 2 and 8 are kept and nothing reads them.
struct InputSwitches {
  bool code1 = false, code2 = false, code8 = false;
  bool check_carrier = false;
  bool strip_high_bit = false;
  bool timeout = false;
  int timeout_minutes = 0;
  bool upper_case = false;
  bool filter = false;
  const char* filter_set = nullptr;  // the keys `filter` lets through; null: any
};

// How characters are sent. Codes 1, 2 and 4 are kept and nothing reads them.
struct OutputSwitches {
  bool code1 = false, code2 = false, code4 = false;
  bool line_feeds = false;
  bool upper_case = false;
  int pause_mode = 0;
  int resume_key = 0;
  int pause_key = 0;
  bool filter = false;
  int nulls = 0;
  int lines = 0;
  bool mask = false;
  bool ansi = false;
  bool ibm_graphics = false;
  bool key_check = false;  // output looks for a key after each character
  int char_delay = 0;      // units of 2 ms before each shown character
  const char* filter_set = nullptr;  // the characters `filter` lets through
};

enum class SwitchSide : uint8_t { input, output };

// What a switch holds, and so what a setting keeps of the value: a flag (on
// or off; its option code reads back 0 or 255), an 8-bit key code, a 16-bit
// signed word, a number kept whole (switches without a code).
enum class SwitchKind : uint8_t { flag, key, word, number };

// What a switch of `kind` keeps of `value` (a flag: the low 8 bits, on when
// not 0).
constexpr int switch_stored(SwitchKind kind, int value) {
  switch (kind) {
    case SwitchKind::flag: return (value & 0xFF) ? 1 : 0;
    case SwitchKind::key: return value & 0xFF;
    case SwitchKind::word: return static_cast<int16_t>(value & 0xFFFF);
    case SwitchKind::number: return value;
  }
  return value;
}

// OUT_PAUSE_MODE's values besides a resume key of its own.
constexpr int PAUSE_KEYS_OFF = 0;   // no pause keys
constexpr int PAUSE_ANY_KEY = -1;   // a pause ends with any key

// One switch: its entry in the table. Converts to its option code, so the
// constants serve input_option/output_option as the codes did.
template <class T>
struct Switch {
  const char* name;
  SwitchSide side;
  int code;  // its option code; 0: none (reached only by name)
  SwitchKind kind;
  T default_value;
  T& (*field)(Io& io);  // where the run keeps it
  const char* meaning;
  constexpr operator int() const { return code; }
  // What the switch keeps of a value given it.
  constexpr T keeps(T value) const {
    if constexpr (std::is_same_v<T, bool>) return value;
    else return switch_stored(kind, value);
  }
};

using FlagSwitch = Switch<bool>;
using NumberSwitch = Switch<int>;

extern const FlagSwitch IN_CODE_1, IN_CODE_2, IN_CHECK_CARRIER, IN_STRIP_HIGH_BIT, IN_TIMEOUT, IN_CODE_8,
    IN_UPPER_CASE, IN_FILTER;
extern const NumberSwitch IN_TIMEOUT_MINUTES;
extern const FlagSwitch OUT_CODE_1, OUT_CODE_2, OUT_CODE_4, OUT_LINE_FEEDS, OUT_UPPER_CASE, OUT_FILTER, OUT_MASK,
    OUT_ANSI, OUT_IBM_GRAPHICS, OUTPUT_KEY_CHECK;
extern const NumberSwitch OUT_PAUSE_MODE, OUT_RESUME_KEY, OUT_PAUSE_KEY, OUT_NULLS, OUT_LINES, CHAR_DELAY;

// Every switch, input side first, each in code order.
using AnySwitch = std::variant<const FlagSwitch*, const NumberSwitch*>;
std::span<const AnySwitch> switch_table();

// A switch changed from here on: nothing puts it back (the run's settings,
// a call's supervision, the start of a task). For a stretch of work use
// IoScope, which puts it back.
template <class T>
void set_switch(Io& io, const Switch<T>& sw, std::type_identity_t<T> value) {
  sw.field(io) = sw.keeps(value);
}

// Every switch to its default (once at start-up, and when the port is opened).
void reset_options(Io& io);

// The option codes: mode OPTION_SET sets (flags and keys keep the low 8 bits
// of the value, words 16) and answers 0; OPTION_GET answers the value (a flag
// as 0 or 255); a code of no switch answers -1 and changes nothing; any
// other mode answers 0.
constexpr int OPTION_SET = 0;
constexpr int OPTION_GET = 1;
// The value of a flag option that is on (off is 0).
constexpr int FLAG_ON = 0xFF;
int input_option(Io& io, int mode, int code, int value);
int output_option(Io& io, int mode, int code, int value);

// The filters: the set (null: none) and its switch on with a set, off
// without. The text must stay valid while the filter is on.
void set_input_filter(Io& io, const char* set);
void set_output_filter(Io& io, const char* set);

// Keys as typed and echoed, with nothing looked at during output: the key
// check, the input filter and upper case off (before a free answer).
void plain_input(Io& io);

}  // namespace marlin
