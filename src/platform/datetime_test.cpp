#include "platform/datetime.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_clock.h"

namespace marlin {
namespace {

TEST(DateTime, PackedToText) {
  EXPECT_EQ(date_text(PackedDate{1, 2, 5}), "01/02/05");
  EXPECT_EQ(time_text(PackedTime{23, 59, 7}), "23:59:07");
  // Bytes out of range read as signed numbers, cut to the eight characters.
  EXPECT_EQ(date_text(PackedDate{200, 255, 99}), "-56/-1/9");
}

TEST(DateTime, TextToPacked) {
  const std::string date = "12/31/89";
  EXPECT_EQ(date_from_text(date), (PackedDate{12, 31, 89}));
  EXPECT_EQ(date, "12/31/89");  // the text given is left as it was
  // A part stops at its first non-digit; an empty part is 0.
  EXPECT_EQ(time_from_text("07:3x:"), (PackedTime{7, 3, 0}));
  // Shorter than the layout: nothing is read past its end.
  EXPECT_EQ(date_from_text("5"), (PackedDate{5, 0, 0}));
  EXPECT_EQ(date_from_text(std::string_view("12/31/89", 4)), (PackedDate{12, 3, 0}));
  EXPECT_EQ(date_from_text(""), (PackedDate{}));
}

TEST(DateTime, ClockTexts) {
  FakeClock clock;
  clock.set(2005, 7, 4, 9, 8, 7);
  EXPECT_EQ(today_text(clock), "07/04/05");
  EXPECT_EQ(now_text(clock), "09:08:07");
  EXPECT_EQ(current_hour(clock), 9);
  EXPECT_EQ(current_weekday(clock), 1);  // a Monday
  clock.set(1999, 12, 31, 23, 59, 59);
  EXPECT_EQ(today_text(clock), "12/31/99");
  clock.set(2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(today_text(clock), "01/01/00");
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
    EXPECT_EQ(minutes_between(k.a, k.b), k.minutes) << k.a << " " << k.b;
    EXPECT_EQ(elapsed_text(k.a, k.b), k.elapsed);
  }
  EXPECT_EQ(minutes_text(125), "02:05");

  struct Weekday {
    const char* text;
    int index;
  } days[] = {{"MON", 1}, {"sat", 6}, {"ALL", 7}, {"", 0}, {"S", 0}, {"XYZ", -1}, {"day", 0},
              {"wednesday", 3}, {"fri", 5}};
  for (const Weekday& k : days) EXPECT_EQ(weekday_index(k.text), k.index) << k.text;

  EXPECT_EQ(days_until(5, 1), 3);
  EXPECT_EQ(days_until(1, 5), 4);
  EXPECT_EQ(days_until(3, 3), 0);
  EXPECT_EQ(days_until(2, 7), 0);

  // In the order of the years of the century: 00 comes before 99.
  struct Order {
    const char *a, *b;
    int sign;
  } dates[] = {{"12/31/99", "01/01/00", 1}, {"01/01/00", "12/31/99", -1},
               {"05/05/05", "05/05/05", 0}, {"01/02/05", "02/01/05", -1}};
  for (const Order& k : dates) {
    const int order = date_order(k.a, k.b);
    EXPECT_EQ((order > 0) - (order < 0), k.sign) << k.a << " " << k.b;
  }
}

}  // namespace
}  // namespace marlin
