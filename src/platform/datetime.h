// Dates and times in their three forms: the 3-byte packed records of the data
// files, the MM/DD/YY and HH:MM:SS texts, and plain numbers; and the small
// arithmetic the logon, the task timer, the menu hours and the new-files
// listing need. All on the injected clock.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace marlin {

struct PackedDate {
  uint8_t month = 0, day = 0, year = 0;  // year of the century
};
struct PackedTime {
  uint8_t hour = 0, minute = 0, second = 0;
};

extern const char* const DAY_NAMES[8];  // "SUNDAY" .. "SATURDAY", "ALL"

char* date_text(const PackedDate& d, char* buffer);
char* time_text(const PackedTime& t, char* buffer);
PackedDate date_from_text(PackedDate* out, char* text);
PackedTime time_from_text(PackedTime* out, char* text);
char* today_text(Clock& clock, char* buffer);
char* now_text(Clock& clock, char* buffer);
PackedDate today_packed(Clock& clock);
PackedTime now_packed(Clock& clock);
int current_hour(Clock& clock);
int current_weekday(Clock& clock);
int weekday_index(char* text);
int days_until(int from_day, int to_day);
int minutes_between(const char* earlier, const char* later);
// HH:MM of the minutes between two time texts, in `buffer` (at least 9 bytes).
char* elapsed_text(const char* earlier, const char* later, char* buffer);
const char* minutes_text(int minutes);
int date_compare(char* a, char* b);

}  // namespace marlin
