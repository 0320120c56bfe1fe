// TASK.LST as the sysop (or a damaged disk) may leave it: any bytes, parsed
// at any time of the week. A chosen task always lies ahead within the
// window of the countdown, and its texts stay within their bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/tasks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  marlin::DateTime now;
  now.weekday = data[0] % 7;
  now.hour = data[1] % 24;
  now.minute = data[2] % 60;
  std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

  marlin::TaskSchedule s;
  int r = marlin::task_list_parse(s, text, now);
  if (r != marlin::TASK_LIST_READ && r != marlin::TASK_LIST_BAD) __builtin_trap();
  if (r == marlin::TASK_LIST_BAD && s.chosen) __builtin_trap();
  int minutes = marlin::task_minutes_until(s, now);
  if (s.chosen && (minutes <= 0 || minutes > marlin::TASK_NO_TASK_MINUTES)) __builtin_trap();
  if (!s.chosen && minutes != 0) __builtin_trap();
  if (s.code.size() > marlin::TASK_CODE_MAX || s.time.size() > 5) __builtin_trap();
  if (s.chosen && (s.day < 0 || s.day > marlin::TASK_DAY_ALL)) __builtin_trap();
  if (marlin::task_exit_code(s) < 0) __builtin_trap();
  return 0;
}
