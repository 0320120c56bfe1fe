// A clock for tests: set by hand, advanced by hand, and advanced by every wait
// (a wait lets the time it asks for pass at once, so nothing sleeps).
#pragma once

#include <functional>

#include "platform/clock.h"

namespace marlin {

class FakeClock : public Clock {
 public:
  FakeClock();
  // Sets the date and time (the weekday is computed).
  void set(int year, int month, int day, int hour, int minute, int second = 0);
  // Sets the time of day so that ticks() answers `ticks` (date unchanged).
  void set_ticks(uint32_t ticks);
  void advance_ms(int64_t ms);
  void advance_ticks(uint32_t n);

  uint32_t ticks() override;
  DateTime now() override;
  void wait_for_input(const int* fds, int nfds, int ms) override;
  void sleep_ms(int ms) override;
  int64_t ms_until_ticks(uint32_t n) override;

  // Called at every wait, after time has advanced: lets a scripted caller
  // act at a given moment. May be empty.
  std::function<void()> on_wait;
  // Number of waits so far, for tests that check nothing busy-loops.
  long waits = 0;
  // The most time one wait lets pass. A scripted caller acts only between
  // waits, as if typing at that moment; so a wait that asks for minutes
  // still comes back once a tick, unless a test of how long the code
  // sleeps raises this.
  int max_wait_ms = 55;
  // What the last wait asked for.
  int last_wait_ms = 0;
  // A test whose code waits for input that never comes would otherwise spin
  // for ever with time racing ahead; past this many waits it is stopped.
  long max_waits = 50'000'000;

 private:
  int64_t days_ = 0;        // days since 1970-01-01
  int64_t ms_of_day_ = 0;   // 0 .. 86399999
};

// The clock's time of day in milliseconds as now() tells it (to the
// hundredth of a second): what tests time the code's waits by.
inline int64_t clock_ms(FakeClock& clock) {
  DateTime t = clock.now();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000LL + t.hundredths * 10;
}

// Days since 1970-01-01 for a civil date, and back.
int64_t days_from_civil(int year, int month, int day);
void civil_from_days(int64_t days, int* year, int* month, int* day);

}  // namespace marlin
