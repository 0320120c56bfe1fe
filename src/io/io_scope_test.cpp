#include "io/io_scope.h"

#include <gtest/gtest.h>

#include "io/io_testing.h"

namespace marlin {
namespace {

struct Switches {
  const char* filter;
  int upper, pause_mode;
  bool key_check, paging;
  int page_length;
  bool operator==(const Switches&) const = default;
};

Switches switches_of(Io& io) {
  return {io.in.filter_set, input_option(io, OPTION_GET, IN_UPPER_CASE, 0),
          output_option(io, OPTION_GET, OUT_PAUSE_MODE, 0), io.out.key_check, io.page.on, io.page.length};
}

TEST(IoScope, EveryExitPutsTheSwitchesBack) {
  IoRig rig;
  Io& io = rig.io;
  const Switches before = switches_of(io);
  // A return, an ended call and a fatal error unwinding through the scope.
  {
    IoScope scope(io);
    scope.stoppable_listing(23);
    EXPECT_EQ(switches_of(io), (Switches{io.in.filter_set, 0xFF, -1, true, true, 23}));
    EXPECT_STREQ(io.in.filter_set, "S");
  }
  EXPECT_EQ(switches_of(io), before);
  try {
    IoScope scope(io);
    scope.stoppable_listing(10);
    end_call(END_LOST_CARRIER);
  } catch (const EndCall&) {
  }
  EXPECT_EQ(switches_of(io), before);
  try {
    IoScope scope(io);
    scope.set(IN_UPPER_CASE, true).set(OUT_PAUSE_MODE, PAUSE_KEYS_OFF);
    fatal("x");
  } catch (const FatalError&) {
  }
  EXPECT_EQ(switches_of(io), before);
}

TEST(IoScope, AnInnerScopeLeavesTheOuterOneAsItWas) {
  IoRig rig;
  Io& io = rig.io;
  IoScope outer(io);
  outer.stoppable_listing(20);
  const Switches listing = switches_of(io);
  const char keys[] = "YN";
  {
    IoScope inner(io);
    inner.input_filter(keys).set(OUTPUT_KEY_CHECK, false).page_pause(5);
    EXPECT_EQ(io.in.filter_set, keys);
    EXPECT_FALSE(io.out.key_check);
  }
  EXPECT_EQ(switches_of(io), listing);
  outer.restore();
  EXPECT_EQ(io.in.filter_set, nullptr);
  EXPECT_FALSE(io.page.on);
  // A setting changed twice in one scope comes back to the first value.
  {
    IoScope scope(io);
    scope.set(IN_UPPER_CASE, true).set(IN_UPPER_CASE, false);
  }
  EXPECT_EQ(input_option(io, OPTION_GET, IN_UPPER_CASE, 0), 0);
}

// A switch the system turns off after a task is off afterwards whatever it
// was before (the waiting screen's upper case ends with the name dialogue),
// on an ended call too; the other steps run with the rest.
TEST(IoScope, SwitchesGivenAnAfterValueLeaveIt) {
  IoRig rig;
  Io& io = rig.io;
  input_option(io, OPTION_SET, IN_UPPER_CASE, FLAG_ON);
  const char outer_keys[] = "S";
  set_input_filter(io, outer_keys);
  io.out.key_check = true;
  more_set_lines(io, 24);
  int steps = 0;
  try {
    IoScope scope(io);
    scope.set(IN_UPPER_CASE, true, false).input_filter("NS", nullptr).set(OUTPUT_KEY_CHECK, true, false);
    scope.set(OUT_MASK, true, false).paging_off().on_exit([&steps] { ++steps; });
    EXPECT_FALSE(io.page.on);
    end_call(END_LOST_CARRIER);
  } catch (const EndCall&) {
  }
  EXPECT_EQ(input_option(io, OPTION_GET, IN_UPPER_CASE, 0), 0);
  EXPECT_EQ(io.in.filter_set, nullptr);
  EXPECT_FALSE(io.out.key_check);
  EXPECT_EQ(output_option(io, OPTION_GET, OUT_MASK, 0), 0);
  EXPECT_TRUE(io.page.on);
  EXPECT_EQ(steps, 1);
}

}  // namespace
}  // namespace marlin
