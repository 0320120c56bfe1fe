#include "session/tasks.h"

#include <cstdio>

#include "platform/datetime.h"
#include "platform/dos_text.h"
#include "platform/record.h"
#include "session/bbs.h"
#include "platform/leading_int.h"

namespace marlin {

namespace {

constexpr int MINUTES_PER_DAY = 1440;
constexpr int MINUTES_PER_WEEK = 7 * MINUTES_PER_DAY;
constexpr int NUMBER_CAP = 100000;  // a number stops growing here

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Leading decimal digits of s from *pos on; the position moves past them.
int leading_number(const std::string& s, size_t* pos) {
  LeadingInt n = leading_int(std::string_view(s).substr(*pos), {.blanks = "", .signs = "", .cap = NUMBER_CAP});
  *pos += n.end;
  return static_cast<int>(n.value);
}

// The next word of the line from *pos on (blanks before it skipped).
std::string next_word(const std::string& line, size_t* pos) {
  while (*pos < line.size() && is_blank(line[*pos])) ++*pos;
  size_t start = *pos;
  while (*pos < line.size() && !is_blank(line[*pos])) ++*pos;
  return line.substr(start, *pos - start);
}

struct TaskLine {
  int hour = 0, minute = 0;
  std::string time, day, code;
};

// Two words and the rest of the line; false when the line does not start
// with two words.
bool split_line(const std::string& line, TaskLine* out) {
  size_t pos = 0;
  std::string time = next_word(line, &pos);
  std::string day = next_word(line, &pos);
  if (time.empty() || day.empty()) return false;
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  std::string code = line.substr(pos);
  while (!code.empty() && (code.back() == '\r' || code.back() == '\n')) code.pop_back();
  if (code.size() > TASK_CODE_MAX) code.resize(TASK_CODE_MAX);
  size_t p = 0;
  out->hour = leading_number(time, &p);
  out->minute = 0;
  if (p < time.size() && time[p] == ':') {
    ++p;
    out->minute = leading_number(time, &p);
  }
  out->time = time.substr(0, 5);
  out->day = day;
  out->code = code;
  return true;
}

// Minutes from now until a task at hour:minute of `day`. A task of today's
// weekday whose time has passed lies a week ahead, not a day.
int minutes_until(int day, int hour, int minute, const DateTime& now) {
  int now_min = now.hour * 60 + now.minute;
  int task_min = hour * 60 + minute;
  if (day == TASK_DAY_ALL || day == now.weekday) {
    int d = task_min - now_min;
    if (d < 0) d += day == TASK_DAY_ALL ? MINUTES_PER_DAY : MINUTES_PER_WEEK;
    return d;
  }
  return days_until(now.weekday, day) * MINUTES_PER_DAY - now_min + task_min;
}

// The countdown counts true minutes of the tick count (1092.39 ticks each),
// so that a task far ahead falls due at its time and not minutes early, when
// a run started again at once would choose the same task a second time.
uint64_t ticks_of_minutes(int minutes) {
  return (static_cast<uint64_t>(minutes) * TICKS_PER_DAY + MINUTES_PER_DAY - 1) / MINUTES_PER_DAY;
}
int minutes_of_ticks(uint64_t ticks) { return static_cast<int>(ticks * MINUTES_PER_DAY / TICKS_PER_DAY); }

// Takes in the ticks passed since the countdown's last look.
void look(Clock& clock, TaskSchedule& s) {
  uint32_t now = clock.ticks();
  uint32_t elapsed = now >= s.last_look ? now - s.last_look : now + TICKS_PER_DAY - s.last_look;
  s.last_look = now;
  s.ticks_left -= elapsed < s.ticks_left ? elapsed : s.ticks_left;
}

}  // namespace

TaskSchedule& task_schedule(Bbs& bbs) { return bbs.tasks; }

int task_list_parse(TaskSchedule& schedule, const std::string& text, const DateTime& now) {
  schedule.chosen = false;
  int best = TASK_NO_TASK_MINUTES;
  std::string_view body = dos_text_body(text);
  size_t pos = 0;
  std::string line;
  while (dos_text_line(body, pos, line)) {
    TaskLine t;
    if (!split_line(line, &t)) break;
    int day = weekday_index(t.day);
    if (day < 0) {
      schedule.chosen = false;
      return TASK_LIST_BAD;
    }
    int minutes = minutes_until(day, t.hour, t.minute, now);
    // Ties go to the later line; a task of this very minute is not taken.
    if (minutes != 0 && minutes <= best) {
      best = minutes;
      schedule.chosen = true;
      schedule.hour = t.hour;
      schedule.minute = t.minute;
      schedule.day = day;
      schedule.time = t.time;
      schedule.code = t.code;
    }
  }
  return TASK_LIST_READ;
}

int task_list_read(Bbs& bbs, const DateTime& now) {
  std::string path = home_path(bbs, "TASK.LST");
  if (!file_exists(path)) return TASK_LIST_MISSING;
  TaskSchedule& schedule = task_schedule(bbs);
  std::string text;
  {
    File f(path, "rb");
    if (!f) {
      schedule.chosen = false;
      return TASK_LIST_BAD;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, n);
    if (std::ferror(f.get())) {
      schedule.chosen = false;
      return TASK_LIST_BAD;
    }
  }
  return task_list_parse(schedule, text, now);
}

int task_list_read(Bbs& bbs) { return task_list_read(bbs, bbs.clock.now()); }

int task_minutes_until(const TaskSchedule& schedule, const DateTime& now) {
  if (!schedule.chosen) return 0;
  return minutes_until(schedule.day, schedule.hour, schedule.minute, now);
}

int task_minutes_until(Bbs& bbs) { return task_minutes_until(task_schedule(bbs), bbs.clock.now()); }

void task_timer_start(Bbs& bbs, int minutes) {
  TaskSchedule& s = task_schedule(bbs);
  s.timer_running = minutes > 0;
  s.ticks_left = minutes > 0 ? ticks_of_minutes(minutes) : 0;
  s.last_look = bbs.clock.ticks();
}

int task_minutes_left(Bbs& bbs) {
  TaskSchedule& s = task_schedule(bbs);
  if (!s.timer_running) return TASK_NO_TASK_MINUTES;
  look(bbs.clock, s);
  return minutes_of_ticks(s.ticks_left);
}

bool task_due(Bbs& bbs) {
  TaskSchedule& s = task_schedule(bbs);
  if (!s.timer_running) return false;
  look(bbs.clock, s);
  return s.ticks_left == 0;
}

uint64_t task_ticks_to_change(Bbs& bbs) {
  TaskSchedule& s = task_schedule(bbs);
  if (!s.timer_running) return UINT64_MAX;
  look(bbs.clock, s);
  // The fewest ticks that still count as the minutes now left.
  uint64_t floor = ticks_of_minutes(minutes_of_ticks(s.ticks_left));
  uint64_t to_next_minute = s.ticks_left - floor + 1;
  return to_next_minute < s.ticks_left ? to_next_minute : s.ticks_left;
}

int task_exit_code(const TaskSchedule& schedule) {
  if (!schedule.chosen) return 0;
  size_t pos = 0;
  return leading_number(schedule.code, &pos);
}

}  // namespace marlin
