#include "platform/datetime.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/leading_int.h"

namespace marlin {

const char* const DAY_NAMES[8] = {"SUNDAY",   "MONDAY", "TUESDAY",  "WEDNESDAY",
                                  "THURSDAY", "FRIDAY", "SATURDAY", "ALL"};

namespace {

// Every text of this file fits the callers' 9-byte buffers; numbers out of
// their range are cut rather than written past the buffer.
constexpr size_t TEXT_SIZE = 9;

// A decimal number as the C library reads one: blanks, a sign, digits up to
// the first other character; nothing gives 0.
int parse_part(const char* s) { return leading_int_value(s, {.blanks = " \t", .cap = 100000}); }

// The three numbers of an NN?NN?NN text, at positions 0, 3 and 6. The
// separators at 2 and 5 are overwritten with NUL (callers expect their text
// to be changed). A text shorter than the layout gives 0 for missing parts
// and is never read past its end.
void split_three(char* text, int parts[3]) {
  size_t len = std::strlen(text);
  if (len > 2) text[2] = '\0';
  if (len > 5) text[5] = '\0';
  for (int i = 0; i < 3; ++i) {
    size_t at = static_cast<size_t>(i) * 3;
    parts[i] = at < len ? parse_part(text + at) : 0;
  }
}

// Hour and minute of a time text, which stays as it is.
void hour_minute(const char* text, int* hour, int* minute) {
  char copy[TEXT_SIZE] = {};
  std::strncpy(copy, text, TEXT_SIZE - 1);
  int parts[3];
  split_three(copy, parts);
  *hour = parts[0];
  *minute = parts[1];
}

// Copies at most the 8 characters of a date or time text into `buffer`.
char* put_text(char* buffer, const char* text) {
  size_t n = std::strlen(text);
  if (n > TEXT_SIZE - 1) n = TEXT_SIZE - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return buffer;
}

char* three_numbers(char* buffer, const char* format, int a, int b, int c) {
  char text[40];
  std::snprintf(text, sizeof text, format, a, b, c);
  return put_text(buffer, text);
}

}  // namespace

char* date_text(const PackedDate& d, char* buffer) {
  return three_numbers(buffer, "%02d/%02d/%02d", static_cast<int8_t>(d.month),
                       static_cast<int8_t>(d.day), static_cast<int8_t>(d.year));
}

char* time_text(const PackedTime& t, char* buffer) {
  return three_numbers(buffer, "%02d:%02d:%02d", static_cast<int8_t>(t.hour),
                       static_cast<int8_t>(t.minute), static_cast<int8_t>(t.second));
}

PackedDate date_from_text(PackedDate* out, char* text) {
  int p[3];
  split_three(text, p);
  PackedDate d;
  d.month = static_cast<uint8_t>(p[0]);
  d.day = static_cast<uint8_t>(p[1]);
  d.year = static_cast<uint8_t>(p[2]);
  if (out) *out = d;
  return d;
}

PackedTime time_from_text(PackedTime* out, char* text) {
  int p[3];
  split_three(text, p);
  PackedTime t;
  t.hour = static_cast<uint8_t>(p[0]);
  t.minute = static_cast<uint8_t>(p[1]);
  t.second = static_cast<uint8_t>(p[2]);
  if (out) *out = t;
  return t;
}

PackedDate today_packed(Clock& clock) {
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

char* today_text(Clock& clock, char* buffer) { return date_text(today_packed(clock), buffer); }
char* now_text(Clock& clock, char* buffer) { return time_text(now_packed(clock), buffer); }

int current_hour(Clock& clock) { return clock.now().hour; }
int current_weekday(Clock& clock) { return clock.now().weekday; }

int weekday_index(char* text) {
  for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  for (int i = 0; i < 8; ++i)
    if (std::strstr(DAY_NAMES[i], text)) return i;
  return -1;
}

int days_until(int from_day, int to_day) {
  if (to_day == 7) return 0;
  return ((to_day - from_day) % 7 + 7) % 7;
}

int minutes_between(const char* earlier, const char* later) {
  int ah, am, bh, bm;
  hour_minute(earlier, &ah, &am);
  hour_minute(later, &bh, &bm);
  int m = bm - am;
  int h = bh - ah;
  if (m < 0) {
    m += 60;
    h -= 1;
  }
  if (h < 0) h += 24;
  return h * 60 + m;
}

const char* minutes_text(int minutes) {
  // One buffer per thread, reused by the next call as callers expect.
  thread_local char buffer[16];
  int hours = minutes / 60;
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", hours, minutes - hours * 60);
  return buffer;
}

char* elapsed_text(const char* earlier, const char* later, char* buffer) {
  return put_text(buffer, minutes_text(minutes_between(earlier, later)));
}

int date_compare(char* a, char* b) {
  PackedDate da = date_from_text(nullptr, a);
  PackedDate db = date_from_text(nullptr, b);
  long va = da.year * 10000L + da.month * 100L + da.day;
  long vb = db.year * 10000L + db.month * 100L + db.day;
  if (va == vb) return 0;
  return va < vb ? 1 : -1;
}

}  // namespace marlin
