// End-to-end helpers for file transfers: callers whose connection a
// transfer program of the caller's end (rz, sz of lrzsz) takes over for the
// length of a transfer.
#pragma once

#include <cerrno>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace marlin::e2e {

// A raw TCP caller: what the modem sends is what the caller gets.
class RawCaller : public Terminal {
 public:
  explicit RawCaller(int port) { fd_ = tcp_connect(port); }
  ~RawCaller() override {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
};

// Debian's telnet client asking for binary both ways (-8), with no escape
// character (-E), on a pseudo-terminal.
class BinaryTelnet : public Terminal {
 public:
  explicit BinaryTelnet(int port)
      : process_({{"/usr/bin/telnet", "-8", "-E", "127.0.0.1", std::to_string(port)}, {"TERM=dumb"}, "", "", true}) {
    fd_ = process_.pty_fd;
  }
  int fd() const { return fd_; }

 private:
  Process process_;
};

// Runs a program of the caller's end on the connection `fd`, in `dir`; its
// exit code (128 + signal), -1 after the time. The program talks to a socket
// that this relays to and from the connection, so that it never changes the
// terminal settings of a telnet client's pseudo-terminal. The program and its
// group are gone when this returns. `meanwhile` runs once it has started.
// `already` holds bytes already read from the connection that are the
// program's (the start of its session, read together with the host's last
// words).
inline int run_on_connection(const std::vector<std::string>& argv, int fd, const std::string& dir, int ms = 60000,
                             std::function<void(pid_t)> meanwhile = nullptr, const std::string& already = "") {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(pair[1], 0);
    ::dup2(pair[1], 1);
    int err = ::open("/dev/null", O_WRONLY);
    ::dup2(err, 2);
    if (::chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    _exit(127);
  }
  ::close(pair[1]);
  const int program = pair[0];
  std::thread relay_thread;
  bool stop = false;
  // Each direction in turn, whatever is there, the program's side first: once
  // it has closed, nothing more is taken from the connection (what the host
  // sends next is the caller's, not the program's). A write to a side that
  // has gone fails instead of raising SIGPIPE.
  auto put = [](int to, const char* data, ssize_t n) {
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::send(to, data + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
      if (w < 0 && errno == ENOTSOCK) w = ::write(to, data + done, static_cast<size_t>(n - done));
      if (w <= 0) return false;
      done += w;
    }
    return true;
  };
  auto relay = [&] {
    char buf[65536];
    while (!stop) {
      pollfd p[2] = {{program, POLLIN, 0}, {fd, POLLIN, 0}};
      if (::poll(p, 2, 20) <= 0) continue;
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = ::read(program, buf, sizeof buf);
        if (n <= 0 || !put(fd, buf, n)) return;
      }
      if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0 && !put(program, buf, n)) return;
      }
    }
  };
  if (!put(program, already.data(), static_cast<ssize_t>(already.size()))) stop = true;
  relay_thread = std::thread(relay);
  if (meanwhile) meanwhile(pid);
  auto end = Steady::now() + std::chrono::milliseconds(ms);
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (ms_left(end) == 0) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(-pid, SIGKILL);
  stop = true;
  relay_thread.join();
  ::close(program);
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Download {
  bool ok = false;
  double seconds = 0;  // rz's start to its exit
  std::string failed_at;
};

// A ZMODEM download as a caller does it: the logon `steps`, the main menu's
// file command, `name` and the ZMODEM entry, then rz on the connection into
// `to`; ENTER at the pause after the result and goodbye.
inline Download zmodem_download(Terminal& t, int fd, const std::string& to, const Steps& logon,
                                const std::string& name) {
  Download d;
  for (const Steps& steps : {logon, main_menu_steps("F"),
                             Steps{{"File command: ", "F"}, {"Enter Download File Name: ", name + "\r"},
                                   {"Protocol: ", "Z"}}}) {
    d.failed_at = dialogue(t, steps);
    if (!d.failed_at.empty()) return d;
  }
  if (!(t.expect("Starting file transfer:") && t.expect(" seconds is given up.\r\n"))) {
    d.failed_at = "Starting file transfer:";
    return d;
  }
  auto start = Steady::now();
  int code = run_on_connection({"/usr/bin/rz", "-q", "-y"}, fd, to, 300000);
  d.seconds = seconds_since(start);
  if (code != 0) {
    d.failed_at = "rz exit code " + std::to_string(code);
    return d;
  }
  d.ok = true;
  t.mark = t.screen.size();
  t.send("\rGY");
  return d;
}

}  // namespace marlin::e2e
