// Dates and times in their three forms: the 3-byte packed records of the data
// files, the MM/DD/YY and HH:MM:SS texts, and plain numbers; and the small
// arithmetic the logon, the task timer, the menu hours and the new-files
// listing need. All on the injected clock. Every text is a value (at most
// eight characters; numbers out of range are cut, never written past), and
// no function changes the text it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace marlin {

struct PackedDate {
  uint8_t month = 0, day = 0, year = 0;  // year of the century
  bool operator==(const PackedDate&) const = default;
};
struct PackedTime {
  uint8_t hour = 0, minute = 0, second = 0;
  bool operator==(const PackedTime&) const = default;
};

extern const char* const DAY_NAMES[8];  // "SUNDAY" .. "SATURDAY", "ALL"

// "MM/DD/YY" and "HH:MM:SS"; bytes above 127 read as negative numbers.
std::string date_text(const PackedDate& d);
std::string time_text(const PackedTime& t);
// The three numbers of an NN?NN?NN text at positions 0, 3 and 6 (blanks and a
// sign allowed before each); a part that is missing or has no digits is 0.
PackedDate date_from_text(std::string_view text);
PackedTime time_from_text(std::string_view text);
std::string today_text(Clock& clock);
std::string now_text(Clock& clock);
PackedDate today_packed(Clock& clock);
PackedTime now_packed(Clock& clock);
int current_hour(Clock& clock);
int current_weekday(Clock& clock);
// The day (0 Sunday .. 6 Saturday, 7 ALL) whose name contains the text, in
// any case; -1 for none.
int weekday_index(std::string_view text);
int days_until(int from_day, int to_day);
// Minutes from one HH:MM time text to a later one, across midnight.
int minutes_between(std::string_view earlier, std::string_view later);
// HH:MM of a count of minutes.
std::string minutes_text(int minutes);
// HH:MM of the minutes between two time texts.
std::string elapsed_text(std::string_view earlier, std::string_view later);
// Two MM/DD/YY texts in the order of their years of the century, then months
// and days: negative when `a` is the earlier, 0 for the same day, positive
// when it is the later (the sign of strcmp).
int date_order(std::string_view a, std::string_view b);

}  // namespace marlin
