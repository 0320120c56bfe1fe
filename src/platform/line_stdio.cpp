#include "platform/line_stdio.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace marlin {

namespace {

// A hang-up or a broken pipe must not end the process: the line sees it as
// end of input or a failed write and reports lost carrier. A handler (not
// SIG_IGN) is used so that programs started later get the default again.
void ignore_signal(int) {}

bool catch_if_default(int sig, struct sigaction* old) {
  struct sigaction cur{};
  if (::sigaction(sig, nullptr, &cur) != 0 || cur.sa_handler != SIG_DFL) return false;
  struct sigaction sa{};
  sa.sa_handler = ignore_signal;
  sigemptyset(&sa.sa_mask);
  return ::sigaction(sig, &sa, old) == 0;
}

}  // namespace

StdioLine::StdioLine(int in_fd, int out_fd)
    : FdLine(in_fd, out_fd, false), own_in_(in_fd), own_out_(out_fd) {
  in_flags_ = ::fcntl(in_fd, F_GETFL);
  if (in_flags_ >= 0) ::fcntl(in_fd, F_SETFL, in_flags_ | O_NONBLOCK);
  if (out_fd != in_fd) {
    out_flags_ = ::fcntl(out_fd, F_GETFL);
    if (out_flags_ >= 0) ::fcntl(out_fd, F_SETFL, out_flags_ | O_NONBLOCK);
  }
  if (::isatty(in_fd) && ::tcgetattr(in_fd, &saved_) == 0) {
    termios t = saved_;
    ::cfmakeraw(&t);
    // A read of 0 bytes then only means a hang-up (nothing waiting: EAGAIN).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    restore_termios_ = ::tcsetattr(in_fd, TCSANOW, &t) == 0;
  }
  hup_handler_ = catch_if_default(SIGHUP, &old_hup_);
  pipe_handler_ = catch_if_default(SIGPIPE, &old_pipe_);
}

StdioLine::~StdioLine() {
  pump();
  restore();
  if (hup_handler_) ::sigaction(SIGHUP, &old_hup_, nullptr);
  if (pipe_handler_) ::sigaction(SIGPIPE, &old_pipe_, nullptr);
}

void StdioLine::restore() {
  // The descriptors are the process's own; they are left as found.
  if (restore_termios_) {
    ::tcsetattr(own_in_, TCSANOW, &saved_);
    restore_termios_ = false;
  }
  if (in_flags_ >= 0) ::fcntl(own_in_, F_SETFL, in_flags_);
  if (out_flags_ >= 0) ::fcntl(own_out_, F_SETFL, out_flags_);
  in_flags_ = out_flags_ = -1;
}

void StdioLine::set_dtr(bool on) {
  if (on || ended()) return;
  // Hanging up: what is queued goes if it can, then the connection is shut
  // where it is a socket, and the line has ended either way.
  pump();
  if (in_fd_ >= 0) ::shutdown(in_fd_, SHUT_RDWR);
  if (out_fd_ >= 0 && out_fd_ != in_fd_) ::shutdown(out_fd_, SHUT_RDWR);
  end_line();
}

std::unique_ptr<Line> open_stdio_line(std::string* error) {
  if (::fcntl(STDIN_FILENO, F_GETFL) < 0 || ::fcntl(STDOUT_FILENO, F_GETFL) < 0) {
    if (error) *error = "standard input or output is closed";
    return nullptr;
  }
  return std::make_unique<StdioLine>(STDIN_FILENO, STDOUT_FILENO);
}

CallerTerminal stdio_caller_terminal(int fd, const std::string& term) {
  CallerTerminal t;
  for (char c : term) {
    if (t.type.size() >= 32) break;
    if (c > ' ' && c < 127) t.type += c;
  }
  winsize ws{};
  if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &ws) == 0) {
    t.columns = ws.ws_col;
    t.rows = ws.ws_row;
  }
  return t;
}

}  // namespace marlin
