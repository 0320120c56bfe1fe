#include "platform/datetime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/fake_clock.h"

namespace marlin {
namespace {

TEST(DateTime, PackedToText) {
  char buf[9];
  EXPECT_STREQ(date_text(PackedDate{1, 2, 5}, buf), "01/02/05");
  EXPECT_STREQ(time_text(PackedTime{23, 59, 7}, buf), "23:59:07");
  // Bytes out of range read as signed numbers and never run past the buffer.
  char guard[16];
  std::memset(guard, 'G', sizeof guard);
  date_text(PackedDate{200, 255, 99}, guard);
  EXPECT_STREQ(guard, "-56/-1/9");
  EXPECT_EQ(guard[9], 'G');
}

TEST(DateTime, TextToPacked) {
  char date[] = "12/31/89";
  PackedDate d;
  PackedDate r = date_from_text(&d, date);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 31);
  EXPECT_EQ(d.year, 89);
  EXPECT_EQ(r.year, 89);
  EXPECT_EQ(date[2], '\0');  // the separators are overwritten
  EXPECT_EQ(date[5], '\0');

  char time[] = "07:3x:";  // a part stops at its first non-digit; an empty part is 0
  PackedTime t;
  time_from_text(&t, time);
  EXPECT_EQ(t.hour, 7);
  EXPECT_EQ(t.minute, 3);
  EXPECT_EQ(t.second, 0);

  char shorter[] = "5";  // shorter than the layout: nothing read or written past its end
  date_from_text(&d, shorter);
  EXPECT_EQ(d.month, 5);
  EXPECT_EQ(d.day, 0);
  EXPECT_EQ(d.year, 0);
}

TEST(DateTime, ClockTexts) {
  FakeClock clock;
  char buf[9];
  clock.set(2005, 7, 4, 9, 8, 7);
  EXPECT_STREQ(today_text(clock, buf), "07/04/05");
  EXPECT_STREQ(now_text(clock, buf), "09:08:07");
  EXPECT_EQ(current_hour(clock), 9);
  EXPECT_EQ(current_weekday(clock), 1);  // a Monday
  clock.set(1999, 12, 31, 23, 59, 59);
  EXPECT_STREQ(today_text(clock, buf), "12/31/99");
  clock.set(2000, 1, 1, 0, 0, 0);
  EXPECT_STREQ(today_text(clock, buf), "01/01/00");
  EXPECT_EQ(current_weekday(clock), 6);
}

TEST(DateTime, Arithmetic) {
  struct Between {
    const char *a, *b;
    int minutes;
    const char* elapsed;
  } between[] = {
      {"23:50:00", "00:10:00", 20, "00:20"}, {"10:00:59", "10:01:00", 1, "00:01"},
      {"12:34:56", "12:34:56", 0, "00:00"},  {"10:30:00", "10:29:00", 1439, "23:59"},
      {"08:15:00", "10:05:00", 110, "01:50"},
  };
  for (const Between& k : between) {
    char buf[9];
    EXPECT_EQ(minutes_between(k.a, k.b), k.minutes) << k.a << " " << k.b;
    EXPECT_STREQ(elapsed_text(k.a, k.b, buf), k.elapsed);
  }
  EXPECT_STREQ(minutes_text(125), "02:05");

  struct Weekday {
    const char* text;
    int index;
  } days[] = {{"MON", 1}, {"sat", 6}, {"ALL", 7}, {"", 0}, {"S", 0}, {"XYZ", -1}, {"day", 0},
              {"wednesday", 3}};
  for (const Weekday& k : days) {
    char text[16];
    std::strcpy(text, k.text);
    EXPECT_EQ(weekday_index(text), k.index) << k.text;
  }
  char lower[] = "fri";
  weekday_index(lower);
  EXPECT_STREQ(lower, "FRI");  // converted in place

  EXPECT_EQ(days_until(5, 1), 3);
  EXPECT_EQ(days_until(1, 5), 4);
  EXPECT_EQ(days_until(3, 3), 0);
  EXPECT_EQ(days_until(2, 7), 0);

  struct Compare {
    const char *a, *b;
    int result;
  } dates[] = {{"12/31/99", "01/01/00", -1}, {"01/01/00", "12/31/99", 1},
               {"05/05/05", "05/05/05", 0},  {"01/02/05", "02/01/05", 1}};
  for (const Compare& k : dates) {
    char a[9], b[9];
    std::strcpy(a, k.a);
    std::strcpy(b, k.b);
    EXPECT_EQ(date_compare(a, b), k.result) << k.a << " " << k.b;
  }
}

}  // namespace
}  // namespace marlin
