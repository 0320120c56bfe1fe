// Scheduled tasks: TASK.LST names times at which the run is to end with a
// given exit code, so that the batch file around the host can do its
// maintenance. The task that falls due first is chosen at the start of the
// wait; a countdown on the tick count runs towards it for the rest of the run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace marlin {

struct Bbs;

constexpr int TASK_NO_TASK_MINUTES = 12000;  // what task_minutes_left answers without a task
constexpr int TASK_DAY_ALL = 7;              // the day of a task run every day
constexpr size_t TASK_CODE_MAX = 69;         // characters kept of the exit-code text

// What task_list_read answers.
constexpr int TASK_LIST_MISSING = -1;  // no TASK.LST
constexpr int TASK_LIST_BAD = 0;       // a line names no day, or the file cannot be read
constexpr int TASK_LIST_READ = 1;

struct TaskSchedule {
  // The chosen next task.
  bool chosen = false;
  int hour = 0, minute = 0;
  int day = 0;               // 0 = Sunday .. 6 = Saturday, TASK_DAY_ALL
  std::string time;          // "HH:MM" as written in the file
  std::string code;          // the exit-code text

  // The countdown. It counts in ticks over any number of days (a weekly
  // task lies up to a week ahead), taking in the ticks passed at every look;
  // the wait looks every tick.
  bool timer_running = false;
  uint64_t ticks_left = 0;
  uint32_t last_look = 0;
};

// The schedule of the run.
TaskSchedule& task_schedule(Bbs& bbs);

// Chooses the next task from the text of a task list, as of `now`. Same
// answers as task_list_read (never TASK_LIST_MISSING). Lines are a time
// (HH:MM or HH:MM:SS), a day and the rest of the line as the exit code;
// reading stops at the first line that does not start with two words.
int task_list_parse(TaskSchedule& schedule, const std::string& text, const DateTime& now);
// TASK.LST of the system directory.
int task_list_read(Bbs& bbs);
int task_list_read(Bbs& bbs, const DateTime& now);

// Minutes from `now` until the chosen task; 0 when none is chosen.
int task_minutes_until(const TaskSchedule& schedule, const DateTime& now);
int task_minutes_until(Bbs& bbs);

// Starts the countdown with that many minutes; 0 = no task pending.
void task_timer_start(Bbs& bbs, int minutes);
// Whole minutes left on the countdown, or TASK_NO_TASK_MINUTES when no task
// is pending.
int task_minutes_left(Bbs& bbs);
// True once a running countdown has reached its end.
bool task_due(Bbs& bbs);
// Ticks until task_minutes_left or task_due next answer differently (a
// waiter sleeps that long at most); UINT64_MAX when no task is pending.
uint64_t task_ticks_to_change(Bbs& bbs);

// The chosen task's exit code: the leading digits of its code text, 0 when
// there are none or no task was chosen.
int task_exit_code(const TaskSchedule& schedule);

}  // namespace marlin
