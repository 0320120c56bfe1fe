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
  // A plain pause (character delay, tone lengths).
  virtual void sleep_ms(int ms) = 0;
};

// The real clock. `setting` is the value of MARLIN_CLOCK, e.g.
// "2026-12-22T01:30:00,x60": start at that local date and time and/or run
// 60 times faster. Empty = the machine's own clock. A malformed setting is
// ignored (the machine's clock is used).
std::unique_ptr<Clock> make_system_clock(const std::string& setting);

}  // namespace marlin
