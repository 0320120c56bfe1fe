#include <gtest/gtest.h>

#include "io/io_testing.h"

namespace marlin {
namespace {

TEST(TickTimer, WrapsAcrossMidnight) {
  FakeClock clock;
  TickTimer t;
  clock.set_ticks(TICKS_PER_DAY - 10);
  tick_timer_start(clock, t, 20);
  EXPECT_EQ(t.expiry, 10u);
  EXPECT_EQ(t.wrapped, 1);
  EXPECT_EQ(tick_timer_left(clock, t), 20u);
  // Looked at every tick: not expired until 10 ticks after midnight.
  for (int i = 1; i < 20; ++i) {
    clock.advance_ticks(1);
    EXPECT_FALSE(tick_timer_expired(clock, t)) << i;
    EXPECT_EQ(tick_timer_left(clock, t), static_cast<uint32_t>(20 - i)) << i;
  }
  clock.advance_ticks(1);
  EXPECT_EQ(clock.ticks(), 10u);
  EXPECT_TRUE(tick_timer_expired(clock, t));
  EXPECT_EQ(tick_timer_left(clock, t), 0u);
}

TEST(TickTimer, ExpiryExactlyAtMidnightWrapsToZeroAndExpires) {
  FakeClock clock;
  TickTimer t;
  clock.set_ticks(TICKS_PER_DAY - 5);
  tick_timer_start(clock, t, 5);
  EXPECT_EQ(t.expiry, 0u);
  EXPECT_EQ(t.wrapped, 1);
  clock.advance_ticks(4);
  EXPECT_FALSE(tick_timer_expired(clock, t));
  clock.advance_ticks(1);
  EXPECT_EQ(clock.ticks(), 0u);
  EXPECT_TRUE(tick_timer_expired(clock, t));
}

TEST(TickTimer, ExpiresWhenNobodyLookedBetweenMidnightAndExpiry) {
  // A door that runs over midnight must not give the caller another day.
  FakeClock clock;
  TickTimer t;
  clock.set_ticks(TICKS_PER_DAY - 100);
  tick_timer_start(clock, t, 200);
  clock.advance_ticks(300);  // first look well past the expiry
  EXPECT_TRUE(tick_timer_expired(clock, t));
  EXPECT_EQ(tick_timer_left(clock, t), 0u);
}

TEST(TickTimer, PlainCountdownAndOverlongRequest) {
  FakeClock clock;
  TickTimer t;
  clock.set_ticks(1000);
  tick_timer_start(clock, t, 0);
  EXPECT_TRUE(tick_timer_expired(clock, t));
  tick_timer_start(clock, t, 50);
  EXPECT_EQ(tick_timer_left(clock, t), 50u);
  clock.advance_ticks(50);
  EXPECT_TRUE(tick_timer_expired(clock, t));
  // More than a day is capped just short of a day instead of landing
  // earlier the same day.
  tick_timer_start(clock, t, 3 * TICKS_PER_DAY);
  EXPECT_FALSE(tick_timer_expired(clock, t));
  EXPECT_EQ(tick_timer_left(clock, t), TICKS_PER_DAY - 1);
}

TEST(TickTimer, TickWaitBlocksOncePerTick) {
  IoRig r;
  r.console.push_text("x");  // a key that waits unread must not make it spin
  uint32_t start = r.clock.ticks();
  tick_wait(r.io, 18);
  EXPECT_EQ(r.clock.ticks() - start, 18u);
  EXPECT_LE(r.clock.waits, 19);
  EXPECT_TRUE(r.console.key_waiting(nullptr));
}

}  // namespace
}  // namespace marlin
