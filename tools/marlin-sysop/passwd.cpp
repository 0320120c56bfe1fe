/*
 * Handles a password change in two independent steps that share no state. One prompts twice on a
 * stream with terminal echo suspended and returns the text as typed. The other upper-cases and
 * validates a password before it opens the user file, then scans the records in order and rewrites
 * the first one whose name matches.
 */
#include "passwd.h"

#include <termios.h>
#include <unistd.h>


#include "data/user_record.h"
#include "init.h"
#include "platform/dos_path.h"
#include "platform/record.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

// Echo off on a terminal for as long as it lives.
class NoEcho {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    if (::isatty(fd) && ::tcgetattr(fd, &saved_) == 0) {
      termios t = saved_;
      t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // ECHONL still echoes the newline of the Enter key while ECHO is off, so the second prompt
      // starts on a line of its own.
      t.c_lflag |= ECHONL;
      active_ = ::tcsetattr(fd, TCSAFLUSH, &t) == 0;
    }
  }
  ~NoEcho() {
    // Restores only what was really changed: for a pipe or a failed tcsetattr, saved_ must not be
    // applied.
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

bool read_line(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

bool set_user_password(const std::string& dir, const std::string& name, const std::string& password,
                       std::string& error) {
  std::string stored = upper(password);
  if (std::string why = check_password(stored); !why.empty()) {
    error = why;
    return false;
  }
  std::string path = dos_resolve(dir, "USERLOG.DAT");
  File f(path, "r+b");
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  std::string wanted = upper(name);
  uint32_t count = record_count(f.get(), USER_RECORD_SIZE);
  for (uint32_t n = 1; n <= count; ++n) {
    UserRecord u;
    if (record_read(u.image.data(), record_offset(n, USER_RECORD_SIZE), USER_RECORD_SIZE, f.get()) == 0) break;
    if (u.name() != wanted) continue;
    u.set_password(stored);
    // The close belongs to the test, since buffered bytes may reach the disk only then and a full
    // disk would show up there.
    if (record_write(u.image.data(), record_offset(n, USER_RECORD_SIZE), USER_RECORD_SIZE, f.get()) == 0 ||
        !f.close()) {
      error = "cannot write " + path;
      return false;
    }
    return true;
  }
  error = "no user named \"" + wanted + "\" in " + path;
  return false;
}

std::string read_new_password(int in_fd, std::istream& in, std::ostream& out, std::string& error) {
  // Lives until the function returns, so both prompts and each early return are covered.
  NoEcho quiet(in_fd);
  std::string first, second;
  out << "New password (up to 8 characters): " << std::flush;
  if (!read_line(in, first) || first.empty()) {
    error = "no password given";
    return "";
  }
  out << "The same again: " << std::flush;
  if (!read_line(in, second) || second != first) {
    error = "the two passwords differ";
    return "";
  }
  return first;
}

}  // namespace marlin
