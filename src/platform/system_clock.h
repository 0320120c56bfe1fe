// The pieces of the real clock that do not need real time: the MARLIN_CLOCK
// setting and the arithmetic from the machine's local time to this clock's
// local time, date and tick count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace marlin {

constexpr int64_t MS_PER_DAY = 86400000;

// MARLIN_CLOCK, parsed: "YYYY-MM-DDTHH:MM:SS", "xN" or both joined by a
// comma, e.g. "2026-12-22T01:30:00,x60". A testing aid: it lets end-to-end
// tests of time limits and scheduled tasks run in seconds.
struct ClockSetting {
  bool has_start = false;
  int64_t start_local_ms = 0;  // local time as milliseconds since 1970-01-01
  double speed = 1.0;          // how many times faster than real time
};

// The setting, or nothing when it is empty or malformed (the machine's own
// clock is then used).
std::optional<ClockSetting> parse_clock_setting(const std::string& text);

// This clock's local time once `elapsed_real_ms` of real time have passed
// since it started, the machine's local time then being `machine_start_ms`:
// from the setting's start point (or the machine's) at the setting's speed.
int64_t clock_local_ms(const ClockSetting& setting, int64_t machine_start_ms,
                       int64_t elapsed_real_ms);

// The date, time and weekday of a local time in milliseconds since 1970.
DateTime datetime_from_local_ms(int64_t local_ms);
// The BIOS tick count of a local time.
uint32_t ticks_from_local_ms(int64_t local_ms);

// A wait of `ms` of this clock's time in real milliseconds: divided by the
// speed, at least 1 when ms > 0, 0 otherwise.
int real_wait_ms(int ms, double speed);

}  // namespace marlin
