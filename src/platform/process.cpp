/*
 * Runs one program to its end, either on the host's own terminal or joined to the caller's line by
 * a pty or a socket pair. process_run prepares everything, forks, and learns through a
 * close-on-exec pipe whether the exec worked. With a line, Relay then loops over directory, exit,
 * carrier, start watch and bytes, sleeping in poll between passes; without one, wait_local only
 * waits. Both wait loops reap the child themselves, and process_run closes the descriptors they
 * used after they return.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/line.h"

namespace marlin {

namespace {

using SteadyClock = std::chrono::steady_clock;

// It also bounds how long a lost carrier or a changed working directory goes unnoticed while no
// descriptor wakes the poll.
constexpr int TICK_MS = 55;               // the longest a wait may block
constexpr size_t CHUNK = 4096;
constexpr size_t BACKLOG = 64 * 1024;     // bytes queued toward either side before we stop reading
constexpr int DRAIN_QUIET_MS = 100;       // after the program ends: output still in the pty
constexpr int DRAIN_LIMIT_MS = 1000;

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Only a dot in the last path component counts, and not as its first character after a slash: in
// "/a/.rc" the slash is at 2 and the dot at 3, and 3 > 3 fails.
bool has_extension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

// The exact name wins, then .COM before .EXE, with upper case tried before lower. A name that
// already has an extension gets no second one.
std::string first_executable(const std::string& base) {
  if (is_executable_file(base)) return base;
  if (has_extension(base)) return {};
  for (const char* ext : {".COM", ".EXE", ".com", ".exe"}) {
    std::string p = base + ext;
    if (is_executable_file(p)) return p;
  }
  return {};
}

// An absolute name passes through unchanged, which lets find_program nest two joins: `dir` only
// takes effect for a relative PATH entry.
std::string join(const std::string& dir, const std::string& name) {
  if (name.empty() || name[0] == '/' || dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Empty when the link cannot be read, as for a process already gone; callers then keep the last
// directory they saw. readlink adds no terminating null, so the length is passed on.
std::string process_cwd(pid_t pid) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%d/cwd", static_cast<int>(pid));
  char buf[4096];
  ssize_t n = ::readlink(link, buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

// The descriptor turns readable when the process ends, which wakes a poll at once. With -1 the
// callers still work, finding the end at their next tick.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

// Marks every descriptor from 3 up close-on-exec (runs in the child between
// fork and exec, so only async-signal-safe calls).
void close_other_descriptors_on_exec() {
#if defined(SYS_close_range)
#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  // Reached when close_range is not there or fails. The bound keeps the loop short where the
  // descriptor limit is huge or unknown.
  long max = ::sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = 3; fd < max; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Sends errno to the host, which reads it as "not started". _exit is used so that the exit
// handlers and stdio buffers copied from the host do not run or flush a second time.
[[noreturn]] void child_fail(int error_fd) {
  int e = errno;
  ssize_t ignored = ::write(error_fd, &e, sizeof e);
  (void)ignored;
  ::_exit(127);
}

// What the child needs, built before the fork so that the child allocates nothing.
struct ExecImage {
  std::vector<std::string> env_strings;
  std::vector<char*> envp;
  // Points into the caller's argument vector, which must stay unchanged until the exec.
  std::vector<char*> argv;
};

void build_image(ExecImage& img, const std::vector<std::string>& argv, const ProcessOptions& o) {
  // A name given twice counts once, its last value; a name that could not be
  // one (empty, or with "=") is left out.
  for (size_t i = 0; i < o.environment.size(); ++i) {
    const auto& [name, value] = o.environment[i];
    if (name.empty() || name.find('=') != std::string::npos) continue;
    bool later = false;
    // With A=1, B=x, A=2 the first A finds a later one and is skipped, leaving B=x, A=2.
    for (size_t j = i + 1; j < o.environment.size(); ++j) later = later || o.environment[j].first == name;
    if (!later) img.env_strings.push_back(name + "=" + value);
  }
  // Pointers are taken only once all strings are in place, as a growing vector would move them.
  for (auto& s : img.env_strings) img.envp.push_back(s.data());
  img.envp.push_back(nullptr);
  for (const auto& a : argv) img.argv.push_back(const_cast<char*>(a.c_str()));
  img.argv.push_back(nullptr);
}

// Hands the terminal's foreground to a process group (the host's own when
// taking it back); SIGTTOU is held off since the host may be in the background.
void set_foreground(int tty, pid_t pgrp) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  ::tcsetpgrp(tty, pgrp);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

class Relay {
 public:
  Relay(pid_t pid, int master, int pidfd, const ProcessOptions& o)
      : pid_(pid), master_(master), pidfd_(pidfd), line_(*o.line), to_child_(o.pending_input),
        grace_(o.hangup_grace_ms), answered_(o.start_watch_ms <= 0 || !o.pending_input.empty()) {
    // Bytes already pending count as an answer, so the watch is armed only when there are none.
    if (!answered_) give_up_at_ = SteadyClock::now() + std::chrono::milliseconds(o.start_watch_ms);
  }

  void run(ProcessResult& result) {
    int status = 0;
    for (;;) {
      // Looked up before waitpid, because the /proc entry goes away once the child is reaped.
      sample_dir(result);
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) break;
      watch_carrier();
      watch_start();
      move_bytes();
      wait();
    }
    drain();
    result.exit_code = exit_code_of(status);
    result.carrier_lost = carrier_lost_;
    result.never_started = gave_up_;
  }

 private:
  void sample_dir(ProcessResult& result) {
    std::string d = process_cwd(pid_);
    if (!d.empty()) result.last_dir = d;
  }

  void watch_carrier() {
    auto now = SteadyClock::now();
    // The loss is latched: a carrier that comes back does not stop the countdown. The signals go
    // to the whole process group, whose number is the child's pid because the child called setsid.
    if (!carrier_lost_ && !line_.carrier()) {
      carrier_lost_ = true;
      to_child_.clear();
      ::kill(-pid_, SIGHUP);
      kill_at_ = now + std::chrono::milliseconds(grace_);
    }
    if (carrier_lost_ && !killed_ && now >= kill_at_) {
      ::kill(-pid_, SIGKILL);
      killed_ = true;
    }
  }

  // Nothing from the caller since the start, and the time is up: the
  // program is asked to end, and made to after the grace.
  void watch_start() {
    // After a lost carrier the countdown in watch_carrier takes over.
    if (answered_ || carrier_lost_) return;
    auto now = SteadyClock::now();
    if (!gave_up_ && now >= give_up_at_) {
      gave_up_ = true;
      ::kill(-pid_, SIGTERM);
      // The same field now holds the time of the kill. With a watch of 300 ms and a grace of 200,
      // SIGTERM goes out at about 300 ms and SIGKILL at about 500.
      give_up_at_ = now + std::chrono::milliseconds(grace_);
    } else if (gave_up_ && !killed_ && now >= give_up_at_) {
      ::kill(-pid_, SIGKILL);
      killed_ = true;
    }
  }

  // One pass of relaying in both directions, as far as each side takes it now.
  void move_bytes() {
    uint8_t buf[CHUNK];
    if (!carrier_lost_) {
      // Unread input stays with the line while the program is slow. The limit is tested before
      // each read, so 65535 queued bytes can still grow by one chunk, to 69631.
      while (to_child_.size() < BACKLOG) {
        size_t n = line_.read(buf, sizeof buf);
        if (n == 0) break;
        // Input that comes after the program was given up must not count, or watch_start would
        // return early and never reach its SIGKILL.
        if (!gave_up_) answered_ = true;
        to_child_.append(reinterpret_cast<char*>(buf), n);
      }
    }
    while (!to_child_.empty() && !master_eof_) {
      ssize_t n = write_child(to_child_.data(), to_child_.size());
      // Whatever was not taken stays queued for a later pass.
      if (n <= 0) break;
      to_child_.erase(0, static_cast<size_t>(n));
    }
    // Without a carrier the output is still read, and thrown away, so that a program blocked on a
    // full pty can go on to its end.
    while (!master_eof_ && (carrier_lost_ || line_.output_pending() < BACKLOG)) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        if (!carrier_lost_) line_.write(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) master_eof_ = true;  // EIO: slave side closed
      break;
    }
    line_.pump();
  }

  // A stream's socket whose program has gone fails the write with EPIPE
  // rather than raising SIGPIPE in the host.
  ssize_t write_child(const char* data, size_t n) {
    ssize_t w = ::send(master_, data, n, MSG_NOSIGNAL);
    // A pty master is not a socket, so send refuses it and a plain write takes over.
    if (w < 0 && errno == ENOTSOCK) w = ::write(master_, data, n);
    return w;
  }

  void wait() {
    struct pollfd fds[4];
    int n = 0;
    short master_events = 0;
    if (!master_eof_) {
      if (carrier_lost_ || line_.output_pending() < BACKLOG) master_events |= POLLIN;
      if (!to_child_.empty()) master_events |= POLLOUT;
    }
    // Left out altogether when nothing is wanted from it: poll reports a hang-up even with no
    // events asked for, and the loop would spin.
    if (master_events) fds[n++] = {master_, master_events, 0};
    // The same limits as in move_bytes; polling for input that is not going to be read would
    // return at once every time.
    if (!carrier_lost_ && line_.input_fd() >= 0 && to_child_.size() < BACKLOG)
      fds[n++] = {line_.input_fd(), POLLIN, 0};
    if (line_.output_pending() > 0 && line_.output_fd() >= 0) fds[n++] = {line_.output_fd(), POLLOUT, 0};
    if (pidfd_ >= 0) fds[n++] = {pidfd_, POLLIN, 0};
    int timeout = TICK_MS;
    auto until = [&](SteadyClock::time_point at) {
      // Shortens the wait to the nearest deadline: 20 ms left turns 55 into 20, and a deadline
      // already past gives 0.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - SteadyClock::now()).count();
      if (left < timeout) timeout = left < 0 ? 0 : static_cast<int>(left);
    };
    if (carrier_lost_ && !killed_) until(kill_at_);
    if (!answered_ && !killed_) until(give_up_at_);
    ::poll(fds, static_cast<nfds_t>(n), timeout);
  }

  // The program has ended: what it wrote may still sit in the pty.
  void drain() {
    // Two limits: a quiet spell ends the wait early, and the total stops a background process that
    // still holds the terminal and keeps writing.
    auto limit = SteadyClock::now() + std::chrono::milliseconds(DRAIN_LIMIT_MS);
    uint8_t buf[CHUNK];
    while (!master_eof_ && SteadyClock::now() < limit) {
      struct pollfd p = {master_, POLLIN, 0};
      if (::poll(&p, 1, DRAIN_QUIET_MS) <= 0) break;
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        if (!carrier_lost_) line_.write(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      master_eof_ = true;
    }
    if (!carrier_lost_) line_.pump();
  }

  pid_t pid_;
  int master_;
  int pidfd_;
  Line& line_;
  // Starts with the pending input, so those bytes reach the program ahead of anything read from
  // the line.
  std::string to_child_;
  int grace_;
  bool carrier_lost_ = false;
  // Shared by both watches, so SIGKILL is sent once.
  bool killed_ = false;
  bool master_eof_ = false;
  SteadyClock::time_point kill_at_{};
  // The start watch: whether the caller has sent anything, when the program
  // is given up (then: when it is killed), and whether it was.
  bool answered_;
  bool gave_up_ = false;
  SteadyClock::time_point give_up_at_{};
};

// A local program: the host only waits, noting where the program works.
int wait_local(pid_t pid, int pidfd, ProcessResult& result) {
  int status = 0;
  for (;;) {
    std::string d = process_cwd(pid);
    if (!d.empty()) result.last_dir = d;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return exit_code_of(status);
    if (r < 0 && errno != EINTR) return -1;
    // Without a pidfd, poll gets no descriptors and simply sleeps for the tick.
    struct pollfd p = {pidfd, POLLIN, 0};
    ::poll(&p, pidfd >= 0 ? 1 : 0, TICK_MS);
  }
}

}  // namespace

std::string find_program(const std::string& name, const std::string& dir, const std::string& path) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return first_executable(join(dir, name));
  size_t start = 0;
  for (;;) {
    // "/a::/b" yields "/a", an empty entry and "/b". An empty `path` is a single empty entry, so
    // the name is then looked for in `dir`.
    size_t colon = path.find(':', start);
    std::string entry = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty entry stands for the current directory, as it does for every loader.
    std::string base = join(dir, join(entry.empty() ? "." : entry, name));
    std::string found = first_executable(base);
    if (!found.empty()) return found;
    if (colon == std::string::npos) return {};
    start = colon + 1;
  }
}

ProcessResult process_run(const std::string& path, const std::vector<std::string>& argv,
                          const ProcessOptions& options) {
  ProcessResult result;
  // This and the other early returns leave exit_code at its initial -1, meaning not started.
  if (path.empty() || argv.empty()) return result;

  ExecImage img;
  build_image(img, argv, options);

  int master = -1, slave = -1;
  if (options.line && options.stream) {
    int pair[2];
    // Both ends are close-on-exec, but the copies dup2 makes in the child are not, so the program
    // keeps its three standard descriptors.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return result;
    master = pair[0];
    slave = pair[1];
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  } else if (options.line) {
    struct termios raw {};
    ::cfmakeraw(&raw);
    // A read in the program waits for at least one byte; with both values 0 it would return at
    // once with nothing.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::cfsetspeed(&raw, B38400);
    struct winsize ws {};
    ws.ws_row = 24;
    ws.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, &raw, &ws) != 0) return result;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }

  int errpipe[2];
  if (::pipe2(errpipe, O_CLOEXEC) != 0) {
    if (master >= 0) ::close(master), ::close(slave);
    return result;
  }

  // The foreground is handed over only if the host holds it now; from the background it would be
  // taken from another job.
  bool local_tty = !options.line && ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
  const char* dir = options.dir.empty() ? nullptr : options.dir.c_str();

  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(errpipe[0]);
    // Signals are held until the setup is done, so that none runs a handler inherited from the
    // host.
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    // An exec resets caught signals but keeps ignored ones ignored, hence the explicit default for
    // each.
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    if (options.line) {
      ::setsid();
      // Must follow setsid: only a session leader without a terminal can take one as controlling.
      if (!options.stream) ::ioctl(slave, TIOCSCTTY, 0);
      ::dup2(slave, STDIN_FILENO);
      ::dup2(slave, STDOUT_FILENO);
      ::dup2(slave, STDERR_FILENO);
      // If the host ran with a standard descriptor closed, the slave may itself be one of 0 to 2
      // and must stay open.
      if (slave > STDERR_FILENO) ::close(slave);
      ::close(master);
    } else {
      ::setpgid(0, 0);
      if (local_tty) ::tcsetpgrp(STDIN_FILENO, ::getpid());  // SIGTTOU is still blocked here
      if (local_tty && options.console_program) {
        int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
        if (tty >= 0) {
          if (!::isatty(STDOUT_FILENO)) ::dup2(tty, STDOUT_FILENO);
          if (!::isatty(STDERR_FILENO)) ::dup2(tty, STDERR_FILENO);
        }
      }
    }
    // The signal mask survives an exec; left full, the program would start with its signals
    // blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Done before the exec, so a relative `path` is resolved from the new directory.
    if (dir && ::chdir(dir) != 0) child_fail(errpipe[1]);
    // Only marks the descriptors, so the error pipe can still be written if execve fails.
    close_other_descriptors_on_exec();
    ::execve(path.c_str(), img.argv.data(), img.envp.data());
    child_fail(errpipe[1]);
  }

  ::close(errpipe[1]);
  // While the host kept a slave open, the master would not report the end of the program's side.
  if (slave >= 0) ::close(slave);
  if (pid < 0) {
    ::close(errpipe[0]);
    if (master >= 0) ::close(master);
    return result;
  }
  // The child makes the same call; whichever runs first, the group exists before it is given the
  // foreground.
  if (!options.line) {
    ::setpgid(pid, pid);
    if (local_tty) set_foreground(STDIN_FILENO, pid);
  }

  // The exec either closes the pipe (started) or sends errno (not started).
  int child_errno = 0;
  ssize_t got;
  do {
    got = ::read(errpipe[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  ::close(errpipe[0]);

  int pidfd = open_pidfd(pid);
  if (got > 0) {
    // The child that failed to start is reaped here, so no zombie is left.
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = -1;
  } else if (options.line) {
    Relay relay(pid, master, pidfd, options);
    relay.run(result);
  } else {
    result.exit_code = wait_local(pid, pidfd, result);
  }
  // Taken back after a failed start as well, since the child may already have held the foreground.
  if (local_tty) set_foreground(STDIN_FILENO, ::getpgrp());
  if (pidfd >= 0) ::close(pidfd);
  if (master >= 0) ::close(master);
  return result;
}

}  // namespace marlin
