// The time source of the whole system: the PC's BIOS tick count (ticks since
// local midnight, 18.2 a second) and the local date and time. Every wait of the
// system blocks through wait_for_input, so that a fake clock can let time pass
// in tests without sleeping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace marlin {

constexpr uint32_t TICKS_PER_DAY = 1573040;  // 0x1800B0
constexpr uint32_t TICKS_PER_MINUTE = 1092;
constexpr double TICKS_PER_SECOND = TICKS_PER_DAY / 86400.0;  // about 18.2

struct DateTime {
  int year = 2000;   // four digits
  int month = 1;     // 1..12
  int day = 1;       // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int weekday = 6;   // 0 = Sunday .. 6 = Saturday
};

// Ticks since midnight for a time of day given in milliseconds.
uint32_t ticks_from_ms_of_day(int64_t ms_of_day);
// Milliseconds from `ms_of_day` until the start of the tick n ticks after
// the one it lies in (which may be past midnight).
int64_t ms_until_ticks_from(int64_t ms_of_day, uint32_t n);

// Milliseconds of a wait that lets at least n ticks pass from any point
// within the current tick: n tick lengths rounded up, and one more
// millisecond so that a wait ends inside the tick it waits for.
constexpr int64_t ms_of_ticks(uint32_t n) {
  return n == 0 ? 0 : (static_cast<int64_t>(n) * 86400000 + TICKS_PER_DAY - 1) / TICKS_PER_DAY + 1;
}

class Clock {
 public:
  virtual ~Clock() = default;
  // BIOS tick count, 0 .. TICKS_PER_DAY - 1.
  virtual uint32_t ticks() = 0;
  // Local date and time.
  virtual DateTime now() = 0;
  // Blocks until one of the descriptors is readable or `ms` milliseconds of
  // this clock's time have passed. Descriptors below 0 are ignored.
  virtual void wait_for_input(const int* fds, int nfds, int ms) = 0;
  // The same, also ending when `out_fd` (if not below 0) can take output.
  virtual void wait_for_io(const int* fds, int nfds, int out_fd, int ms) {
    (void)out_fd;
    wait_for_input(fds, nfds, ms);
  }
  // A plain pause (character delay, tone lengths).
  virtual void sleep_ms(int ms) = 0;
  // Milliseconds of this clock's time from now until the tick count has
  // gone on by n ticks (the start of tick now + n), so that a wait for a
  // deadline ends in the very tick it falls due.
  virtual int64_t ms_until_ticks(uint32_t n) { return ms_of_ticks(n); }
};

// The real clock. `setting` is the value of MARLIN_CLOCK, e.g.
// "2026-12-22T01:30:00,x60": start at that local date and time and/or run
// 60 times faster. Empty = the machine's own clock. A malformed setting is
// ignored (the machine's clock is used).
std::unique_ptr<Clock> make_system_clock(const std::string& setting);

}  // namespace marlin
