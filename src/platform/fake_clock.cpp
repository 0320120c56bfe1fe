/*
 * Time is held as a day number and a millisecond of the day, and ticks, dates and waits are all
 * derived from those two. Moving forward goes through advance_ms, which carries past midnight into
 * the day number, while set and set_ticks write the fields directly. The free functions hold the
 * tick and calendar arithmetic and keep no state.
 */
#include "platform/fake_clock.h"

#include "platform/system_clock.h"

#include <cstdio>
#include <cstdlib>

namespace marlin {

uint32_t ticks_from_ms_of_day(int64_t ms_of_day) {
  if (ms_of_day < 0) ms_of_day = 0;
  uint64_t t = static_cast<uint64_t>(ms_of_day) * TICKS_PER_DAY / 86400000ULL;
  if (t >= TICKS_PER_DAY) t = TICKS_PER_DAY - 1;
  return static_cast<uint32_t>(t);
}

// The target isn't wrapped at midnight, so a wait that crosses it still comes out as a plain count
// of milliseconds. For n above 0 the answer is at least 1, so a caller that sleeps for it always
// moves on.
int64_t ms_until_ticks_from(int64_t ms_of_day, uint32_t n) {
  if (n == 0) return 0;
  uint64_t target = static_cast<uint64_t>(ticks_from_ms_of_day(ms_of_day)) + n;
  // The first millisecond whose tick count reaches the target.
  int64_t at = static_cast<int64_t>((target * 86400000ULL + TICKS_PER_DAY - 1) / TICKS_PER_DAY);
  return at > ms_of_day ? at - ms_of_day : 1;
}

// Years are counted from March, which puts the leap day last and lets one formula give the day of
// the year. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 +
// 135080 - 719468 is 0.
int64_t days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Here month 0 is March, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  *year = static_cast<int>(y + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

FakeClock::FakeClock() { set(2026, 12, 22, 12, 0, 0); }

void FakeClock::set(int year, int month, int day, int hour, int minute, int second) {
  days_ = days_from_civil(year, month, day);
  ms_of_day_ = ((hour * 60LL + minute) * 60 + second) * 1000;
}

// The value must be below TICKS_PER_DAY: the tick count is capped just under it, so the loop's
// condition could not become false for more.
void FakeClock::set_ticks(uint32_t t) {
  // The smallest time of day whose tick count is t.
  ms_of_day_ = (static_cast<int64_t>(t) * 86400000LL + TICKS_PER_DAY - 1) / TICKS_PER_DAY;
  while (ticks_from_ms_of_day(ms_of_day_) < t) ++ms_of_day_;
}

void FakeClock::advance_ms(int64_t ms) {
  if (ms <= 0) return;
  ms_of_day_ += ms;
  // The days must be added before the remainder is taken: 86399999 + 2 gives one day more and
  // millisecond 1.
  days_ += ms_of_day_ / 86400000LL;
  ms_of_day_ %= 86400000LL;
}

void FakeClock::advance_ticks(uint32_t n) {
  // Step to the exact boundary of each tick so that n ticks are n ticks.
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t before = ticks();
    int64_t lo = ms_of_day_;
    do {
      advance_ms(1);
    } while (ticks() == before && ms_of_day_ != 0 && ms_of_day_ - lo < 1000);
  }
}

uint32_t FakeClock::ticks() { return ticks_from_ms_of_day(ms_of_day_); }

int64_t FakeClock::ms_until_ticks(uint32_t n) { return ms_until_ticks_from(ms_of_day_, n); }

DateTime FakeClock::now() { return datetime_from_local_ms(days_ * 86400000LL + ms_of_day_); }

// The wait asked for is recorded before it is capped, and at least 1 ms passes, so a loop polling
// with 0 still reaches its deadline. The hook runs last and sees the new time.
void FakeClock::wait_for_input(const int*, int, int ms) {
  if (++waits > max_waits) {
    std::fprintf(stderr, "FakeClock: %ld waits: the code under test waits for input that never comes\n", waits);
    std::abort();
  }
  last_wait_ms = ms;
  if (ms > max_wait_ms) ms = max_wait_ms;
  advance_ms(ms > 0 ? ms : 1);
  if (on_wait) on_wait();
}

void FakeClock::sleep_ms(int ms) { advance_ms(ms); }

}  // namespace marlin
