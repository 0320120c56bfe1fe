#include "session/callers_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "log/syslog.h"
#include "platform/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"
#include "session/bbs.h"

namespace marlin {

namespace {

constexpr const char* CALLERS_FILE = "CALLERS.DAT";
constexpr const char* LASTCALL_FILE = "LASTCALL.DAT";

}  // namespace

bool callers_append(Bbs& bbs) {
  UniqueFd f(::open(home_path(bbs, CALLERS_FILE).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  // Held while the next record's place is taken: another node may append too.
  if (!f || !file_lock(f.get(), LockKind::exclusive)) return false;
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return false;
  const off_t count = st.st_size / static_cast<off_t>(CALLER_RECORD_SIZE);

  CallerRecord r;
  r.set_user_number(bbs.userlog.current);
  r.set_date(today_packed(bbs.clock));
  r.set_time(now_packed(bbs.clock));
  // One write of the whole record at its place.
  ssize_t w;
  do w = ::pwrite(f.get(), r.image.data(), CALLER_RECORD_SIZE, count * static_cast<off_t>(CALLER_RECORD_SIZE));
  while (w < 0 && errno == EINTR);
  return w == static_cast<ssize_t>(CALLER_RECORD_SIZE);
}

bool lastcall_write(Bbs& bbs, const std::string& name, const std::string& text) {
  const std::string path = home_path(bbs, LASTCALL_FILE);
  const std::string date = today_text(bbs.clock), time = now_text(bbs.clock);
  // A DOS text line, as the other programs sharing the file expect.
  const std::string line = name + ' ' + text + ' ' + date + ' ' + time + "\r\n";

  bool ok = write_file_atomic(path, line);
  if (!ok) syslog_printf(bbs, "Can't create new %s file\n", LASTCALL_FILE);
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
