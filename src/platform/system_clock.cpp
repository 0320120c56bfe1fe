/*
 * Implements a Clock on the machine's time, which a setting text can move to another start point
 * and run at another speed. Readings begin with local_ms, which yields local milliseconds since
 * 1970; the free functions turn that into a date or a tick count. Waits go the other way: they
 * arrive in clock time and are divided by the speed before poll or nanosleep gets them. The
 * setting is parsed once, when the clock is made.
 */
#include "platform/system_clock.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/fake_clock.h"
#include "platform/leading_int.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

constexpr double MAX_SPEED = 100000.0;


// Reads exactly `width` digits at s[pos].
bool digits(const std::string& s, size_t pos, int width, int* out) {
  if (pos + static_cast<size_t>(width) > s.size()) return false;
  LeadingInt n = leading_int(std::string_view(s).substr(pos, static_cast<size_t>(width)), {.blanks = "", .signs = ""});
  // The number must fill the whole slice, so "1:" in a two-digit place is refused.
  if (n.end != static_cast<size_t>(width)) return false;
  *out = static_cast<int>(n.value);
  return true;
}

// `month` must be 1..12, since it indexes the table. Centuries are leap years only when divisible
// by 400: February has 29 days in 2000 but 28 in 2100.
int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// "YYYY-MM-DDTHH:MM[:SS]" (a blank may stand for the T).
bool parse_start(const std::string& s, int64_t* local_ms) {
  int y, mo, d, h, mi, sec = 0;
  // These are the lengths without and with seconds; checking them first keeps the fixed positions
  // below inside the text.
  if (s.size() != 16 && s.size() != 19) return false;
  if (!digits(s, 0, 4, &y) || s[4] != '-' || !digits(s, 5, 2, &mo) || s[7] != '-' ||
      !digits(s, 8, 2, &d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      !digits(s, 11, 2, &h) || s[13] != ':' || !digits(s, 14, 2, &mi))
    return false;
  if (s.size() == 19 && (s[16] != ':' || !digits(s, 17, 2, &sec))) return false;
  // The month is checked before days_in_month uses it. The result is written only once everything
  // has passed: "1970-01-02T01:00" gives 86400000 + 3600000 = 90000000.
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 ||
      sec > 59)
    return false;
  *local_ms = days_from_civil(y, mo, d) * MS_PER_DAY + ((h * 60LL + mi) * 60 + sec) * 1000;
  return true;
}

// "xN" or "xN.N", 0 < N <= MAX_SPEED.
bool parse_speed(const std::string& s, double* speed) {
  if (s.size() < 2 || (s[0] != 'x' && s[0] != 'X')) return false;
  bool dot = false, any = false;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '.' && !dot) {
      dot = true;
    } else if (s[i] >= '0' && s[i] <= '9') {
      any = true;
    } else {
      return false;
    }
  }
  // Catches "x" followed by a lone dot, which the loop lets through.
  if (!any) return false;
  double v = std::strtod(s.c_str() + 1, nullptr);
  // Fractions below 1 are accepted and slow the clock: "x0.5" runs at half speed, while "x0" is
  // refused.
  if (!(v > 0.0) || v > MAX_SPEED) return false;
  *speed = v;
  return true;
}

}  // namespace

std::optional<ClockSetting> parse_clock_setting(const std::string& text) {
  std::string all(strip(text, " \t"));
  if (all.empty()) return std::nullopt;
  ClockSetting setting;
  bool have_speed = false;
  size_t pos = 0;
  // The bound is inclusive so that a trailing comma yields one more, empty part, which parse_start
  // refuses: "x60," is malformed as a whole.
  while (pos <= all.size()) {
    size_t comma = all.find(',', pos);
    if (comma == std::string::npos) comma = all.size();
    std::string part(strip(std::string_view(all).substr(pos, comma - pos), " \t"));
    if (!part.empty() && (part[0] == 'x' || part[0] == 'X')) {
      // Each kind of part may appear once, in either order; "x2,x3" is refused.
      if (have_speed || !parse_speed(part, &setting.speed)) return std::nullopt;
      have_speed = true;
    } else {
      if (setting.has_start || !parse_start(part, &setting.start_local_ms)) return std::nullopt;
      setting.has_start = true;
    }
    pos = comma + 1;
  }
  return setting;
}

int64_t clock_local_ms(const ClockSetting& setting, int64_t machine_start_ms,
                       int64_t elapsed_real_ms) {
  int64_t base = setting.has_start ? setting.start_local_ms : machine_start_ms;
  if (elapsed_real_ms < 0) elapsed_real_ms = 0;
  // At speed 60, 1500 ms of real time move the clock on by 90000 ms.
  return base + static_cast<int64_t>(std::llround(static_cast<double>(elapsed_real_ms) * setting.speed));
}

DateTime datetime_from_local_ms(int64_t local_ms) {
  int64_t days = local_ms / MS_PER_DAY;
  int64_t ms = local_ms % MS_PER_DAY;
  // Division truncates towards zero, so times before 1970 need a step back: -1 becomes day -1 with
  // 86399999 ms, the last moment of 1969-12-31.
  if (ms < 0) {
    ms += MS_PER_DAY;
    --days;
  }
  DateTime t;
  civil_from_days(days, &t.year, &t.month, &t.day);
  int64_t s = ms / 1000;
  t.hour = static_cast<int>(s / 3600);
  t.minute = static_cast<int>(s / 60 % 60);
  t.second = static_cast<int>(s % 60);
  t.hundredths = static_cast<int>(ms % 1000 / 10);
  // Sunday is 0. The remainder can be negative before 1970: day -5 gives -1, which becomes 6, a
  // Saturday.
  int64_t w = (days + 4) % 7;  // 1970-01-01 was a Thursday
  t.weekday = static_cast<int>(w < 0 ? w + 7 : w);
  return t;
}

uint32_t ticks_from_local_ms(int64_t local_ms) {
  int64_t ms = local_ms % MS_PER_DAY;
  if (ms < 0) ms += MS_PER_DAY;
  return ticks_from_ms_of_day(ms);
}

int real_wait_ms(int ms, double speed) {
  // Also keeps a negative value from reaching poll, where it would mean waiting without limit.
  if (ms <= 0) return 0;
  if (!(speed > 0.0)) speed = 1.0;
  double r = std::floor(ms / speed);
  // 1000 ms at speed 60 become 16, but 5 ms would become 0; raising that to 1 keeps a caller that
  // waits in a loop from spinning.
  if (r < 1.0) return 1;
  // Slow speeds lengthen the wait, possibly beyond what an int holds.
  if (r > 2147483647.0) return 2147483647;
  return static_cast<int>(r);
}

namespace {

// The machine's local time now, as milliseconds since 1970-01-01 local. The
// conversion to local time is done once a second: output asks the clock
// often, and localtime_r is the costly part.
struct LocalTimeCache {
  // Matches no present-day second, so the first reading fills the cache.
  time_t secs = -1;
  int64_t second_start_ms = 0;
};

int64_t machine_local_ms(LocalTimeCache& cache) {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != cache.secs) {
    time_t secs = ts.tv_sec;
    struct tm tm {};
    ::localtime_r(&secs, &tm);
    int64_t days = days_from_civil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    cache.secs = secs;
    cache.second_start_ms = days * MS_PER_DAY + ((tm.tm_hour * 60LL + tm.tm_min) * 60 + tm.tm_sec) * 1000;
  }
  return cache.second_start_ms + ts.tv_nsec / 1000000;
}

class SystemClock : public Clock {
 public:
  explicit SystemClock(std::optional<ClockSetting> setting)
      : setting_(setting.value_or(ClockSetting{})),
        shifted_(setting.has_value()),
        machine_start_ms_(machine_local_ms(cache_)),
        started_(std::chrono::steady_clock::now()) {}

  uint32_t ticks() override { return ticks_from_local_ms(local_ms()); }
  DateTime now() override { return datetime_from_local_ms(local_ms()); }

  void wait_for_input(const int* fds, int nfds, int ms) override { wait_for_io(fds, nfds, -1, ms); }

  void wait_for_io(const int* fds, int nfds, int out_fd, int ms) override {
    // Negative descriptors are left out; with none remaining, poll simply sleeps for the timeout.
    std::vector<struct pollfd> p;
    for (int i = 0; fds && i < nfds; ++i)
      if (fds[i] >= 0) p.push_back(pollfd{fds[i], POLLIN, 0});
    if (out_fd >= 0) p.push_back(pollfd{out_fd, POLLOUT, 0});
    int timeout = real_wait_ms(ms, setting_.speed);
    // An interrupted poll just returns early: every caller looks again.
    ::poll(p.empty() ? nullptr : p.data(), p.size(), timeout);
  }

  int64_t ms_until_ticks(uint32_t n) override {
    int64_t ms = local_ms() % MS_PER_DAY;
    if (ms < 0) ms += MS_PER_DAY;
    return ms_until_ticks_from(ms, n);
  }

  void sleep_ms(int ms) override {
    int real = real_wait_ms(ms, setting_.speed);
    if (real <= 0) return;
    // Unlike the poll above, an interrupted sleep goes on with the remainder. 1500 ms are split
    // into 1 s and 500000000 ns, as tv_nsec must stay below one second.
    struct timespec req {real / 1000, (real % 1000) * 1000000L}, rem{};
    while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
  }

 private:
  int64_t local_ms() {
    // Unshifted, follow the machine's wall clock (and its changes of
    // summer time); shifted, run on from the start point by elapsed time.
    if (!shifted_) return machine_local_ms(cache_);
    // The steady clock is used so that setting the machine's time does not make a shifted clock
    // jump.
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - started_)
                       .count();
    return clock_local_ms(setting_, machine_start_ms_, elapsed);
  }

  // Must stay declared before machine_start_ms_, whose initialiser uses it: members are
  // initialised in order of declaration.
  LocalTimeCache cache_;
  ClockSetting setting_;
  // True for any valid setting, even "x1" without a start point.
  bool shifted_;
  int64_t machine_start_ms_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace

std::unique_ptr<Clock> make_system_clock(const std::string& setting) {
  return std::make_unique<SystemClock>(parse_clock_setting(setting));
}

}  // namespace marlin
