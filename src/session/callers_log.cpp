#include "session/callers_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "log/syslog.h"
#include "session/bbs.h"

namespace marlin {

namespace {

constexpr const char* CALLERS_FILE = "CALLERS.DAT";
constexpr const char* LASTCALL_FILE = "LASTCALL.DAT";

// Closes a descriptor when it goes, so that an unwound call leaves no file open.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

}  // namespace

bool callers_append(Bbs& bbs) {
  Fd f(::open(home_path(bbs, CALLERS_FILE).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (f.fd < 0) return false;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return false;
  const off_t count = st.st_size / static_cast<off_t>(CALLER_RECORD_SIZE);

  CallerRecord r;
  r.set_user_number(bbs.userlog.current);
  r.set_date(today_packed(bbs.clock));
  r.set_time(now_packed(bbs.clock));
  // One write of the whole record at its place.
  ssize_t w = ::pwrite(f.fd, r.image.data(), CALLER_RECORD_SIZE, count * static_cast<off_t>(CALLER_RECORD_SIZE));
  return w == static_cast<ssize_t>(CALLER_RECORD_SIZE);
}

bool lastcall_write(Bbs& bbs, const std::string& name, const std::string& text) {
  const std::string path = home_path(bbs, LASTCALL_FILE);
  const std::string temp = path + ".new";
  char date[16], time[16];
  today_text(bbs.clock, date);
  now_text(bbs.clock, time);
  // A DOS text line, as the other programs sharing the file expect.
  const std::string line = name + ' ' + text + ' ' + date + ' ' + time + "\r\n";

  bool ok = false;
  {
    File f(temp, "wb");
    if (f) {
      ok = std::fwrite(line.data(), 1, line.size(), f.get()) == line.size();
      ok = std::fflush(f.get()) == 0 && ok;
      f.close();
    }
  }
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(temp.c_str());
    syslog_printf(bbs, "Can't create new %s file\n", LASTCALL_FILE);
  }
  return ok;
}

bool lastcall_read(Bbs& bbs, std::string& line) {
  File f(home_path(bbs, LASTCALL_FILE), "rb");
  if (!f) {
    syslog_printf(bbs, "Can't open %s file\n", LASTCALL_FILE);
    return false;
  }
  uint8_t buffer[LASTCALL_LINE_MAX];
  size_t n = std::fread(buffer, 1, sizeof buffer, f.get());
  if (std::ferror(f.get())) {
    // Opened but unreadable (a directory in its place, a disk error).
    syslog_printf(bbs, "Can't open %s file\n", LASTCALL_FILE);
    return false;
  }
  line = lastcall_line_from_bytes(buffer, n);
  return true;
}

}  // namespace marlin
