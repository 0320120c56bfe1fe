/*
 * These tests check how the next task is picked from a list, how its exit code is read and how the
 * countdown reaches it. The list cases work on a bare TaskSchedule and pass the current time in,
 * so they need neither file nor clock. The file and timer tests use a whole test system, where the
 * schedule lives in the Bbs and a fake clock supplies the time. The countdown moves only when it
 * is looked at, so those tests advance the clock and then ask.
 */
#include "session/tasks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "session/testing.h"

namespace marlin {
namespace {

// Sets just the fields a test of the task times needs; the date keeps its defaults, because the
// choice works on weekday, hour and minute.
DateTime at(int weekday, int hour, int minute, int second = 0) {
  DateTime t;
  t.weekday = weekday;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

constexpr int SUN = 0, MON = 1, TUE = 2;

// A test system whose task schedule is left empty behind it.
struct TaskSystem : TestSystem {
  TaskSystem() { task_schedule(bbs) = TaskSchedule{}; }
  ~TaskSystem() { task_schedule(bbs) = TaskSchedule{}; }
};

struct ChoiceCase {
  const char* name;
  const char* text;
  DateTime now;
  int minutes;       // 0 = no task chosen
  const char* code;  // of the chosen task
};

// The far cases follow from minutes_until. MON 08:00 seen from Tuesday 12:00 is 6 * 1440 - 720 +
// 480 = 8400. A time 240 minutes past gains 1440 for ALL, giving 1200, but 10080 for today's own
// weekday.
TEST(TaskList, ChoosesTheTaskDueFirst) {
  const ChoiceCase cases[] = {
      {"first of two", "02:00 ALL 10\r\n03:00 ALL 11\r\n", at(TUE, 1, 30), 30, "10"},
      {"order does not matter", "03:00 ALL 11\r\n02:00 ALL 10\r\n", at(TUE, 1, 30), 30, "10"},
      {"current minute is not taken", "01:30 ALL 5\r\n", at(TUE, 1, 30, 40), 0, ""},
      {"current minute skipped for the next", "01:30 ALL 5\r\n02:00 ALL 6\r\n", at(TUE, 1, 30), 30, "6"},
      {"another weekday", "08:00 MON 5\r\n", at(TUE, 12, 0), 8400, "5"},
      {"tie goes to the later line", "04:00 ALL 1\r\n04:00 SUN 2\r\n", at(SUN, 3, 0), 60, "2"},
      {"every day, passed today: tomorrow", "08:00 ALL 3\r\n", at(TUE, 12, 0), 1200, "3"},
      {"today, still ahead", "13:00 TUE 4\r\n", at(TUE, 12, 0), 60, "4"},
      {"today, passed: a week ahead", "08:00 tue 4\r\n", at(TUE, 12, 0), 7 * 1440 - 240, "4"},
      {"seconds are accepted and ignored", "02:00:30 ALL 9\r\n", at(TUE, 1, 30), 30, "9"},
      {"day as a part of a name", "08:00 S 1\r\n", at(SUN, 7, 0), 60, "1"},
      {"over midnight", "00:10 ALL 1\r\n", at(TUE, 23, 50), 20, "1"},
      {"code text is the rest of the line", "02:00   ALL   42 pack  base\r\n", at(TUE, 1, 0), 60,
       "42 pack  base"},
      {"reading stops at a line without two words", "02:00 ALL 1\r\n\r\n01:45 ALL 2\r\n",
       at(TUE, 1, 30), 30, "1"},
      {"one word is no line", "02:00 ALL 1\r\n01:45\r\n01:40 ALL 2\r\n", at(TUE, 1, 30), 30, "1"},
      {"Ctrl-Z ends the text", "02:00 ALL 1\r\n\x1A" "01:45 ALL 2\r\n", at(TUE, 1, 30), 30, "1"},
      {"LF line ends and no last line end", "02:00 ALL 1\n01:45 ALL 2", at(TUE, 1, 30), 15, "2"},
      {"empty file", "", at(TUE, 1, 30), 0, ""},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TaskSchedule s;
    // An empty list also answers TASK_LIST_READ; whether there is a task shows only in `chosen`.
    ASSERT_EQ(task_list_parse(s, c.text, c.now), TASK_LIST_READ);
    EXPECT_EQ(s.chosen, c.minutes != 0);
    // The minutes are worked out again from the stored day, hour and minute, so this checks the
    // fields the parser kept and not just its comparison.
    EXPECT_EQ(task_minutes_until(s, c.now), c.minutes);
    if (s.chosen) {
      EXPECT_EQ(s.code, c.code);
    }
  }
}

TEST(TaskList, KeepsTimeAsHoursAndMinutesAndCutsTheCode) {
  TaskSchedule s;
  std::string long_code(100, '7');
  ASSERT_EQ(task_list_parse(s, "23:59:58 FRI " + long_code + "\r\n", at(TUE, 0, 0)), TASK_LIST_READ);
  EXPECT_EQ(s.time, "23:59");
  EXPECT_EQ(s.day, 5);
  EXPECT_EQ(s.code, std::string(TASK_CODE_MAX, '7'));
}

// The first line has already been chosen when the second fails, so the parser has to withdraw that
// choice. Its other fields keep their values, and `chosen` alone tells that they no longer count.
TEST(TaskList, ALineNamingNoDaySpoilsTheList) {
  TaskSchedule s;
  EXPECT_EQ(task_list_parse(s, "02:00 ALL 10\r\n03:00 NEVER 11\r\n", at(TUE, 1, 30)), TASK_LIST_BAD);
  EXPECT_FALSE(s.chosen);
  EXPECT_EQ(task_minutes_until(s, at(TUE, 1, 30)), 0);
}

TEST(TaskList, ExitCodeIsTheLeadingDigits) {
  // A sign is not a digit, so "-3" has no leading number and gives 0.
  const std::pair<const char*, int> cases[] = {
      {"10", 10}, {"42 pack", 42}, {"7x", 7}, {"abc", 0}, {"", 0}, {"-3", 0}};
  for (const auto& [text, code] : cases) {
    TaskSchedule s;
    s.chosen = true;
    s.code = text;
    EXPECT_EQ(task_exit_code(s), code) << text;
  }
  EXPECT_EQ(task_exit_code(TaskSchedule{}), 0);
  TaskSchedule huge;
  huge.chosen = true;
  huge.code = std::string(60, '9');  // no overflow into a negative code
  EXPECT_GT(task_exit_code(huge), 0);
}

TEST(TaskList, ReadsTaskLstOfTheSystemDirectory) {
  TaskSystem ts;
  ts.clock.set(2026, 12, 22, 1, 30);  // a Tuesday
  EXPECT_EQ(task_list_read(ts.bbs), TASK_LIST_MISSING);

  ts.dir.write("TASK.LST", "02:00 ALL 10\r\n03:00 ALL 11\r\n");
  ASSERT_EQ(task_list_read(ts.bbs), TASK_LIST_READ);
  EXPECT_EQ(task_minutes_until(ts.bbs), 30);
  EXPECT_EQ(task_exit_code(task_schedule(ts.bbs)), 10);

  // The schedule still holds the task of the previous read, so 0 minutes below shows that a bad
  // list clears an earlier choice.
  ts.dir.write("TASK.LST", "02:00 XYZ 10\r\n");
  EXPECT_EQ(task_list_read(ts.bbs), TASK_LIST_BAD);
  EXPECT_EQ(task_minutes_until(ts.bbs), 0);

  // Something there that cannot be read as a file.
  std::filesystem::remove(ts.dir.file("TASK.LST"));
  // A directory passes the existence check, so the answer is TASK_LIST_BAD and not
  // TASK_LIST_MISSING.
  std::filesystem::create_directory(ts.dir.file("TASK.LST"));
  EXPECT_EQ(task_list_read(ts.bbs), TASK_LIST_BAD);
}

TEST(TaskTimer, CountsDownWholeMinutes) {
  TaskSystem ts;
  task_timer_start(ts.bbs, 0);
  EXPECT_EQ(task_minutes_left(ts.bbs), TASK_NO_TASK_MINUTES);
  EXPECT_FALSE(task_due(ts.bbs));

  task_timer_start(ts.bbs, 45);
  EXPECT_EQ(task_minutes_left(ts.bbs), 45);
  // Minutes are rounded up into ticks and down again on the way back, so a fresh countdown shows
  // its full 45 and a single tick takes it to 44.
  ts.clock.advance_ticks(1);
  EXPECT_EQ(task_minutes_left(ts.bbs), 44);
  ts.clock.advance_ms(44 * 60000 + 58000);
  EXPECT_EQ(task_minutes_left(ts.bbs), 0);
  EXPECT_FALSE(task_due(ts.bbs));  // due when the time has come, not a minute before
  // With the single tick above, this makes 45 minutes and one tick, which covers the rounding up
  // at the start.
  ts.clock.advance_ms(2000);
  EXPECT_TRUE(task_due(ts.bbs));
  EXPECT_EQ(task_minutes_left(ts.bbs), 0);
}

TEST(TaskTimer, RunsOverMidnightAndOverDays) {
  TaskSystem ts;
  ts.clock.set(2026, 12, 22, 23, 50);
  task_timer_start(ts.bbs, 20);
  // The tick count starts again at midnight, so it is now below the last look and a day of ticks
  // is added to get the time passed.
  ts.clock.advance_ms(18 * 60000 + 30000);
  EXPECT_EQ(task_minutes_left(ts.bbs), 1);
  ts.clock.advance_ms(91000);
  EXPECT_TRUE(task_due(ts.bbs));

  // A weekly task: the countdown holds more than a day of ticks.
  task_timer_start(ts.bbs, 8400);
  // A look can make up for one midnight at most, so the clock moves in steps shorter than a day.
  // 139 of the 140 hours pass here.
  for (int hour = 1; hour < 140; ++hour) {
    ts.clock.advance_ms(3600000);
    ASSERT_FALSE(task_due(ts.bbs)) << hour;
  }
  EXPECT_GT(task_minutes_left(ts.bbs), 0);
  ts.clock.advance_ms(59 * 60000);
  EXPECT_FALSE(task_due(ts.bbs));
  // Counting 1092 ticks a minute instead of 1092.39 would lose about 3276 ticks over 8400 minutes,
  // and the task would fall due some three minutes early.
  ts.clock.advance_ms(61000);  // due at its minute, not minutes early
  EXPECT_TRUE(task_due(ts.bbs));
}

}  // namespace
}  // namespace marlin
