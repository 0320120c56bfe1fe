#include "platform/atomic_litter.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/leading_int.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

// A whole small file of /proc (they report no size); empty when unreadable.
std::string read_proc(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  if (!fd) return text;
  char buf[4096];
  while (text.size() < 65536) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// The boot time, "btime N" of /proc/stat; -1 when not found.
long long boot_time() {
  const std::string stat = read_proc("/proc/stat");
  const size_t at = stat.find("\nbtime ");
  if (at == std::string::npos) return -1;
  LeadingInt n = leading_int(std::string_view(stat).substr(at + 7), {.blanks = " ", .signs = "", .cap = INT64_MAX});
  return n.digits ? n.value : -1;
}

// Some seconds of slack between a process's start, counted in clock ticks
// since a boot time of whole seconds, and a file's time.
constexpr std::time_t START_SLACK = 2;

}  // namespace

long long proc_stat_start_ticks(std::string_view stat) {
  // "pid (comm) state ppid ..." with the start time the 22nd field; the
  // command name may hold blanks and parentheses, so the fields are counted
  // from the last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return -1;
  size_t i = close + 1;
  for (int field = 3; field <= 22; ++field) {
    while (i < stat.size() && stat[i] == ' ') ++i;
    if (i >= stat.size()) return -1;
    if (field == 22) {
      LeadingInt n = leading_int(stat.substr(i), {.blanks = "", .signs = "", .cap = INT64_MAX});
      return n.digits ? n.value : -1;
    }
    while (i < stat.size() && stat[i] != ' ') ++i;
  }
  return -1;
}

std::time_t process_start_time(long pid) {
  if (pid <= 0) return 0;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return 0;
  const long long ticks = proc_stat_start_ticks(read_proc("/proc/" + std::to_string(pid) + "/stat"));
  const long long boot = boot_time();
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (ticks < 0 || boot < 0 || hz <= 0) return -1;
  return static_cast<std::time_t>(boot + ticks / hz);
}

int sweep_atomic_litter(const std::string& dir) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return 0;
  const std::string prefix = dir.empty() ? std::string() : dir + "/";
  int removed = 0;
  while (dirent* e = ::readdir(d)) {
    const long pid = atomic_temp_owner(e->d_name);
    if (pid <= 0) continue;
    const std::string path = prefix + e->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::time_t started = process_start_time(pid);
    if (started < 0) continue;  // alive, and nothing tells it is another process
    if (started > 0 && started <= st.st_mtime + START_SLACK) continue;  // its owner, still writing
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace marlin
