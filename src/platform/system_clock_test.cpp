/*
 * Tests the setting parser and the time arithmetic with fixed numbers, so those results depend on
 * neither the real time nor the time zone. Only the last test builds a real clock, and it allows
 * for time passing while it runs.
 */
#include "platform/system_clock.h"

#include <gtest/gtest.h>

#include "platform/fake_clock.h"

namespace marlin {
namespace {

// Builds expected values from the calendar fields alone, with no time zone conversion.
int64_t local(int y, int mo, int d, int h, int mi, int s) {
  return days_from_civil(y, mo, d) * MS_PER_DAY + ((h * 60LL + mi) * 60 + s) * 1000;
}

TEST(ClockSetting, ParsesStartAndSpeedInEitherOrder) {
  auto both = parse_clock_setting("2026-12-22T01:30:00,x60");
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->has_start);
  EXPECT_EQ(both->start_local_ms, local(2026, 12, 22, 1, 30, 0));
  EXPECT_DOUBLE_EQ(both->speed, 60.0);

  // Covers blanks around the parts, a blank in place of the T, missing seconds and a leap day at
  // once.
  auto swapped = parse_clock_setting(" x2.5 , 2024-02-29 23:59 ");
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->start_local_ms, local(2024, 2, 29, 23, 59, 0));
  EXPECT_DOUBLE_EQ(swapped->speed, 2.5);

  auto speed_only = parse_clock_setting("x60");
  ASSERT_TRUE(speed_only);
  EXPECT_FALSE(speed_only->has_start);

  auto start_only = parse_clock_setting("2026-01-01T00:00:00");
  ASSERT_TRUE(start_only);
  EXPECT_DOUBLE_EQ(start_only->speed, 1.0);
}

TEST(ClockSetting, MalformedSettingsFallBackToTheMachineClock) {
  // Each text breaks one rule: for example, "x1e3" has a letter in the number, 2023 has no 29
  // February, and a comma at either end leaves an empty part.
  for (const char* bad :
       {"", "   ", "x", "x0", "x-5", "x1e3", "x60x", "x1000001", "2026-13-01T00:00:00",
        "2023-02-29T00:00:00", "2026-12-22T24:00:00", "2026-12-22T01:60:00", "2026-12-22",
        "2026-12-22T01:30:00,", ",x60", "x60,x2", "2026-12-22T01:30:00,2026-12-22T01:30:00",
        "1969-12-31T23:59:59", "tomorrow", "2026-12-22T01:30:0a"}) {
    EXPECT_FALSE(parse_clock_setting(bad)) << bad;
  }
}

TEST(ClockArithmetic, RunsFromTheStartPointAtTheSpeed) {
  auto s = *parse_clock_setting("2026-12-22T23:59:00,x60");
  // One real second is a minute: the clock passes midnight into the next day.
  int64_t t = clock_local_ms(s, /*machine_start_ms=*/0, 1000);
  DateTime dt = datetime_from_local_ms(t);
  EXPECT_EQ(dt.year, 2026);
  EXPECT_EQ(dt.month, 12);
  EXPECT_EQ(dt.day, 23);
  EXPECT_EQ(dt.hour, 0);
  EXPECT_EQ(dt.minute, 0);
  // Weekdays count from Sunday as 0.
  EXPECT_EQ(dt.weekday, 3);  // a Wednesday
  EXPECT_EQ(ticks_from_local_ms(t), 0u);

  // Speed alone runs on from the machine's own time.
  auto fast = *parse_clock_setting("x10");
  int64_t machine = local(2025, 6, 1, 12, 0, 0);
  // 6000 real milliseconds at ten times the speed add 60000 to the machine's time.
  EXPECT_EQ(clock_local_ms(fast, machine, 6000), machine + 60000);
}

TEST(ClockArithmetic, TicksFollowTheTimeOfDay) {
  int64_t day = days_from_civil(2026, 12, 22) * MS_PER_DAY;
  EXPECT_EQ(ticks_from_local_ms(day), 0u);
  EXPECT_EQ(ticks_from_local_ms(day + 60000), TICKS_PER_MINUTE);
  EXPECT_EQ(ticks_from_local_ms(day + 12 * 3600000LL), TICKS_PER_DAY / 2);
  // The last millisecond of a day must still give the last tick; the count returns to 0 only at
  // midnight.
  EXPECT_EQ(ticks_from_local_ms(day + MS_PER_DAY - 1), TICKS_PER_DAY - 1);
  EXPECT_EQ(ticks_from_local_ms(day + MS_PER_DAY), 0u);
}

TEST(ClockArithmetic, WaitsShrinkWithTheSpeedButNeverToNothing) {
  // At speed 0.5 the clock runs slow, so 1 ms of its time takes 2 real ones.
  struct Case { int ms; double speed; int real; } cases[] = {
      {55, 1, 55}, {55, 60, 1}, {600, 60, 10}, {1, 0.5, 2}, {0, 60, 0}, {-5, 1, 0},
  };
  for (auto c : cases) EXPECT_EQ(real_wait_ms(c.ms, c.speed), c.real) << c.ms << " x" << c.speed;
}

TEST(SystemClock, AnAcceleratedClockStartsWhereItIsTold) {
  auto clock = make_system_clock("2026-12-22T01:30:00,x1");
  DateTime t = clock->now();
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 22);
  EXPECT_EQ(t.hour, 1);
  EXPECT_EQ(t.minute, 30);
  uint32_t ticks = clock->ticks();
  // 01:30 is 90 minutes after midnight. The count is checked as a range of one minute because the
  // clock keeps running between the calls.
  EXPECT_GE(ticks, 90u * TICKS_PER_MINUTE);
  EXPECT_LT(ticks, 91u * TICKS_PER_MINUTE);
  // No descriptors and no time: returns at once.
  clock->wait_for_input(nullptr, 0, 0);
}

}  // namespace
}  // namespace marlin
