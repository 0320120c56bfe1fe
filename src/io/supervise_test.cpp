#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/io_testing.h"

namespace marlin {
namespace {

const char TIME_WARNING[] = "\r\n** WARNING: TIME LIMIT WILL EXPIRE IN TWO MINUTES **\r\n";
const char IDLE_WARNING[] = "\r\n** WARNING: DISCONNECT IN ONE MINUTE IF NO INPUT RECEIVED **\r\n";

int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// The reason a call was ended with, or 0 when it ran on.
template <typename F>
int end_reason(F f) {
  try {
    f();
  } catch (const EndCall& e) {
    return e.reason;
  }
  return 0;
}

TEST(Supervision, OneMinuteLimitEndsAtFirstCheckAfterOneTick) {
  IoRig r;
  time_limit_start(r.io, 1);
  EXPECT_EQ(time_left(r.io), 1);
  EXPECT_EQ(end_reason([&] { session_supervise(r.io); }), 0);
  r.clock.advance_ticks(1);
  EXPECT_EQ(time_left(r.io), 0);
  EXPECT_EQ(end_reason([&] { session_supervise(r.io); }), END_TIME_LIMIT);
}

// "No limit" is 12000 minutes: the countdown runs over several midnights
// and keeps its minutes, rather than ending the call after a day.
TEST(Supervision, ALimitOfDaysCountsDays) {
  IoRig r;
  r.clock.set(2026, 12, 22, 23, 0, 0);
  time_limit_start(r.io, 12000);
  EXPECT_EQ(time_left(r.io), 12000);
  for (int hour = 1; hour <= 100; ++hour) {
    r.clock.advance_ms(3600 * 1000);
    ASSERT_EQ(end_reason([&] { session_supervise(r.io); }), 0) << hour;
  }
  // Minutes of 1092 ticks, as every time limit counts them.
  EXPECT_NEAR(time_left(r.io), 12000 - 6000, 5);
  EXPECT_NEAR(time_left_warn(r.io), 6000, 5);
  int reason = 0;
  for (int hour = 101; hour <= 201 && reason == 0; ++hour) {
    r.clock.advance_ms(3600 * 1000);
    reason = end_reason([&] { session_supervise(r.io); });
  }
  EXPECT_EQ(reason, END_TIME_LIMIT);
}

TEST(Supervision, TimeLeftWithoutLimit) {
  IoRig r;
  EXPECT_EQ(time_left_warn(r.io), TIME_LIMIT_SENTINEL);
  EXPECT_EQ(time_left(r.io), 0);
  time_limit_start(r.io, 30);
  EXPECT_EQ(time_left_warn(r.io), 30);
  time_limit_start(r.io, 0);
  EXPECT_EQ(time_left_warn(r.io), TIME_LIMIT_SENTINEL);
}

TEST(Supervision, TwoMinuteWarningOncePerRun) {
  IoRig r;
  FakeLine& line = r.attach();
  time_limit_start(r.io, 3);
  EXPECT_EQ(time_left_warn(r.io), 3);
  EXPECT_EQ(line.output, "");
  r.clock.advance_ticks(TICKS_PER_MINUTE);
  EXPECT_EQ(time_left_warn(r.io), 2);
  EXPECT_EQ(line.output, TIME_WARNING);
  EXPECT_EQ(time_left_warn(r.io), 2);
  // Restarted (as around a chat): no second warning.
  time_limit_start(r.io, 2);
  EXPECT_EQ(time_left_warn(r.io), 2);
  EXPECT_EQ(count_of(line.output, "WARNING"), 1);
  EXPECT_NE(r.console.screen_text().find("** WARNING: TIME LIMIT"), std::string::npos);
}

TEST(Supervision, WarningsAreNotMaskedDuringAPassword) {
  IoRig r;
  FakeLine& line = r.attach();
  output_option(r.io, OPTION_SET, OUT_MASK, 1);
  time_limit_start(r.io, 3);
  r.clock.advance_ticks(TICKS_PER_MINUTE);
  EXPECT_EQ(time_left_warn(r.io), 2);
  EXPECT_EQ(line.output, TIME_WARNING);
  EXPECT_EQ(output_option(r.io, OPTION_GET, OUT_MASK, 0), 255);
}

TEST(Supervision, LimitStartedUnderTwoMinutesNeverWarns) {
  IoRig r;
  FakeLine& line = r.attach();
  time_limit_start(r.io, 1);
  EXPECT_EQ(time_left_warn(r.io), 1);
  EXPECT_EQ(line.output, "");
}

TEST(Supervision, LostCarrierOnlyWhenChecked) {
  IoRig r;
  FakeLine& line = r.attach();
  line.carrier_on = false;
  EXPECT_EQ(end_reason([&] { session_supervise(r.io); }), 0);
  input_option(r.io, OPTION_SET, IN_CHECK_CARRIER, 255);
  EXPECT_EQ(end_reason([&] { session_supervise(r.io); }), END_LOST_CARRIER);
  // And from inside a key wait, which unwinds at once.
  EXPECT_EQ(end_reason([&] { session_wait_key(r.io); }), END_LOST_CARRIER);
  // From output too, at a new line.
  EXPECT_EQ(end_reason([&] { session_puts(r.io, "listing\nmore"); }), END_LOST_CARRIER);
  EXPECT_EQ(line.output.find("more"), std::string::npos);
}

TEST(Supervision, CarrierLostDuringWait) {
  IoRig r;
  FakeLine& line = r.attach();
  input_option(r.io, OPTION_SET, IN_CHECK_CARRIER, 255);
  int waits = 0;
  r.clock.on_wait = [&] {
    if (++waits == 5) line.carrier_on = false;
  };
  EXPECT_EQ(end_reason([&] { session_get_key(r.io); }), END_LOST_CARRIER);
  EXPECT_EQ(waits, 5);
}

TEST(Supervision, ZeroTimeoutMinutesWarnsAtOnceAndEndsAMinuteLater) {
  IoRig r;
  FakeLine& line = r.attach();
  input_option(r.io, OPTION_SET, IN_TIMEOUT, 255);
  input_option(r.io, OPTION_SET, IN_TIMEOUT_MINUTES, 0);
  uint32_t warned_at = 0;
  r.clock.on_wait = [&] {
    if (!warned_at && line.output.find("DISCONNECT") != std::string::npos) warned_at = r.clock.ticks();
  };
  uint32_t start = r.clock.ticks();
  EXPECT_EQ(end_reason([&] { session_wait_key(r.io); }), END_INPUT_TIMEOUT);
  EXPECT_EQ(line.output, IDLE_WARNING);
  EXPECT_LE(warned_at - start, 1u);  // at the first wait
  uint32_t elapsed = r.clock.ticks() - start;
  EXPECT_GE(elapsed, TICKS_PER_MINUTE);
  EXPECT_LE(elapsed, TICKS_PER_MINUTE + 2);
}

TEST(Supervision, KeyBeforeTimeoutStartsTheCountAgain) {
  IoRig r;
  FakeLine& line = r.attach();
  input_option(r.io, OPTION_SET, IN_TIMEOUT, 255);
  input_option(r.io, OPTION_SET, IN_TIMEOUT_MINUTES, 2);
  // The caller answers after the warning, just before the disconnect.
  r.clock.on_wait = [&] {
    if (line.output.find("DISCONNECT") != std::string::npos && line.input.empty() &&
        r.io.supervision.inactivity_count == 1 && tick_timer_left(r.clock, r.io.supervision.inactivity_timer) < 10)
      line.input = "k";
  };
  EXPECT_EQ(session_wait_key(r.io), 'k');
  r.clock.on_wait = nullptr;
  // The next wait has the full time and a fresh warning before its end.
  uint32_t start = r.clock.ticks();
  EXPECT_EQ(end_reason([&] { session_wait_key(r.io); }), END_INPUT_TIMEOUT);
  EXPECT_GE(r.clock.ticks() - start, 3 * TICKS_PER_MINUTE);
  EXPECT_EQ(count_of(line.output, "DISCONNECT"), 2);
}

TEST(Supervision, TimeoutOffNeverEnds) {
  IoRig r;
  r.attach();
  int waits = 0;
  r.clock.on_wait = [&] {
    if (++waits == 3 * static_cast<int>(TICKS_PER_MINUTE)) r.console.push_text("z");
  };
  EXPECT_EQ(session_wait_key(r.io), 'z');
}

// An idle caller at a prompt: the wait sleeps from one thing due to the
// next instead of waking every tick, and each of them still comes on its
// very tick.
TEST(Supervision, AnIdleKeyWaitSleepsUntilTheNextThingDue) {
  IoRig r;
  FakeLine& line = r.attach();
  r.clock.max_wait_ms = 1 << 30;
  input_option(r.io, OPTION_SET, IN_CHECK_CARRIER, 255);
  input_option(r.io, OPTION_SET, IN_TIMEOUT, 255);
  input_option(r.io, OPTION_SET, IN_TIMEOUT_MINUTES, 3);
  time_limit_start(r.io, 5);
  const uint32_t start = r.clock.ticks();
  struct Wake {
    uint32_t at;       // ticks since the start
    int time_warnings, idle_warnings;  // sent before this wake
  };
  std::vector<Wake> wakes;
  r.clock.on_wait = [&] {
    wakes.push_back({r.clock.ticks() - start, count_of(line.output, TIME_WARNING),
                     count_of(line.output, IDLE_WARNING)});
  };
  EXPECT_EQ(end_reason([&] { session_wait_key(r.io); }), END_INPUT_TIMEOUT);
  // The limit's minutes change at 1, 1093, 2185 (two left: the warning)
  // and 3277; the idle warning is due at 3276, the end a minute later.
  std::vector<uint32_t> at;
  for (const Wake& w : wakes) at.push_back(w.at);
  EXPECT_EQ(at, (std::vector<uint32_t>{1, 1093, 2185, 3276, 3277, 4368}));
  ASSERT_EQ(wakes.size(), 6u);
  EXPECT_EQ(wakes[3].time_warnings, 1);  // given at the wake of 2185
  EXPECT_EQ(wakes[2].time_warnings, 0);
  EXPECT_EQ(wakes[4].idle_warnings, 1);  // given at the wake of 3276
  EXPECT_EQ(r.clock.ticks() - start, 4368u);
}

}  // namespace
}  // namespace marlin
