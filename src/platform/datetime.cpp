/*
 * Moves dates and times between packed records, texts and minute counts. Parsing goes through
 * split_three and formatting of packed values through three_numbers, so dates and times share the
 * same rules for short, odd or oversized input. The comparisons take texts and parse them again on
 * each call.
 */
#include "platform/datetime.h"

#include <cstdio>

#include "platform/leading_int.h"
#include "platform/text_utils.h"

namespace marlin {

// The position is the day number that weekday_index returns and days_until takes, so the order
// must stay.
const char* const DAY_NAMES[8] = {"SUNDAY",   "MONDAY", "TUESDAY",  "WEDNESDAY",
                                  "THURSDAY", "FRIDAY", "SATURDAY", "ALL"};

namespace {

// The longest date or time text; longer formatted numbers are cut.
constexpr size_t TEXT_MAX = 8;

// A decimal number as the C library reads one: blanks, a sign, digits up to
// the first other character; nothing gives 0.
int parse_part(std::string_view s) { return leading_int_value(s, {.blanks = " \t", .cap = 100000}); }

// The three numbers of an NN?NN?NN text: each part is the two characters at
// 0, 3 and 6 (the last one runs to the end); a missing part is 0.
void split_three(std::string_view text, int parts[3]) {
  for (int i = 0; i < 3; ++i) {
    // Parts start at 0, 3 and 6; the separators at 2 and 5 are skipped unread, so any character
    // may stand there.
    const size_t at = static_cast<size_t>(i) * 3;
    if (at >= text.size()) {
      parts[i] = 0;
      continue;
    }
    parts[i] = parse_part(i < 2 ? text.substr(at, 2) : text.substr(at));
  }
}

std::string three_numbers(const char* format, int a, int b, int c) {
  // Room for three full-length ints with their separators; the cut to eight characters comes
  // afterwards, turning "-56/-1/99" into "-56/-1/9".
  char text[40];
  std::snprintf(text, sizeof text, format, a, b, c);
  return std::string(text).substr(0, TEXT_MAX);
}

}  // namespace

std::string date_text(const PackedDate& d) {
  return three_numbers("%02d/%02d/%02d", static_cast<int8_t>(d.month), static_cast<int8_t>(d.day),
                       static_cast<int8_t>(d.year));
}

std::string time_text(const PackedTime& t) {
  return three_numbers("%02d:%02d:%02d", static_cast<int8_t>(t.hour), static_cast<int8_t>(t.minute),
                       static_cast<int8_t>(t.second));
}

PackedDate date_from_text(std::string_view text) {
  int p[3];
  split_three(text, p);
  return PackedDate{static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]), static_cast<uint8_t>(p[2])};
}

PackedTime time_from_text(std::string_view text) {
  int p[3];
  split_three(text, p);
  return PackedTime{static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]), static_cast<uint8_t>(p[2])};
}

PackedDate today_packed(Clock& clock) {
  // The clock is read once, so month, day and year belong to the same instant even around
  // midnight.
  DateTime now = clock.now();
  PackedDate d;
  d.month = static_cast<uint8_t>(now.month);
  d.day = static_cast<uint8_t>(now.day);
  // Two-digit year: 2005 is 05, 1999 is 99.
  d.year = static_cast<uint8_t>(now.year >= 2000 ? (now.year - 2000) % 100 : now.year - 1900);
  return d;
}

PackedTime now_packed(Clock& clock) {
  DateTime now = clock.now();
  PackedTime t;
  t.hour = static_cast<uint8_t>(now.hour);
  t.minute = static_cast<uint8_t>(now.minute);
  t.second = static_cast<uint8_t>(now.second);
  return t;
}

std::string today_text(Clock& clock) { return date_text(today_packed(clock)); }
std::string now_text(Clock& clock) { return time_text(now_packed(clock)); }

int current_hour(Clock& clock) { return clock.now().hour; }
int current_weekday(Clock& clock) { return clock.now().weekday; }

int weekday_index(std::string_view text) {
  const std::string name = upper(text);
  // The first match from Sunday on wins, so "S" and "day" give 0, and so does an empty text, which
  // is found in any name.
  for (int i = 0; i < 8; ++i)
    if (std::string_view(DAY_NAMES[i]).find(name) != std::string_view::npos) return i;
  return -1;
}

int days_until(int from_day, int to_day) {
  // 7 stands for ALL, which today already satisfies.
  if (to_day == 7) return 0;
  // The remainder of a negative number is negative in C++, hence the added 7: from 5 to 1 is -4,
  // then 3.
  return ((to_day - from_day) % 7 + 7) % 7;
}

// Seconds are ignored, so 10:00:59 to 10:01:00 counts as one minute.
int minutes_between(std::string_view earlier, std::string_view later) {
  int a[3], b[3];
  split_three(earlier.substr(0, TEXT_MAX), a);
  split_three(later.substr(0, TEXT_MAX), b);
  int m = b[1] - a[1];
  int h = b[0] - a[0];
  if (m < 0) {
    m += 60;
    h -= 1;
  }
  // Must follow the borrow, which can itself push the hours below zero: 10:30 to 10:29 gives 59
  // minutes and -1 hours, then 23, in all 1439.
  if (h < 0) h += 24;
  return h * 60 + m;
}

std::string minutes_text(int minutes) {
  char buffer[16];
  // Hours are not wrapped at 24, so 1500 minutes show as "25:00".
  int hours = minutes / 60;
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", hours, minutes - hours * 60);
  return buffer;
}

std::string elapsed_text(std::string_view earlier, std::string_view later) {
  return minutes_text(minutes_between(earlier, later)).substr(0, TEXT_MAX);
}

int date_order(std::string_view a, std::string_view b) {
  PackedDate da = date_from_text(a);
  PackedDate db = date_from_text(b);
  // Year, month and day become one number that sorts by year first: 12/31/99 is 991231 and
  // 01/01/00 is 101, so the latter counts as earlier.
  long va = da.year * 10000L + da.month * 100L + da.day;
  long vb = db.year * 10000L + db.month * 100L + db.day;
  return va < vb ? -1 : va > vb ? 1 : 0;
}

}  // namespace marlin
