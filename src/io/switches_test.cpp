/*
 * Holds the switch table, the option codes, the setting by name and the reset against one another.
 * Each test works on an IoRig of its own, so a changed switch does not carry over to the next
 * test. Some expectations are written out as numbers, to catch a changed row; others walk
 * switch_table(), so that a new row is covered without an edit here. The two switches without an
 * option code can be checked only in the walks and by name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <variant>

#include "io/io_testing.h"

namespace marlin {
namespace {

// One expected default, with the value in the form OPTION_GET answers: 255 for a flag that is on,
// not 1.
struct Default {
  bool input;
  int code;
  int value;
};

TEST(Options, DefaultsAfterReset) {
  IoRig r;
  // The 23 rows are the 9 input and 14 output codes. They repeat the defaults instead of reading
  // them from the table, so a default changed there must be changed here too.
  const Default table[] = {
      {true, 1, 255},  {true, 2, 255},  {true, IN_CHECK_CARRIER, 0}, {true, IN_STRIP_HIGH_BIT, 255},
      {true, IN_TIMEOUT, 0}, {true, IN_TIMEOUT_MINUTES, 0}, {true, 8, 255}, {true, IN_UPPER_CASE, 0},
      {true, IN_FILTER, 0}, {false, 1, 255}, {false, 2, 255}, {false, 4, 0},
      {false, OUT_LINE_FEEDS, 255}, {false, OUT_UPPER_CASE, 0}, {false, OUT_PAUSE_MODE, -1},
      {false, OUT_RESUME_KEY, 17}, {false, OUT_PAUSE_KEY, 19}, {false, OUT_FILTER, 0},
      {false, OUT_NULLS, 0}, {false, OUT_LINES, 0}, {false, OUT_MASK, 0}, {false, OUT_ANSI, 0},
      {false, OUT_IBM_GRAPHICS, 0},
  };
  // Change everything, then reset: the table comes back.
  for (const auto& d : table) {
    // 123 has a non-zero low byte, so it turns flags on, and it differs from every number's
    // default (0, -1, 17 and 19); those numbers and the flags that default to off must therefore
    // move back on the reset.
    if (d.input) input_option(r.io, OPTION_SET, d.code, 123);
    else output_option(r.io, OPTION_SET, d.code, 123);
  }
  reset_options(r.io);
  for (const auto& d : table) {
    int got = d.input ? input_option(r.io, OPTION_GET, d.code, 0) : output_option(r.io, OPTION_GET, d.code, 0);
    EXPECT_EQ(got, d.value) << (d.input ? "input " : "output ") << d.code;
  }
}

TEST(Options, SetTruncatesFlagsAndKeysToEightBits) {
  IoRig r;
  EXPECT_EQ(output_option(r.io, OPTION_SET, OUT_ANSI, 1), 0);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_ANSI, 0), 255);
  output_option(r.io, OPTION_SET, OUT_ANSI, 0x100);  // low byte 0: off
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_ANSI, 0), 0);
  output_option(r.io, OPTION_SET, OUT_PAUSE_KEY, 0x113);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_PAUSE_KEY, 0), 0x13);
  // 300 is 0x12C, and 8 bits would leave 44; reading back 300 shows that a word is not cut like a
  // key. The 500 below would likewise shrink to 244.
  output_option(r.io, OPTION_SET, OUT_NULLS, 300);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_NULLS, 0), 300);
  input_option(r.io, OPTION_SET, IN_TIMEOUT_MINUTES, 500);
  EXPECT_EQ(input_option(r.io, OPTION_GET, IN_TIMEOUT_MINUTES, 0), 500);
}

TEST(Options, InvalidCodesAndModes) {
  IoRig r;
  // 4, 10, 11 and 13 are gaps on the input side but real codes on the output side, so they also
  // show that a lookup does not cross over to the other side.
  for (int code : {0, 4, 10, 11, 13, 16, -1, 1000}) {
    EXPECT_EQ(input_option(r.io, OPTION_SET, code, 255), -1) << code;
    EXPECT_EQ(input_option(r.io, OPTION_GET, code, 0), -1) << code;
  }
  // 0 is the code carried by the switches that have none, and 3 exists only on the input side.
  for (int code : {0, 3, 16, 99}) EXPECT_EQ(output_option(r.io, OPTION_SET, code, 255), -1) << code;
  // Nothing else moved.
  IoRig fresh;
  // The walk compares the fields themselves and so takes in OUTPUT_KEY_CHECK and CHAR_DELAY, which
  // a set with code 0 would have changed had it gone through.
  for (const AnySwitch& entry : switch_table())
    std::visit([&](const auto* sw) { EXPECT_EQ(sw->field(r.io), sw->field(fresh.io)) << sw->name; }, entry);
  // A mode other than get or set does nothing and answers 0.
  EXPECT_EQ(output_option(r.io, 2, OUT_ANSI, 255), 0);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_ANSI, 0), 0);
}

TEST(Options, FiltersSwitchTheirFlag) {
  IoRig r;
  set_input_filter(r.io, "YN");
  EXPECT_EQ(input_option(r.io, OPTION_GET, IN_FILTER, 0), 255);
  set_input_filter(r.io, nullptr);
  EXPECT_EQ(input_option(r.io, OPTION_GET, IN_FILTER, 0), 0);
  set_output_filter(r.io, "ab");
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_FILTER, 0), 255);
  set_output_filter(r.io, nullptr);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_FILTER, 0), 0);
}

// The table is the one list: each option code of a side is one switch, every
// switch is reached by its code and by its name alike, and the reset puts
// each to its own default.
TEST(Switches, TheTableNamesEachCodeOnce) {
  // The side is part of the key because both sides use the same numbers, such as 5.
  std::set<std::pair<SwitchSide, int>> codes;
  std::set<std::string> names;
  int in_codes = 0, out_codes = 0;
  for (const AnySwitch& entry : switch_table()) {
    std::visit(
        [&](const auto* sw) {
          EXPECT_TRUE(names.insert(sw->name).second) << sw->name;
          EXPECT_NE(std::string(sw->meaning), "") << sw->name;
          // Two output switches share code 0, so the second would fail the uniqueness check below;
          // their names and meanings have been checked by this point.
          if (sw->code == 0) return;
          EXPECT_TRUE(codes.insert({sw->side, sw->code}).second) << sw->name;
          ++(sw->side == SwitchSide::input ? in_codes : out_codes);
        },
        entry);
  }
  // These counts are fixed by hand: a switch added with a code must raise the one for its side.
  EXPECT_EQ(in_codes, 9);
  EXPECT_EQ(out_codes, 14);
}

TEST(Switches, ACodeAndItsNameAreOneSwitch) {
  IoRig r;
  for (const AnySwitch& entry : switch_table()) {
    std::visit(
        [&](const auto* sw) {
          if (sw->code == 0) return;
          auto option = sw->side == SwitchSide::input ? input_option : output_option;
          option(r.io, OPTION_SET, sw->code, 0);
          EXPECT_EQ(sw->field(r.io), 0) << sw->name;
          // The 1 becomes true for a flag and stays 1 for a number, as T is taken from the switch
          // alone. A flag then reads back as 255.
          set_switch(r.io, *sw, 1);
          EXPECT_EQ(option(r.io, OPTION_GET, sw->code, 0), sw->kind == SwitchKind::flag ? FLAG_ON : 1) << sw->name;
          // Passing *sw itself uses its conversion to int, the way the named constants serve as
          // codes elsewhere.
          EXPECT_EQ(option(r.io, OPTION_GET, *sw, 0), option(r.io, OPTION_GET, sw->code, 0)) << sw->name;
        },
        entry);
  }
  // The loop left each switch that has a code at 1, so the reset has real changes to undo.
  reset_options(r.io);
  for (const AnySwitch& entry : switch_table())
    std::visit([&](const auto* sw) { EXPECT_EQ(sw->field(r.io), sw->default_value) << sw->name; }, entry);
  // A setting by name keeps what the option code would: a key its low 8 bits,
  // a word its low 16, signed.
  set_switch(r.io, OUT_PAUSE_KEY, 0x113);
  EXPECT_EQ(r.io.out.pause_key, 0x13);
  // 0x18000 keeps its low 16 bits, 0x8000, which read as signed are -32768.
  set_switch(r.io, IN_TIMEOUT_MINUTES, 0x18000);
  EXPECT_EQ(r.io.in.timeout_minutes, -32768);
  // 70000 does not fit 16 bits, where it would become 4464; a switch of kind number keeps it
  // whole.
  set_switch(r.io, CHAR_DELAY, 70000);
  EXPECT_EQ(r.io.out.char_delay, 70000);
}

}  // namespace
}  // namespace marlin
