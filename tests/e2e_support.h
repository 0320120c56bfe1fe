// End-to-end helpers: the real programs started in a temporary system
// directory made by marlin-sysop init, a caller over loopback TCP, and guards
// that stop and reap every process whatever way a test ends.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "session/testing.h"
#include "platform/dos_text.h"
#include "testing/caller_script.h"
#include "testing/dialogues.h"

extern char** environ;

namespace marlin::e2e {

using Steady = std::chrono::steady_clock;

// Real-time deadline of one expectation: generous, since the host's own waits
// (the modem's answer, a second between prompts) run on the real clock.
constexpr int DEADLINE_MS = 20000;
// How long a caller reads a question before answering it with ENTER alone:
// longer than the host lets an ENTER after a single-key answer belong to it.
constexpr int CALLER_READS_QUESTION_MS = 700;

inline std::string bin_dir() {
  const char* env = std::getenv("MARLIN_BIN_DIR");
  return env ? env : MARLIN_BIN_DIR;
}
inline std::string source_dir() {
  const char* env = std::getenv("MARLIN_SOURCE_DIR");
  return env ? env : MARLIN_SOURCE_DIR;
}

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline int ms_left(Steady::time_point end) {
  auto d = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()).count();
  return d > 0 ? static_cast<int>(d) : 0;
}

// Seconds since `t`, for what a benchmark times.
inline double seconds_since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// Polls `done` every 20 ms until it holds or `ms` have passed.
inline bool eventually(const std::function<bool()>& done, int ms = DEADLINE_MS) {
  auto end = Steady::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (ms_left(end) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A child process in its own process group, its output in a file. The
// destructor kills the group and reaps the child.
class Process {
 public:
  struct Spec {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=VALUE added to (and replacing in) ours
    std::string cwd;
    std::string output;            // stdout and stderr; /dev/null when empty
    bool pty = false;              // run on a pseudo-terminal (master in pty_fd)
    unsigned short rows = 0;       // its window size; 0 leaves the default
    unsigned short cols = 0;
  };

  explicit Process(const Spec& spec) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      std::string name = kv.substr(0, kv.find('='));
      // The test decides every setting of the programs it runs.
      bool overridden = name.rfind("MARLIN_", 0) == 0 && name != "MARLIN_BIN_DIR" && name != "MARLIN_SOURCE_DIR";
      for (const std::string& add : spec.env)
        if (add.substr(0, add.find('=')) == name) overridden = true;
      if (!overridden) env.push_back(kv);
    }
    env.insert(env.end(), spec.env.begin(), spec.env.end());
    std::vector<char*> argv, envp;
    std::vector<std::string> args = spec.argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (spec.pty) {
      winsize ws{};
      ws.ws_row = spec.rows;
      ws.ws_col = spec.cols;
      pid_ = forkpty(&pty_fd, nullptr, nullptr, spec.rows ? &ws : nullptr);
    } else {
      pid_ = fork();
    }
    if (pid_ == 0) {
      if (!spec.pty) {
        setpgid(0, 0);
        int in = open("/dev/null", O_RDONLY);
        int out = open(spec.output.empty() ? "/dev/null" : spec.output.c_str(),
                       O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
      }
      if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Process() { stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool running() { return pid_ > 0 && poll_exit(0) == RUNNING; }

  // The exit code (128 + signal for a killed one), or RUNNING after `ms`.
  static constexpr int RUNNING = -1;
  int wait_exit(int ms = DEADLINE_MS) { return poll_exit(ms); }

  void signal(int sig) {
    if (pid_ > 0 && !reaped_) kill(pid_, sig);
  }

  void stop() {
    if (pid_ > 0 && !reaped_) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      reaped_ = true;
    }
    if (pty_fd >= 0) close(pty_fd);
    pty_fd = -1;
  }

  pid_t pid() const { return pid_; }
  int pty_fd = -1;

 private:
  int poll_exit(int ms) {
    if (reaped_) return code_;
    auto end = Steady::now() + std::chrono::milliseconds(ms);
    for (;;) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Whatever it left running goes with it.
        kill(-pid_, SIGKILL);
        return code_;
      }
      if (ms_left(end) == 0) return RUNNING;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int code_ = RUNNING;
};

// The processes of process group `group` that are alive (not zombies), by
// name.
inline std::vector<std::pair<pid_t, std::string>> group_members(pid_t group) {
  std::vector<std::pair<pid_t, std::string>> found;
  DIR* d = opendir("/proc");
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    // A process may end while its file is read (ESRCH): it is simply gone.
    std::string stat;
    int fd = ::open(("/proc/" + std::string(e->d_name) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) continue;
    stat.assign(buf, static_cast<size_t>(n));
    size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::string name = stat.substr(stat.find('(') + 1, close_paren - stat.find('(') - 1);
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close_paren + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z') found.push_back({pid, name});
  }
  closedir(d);
  return found;
}

inline pid_t member_named(pid_t group, const std::string& name) {
  for (auto& [pid, n] : group_members(group))
    if (n == name) return pid;
  return -1;
}

// A system directory made by the real marlin-sysop init.
struct System {
  TempDir dir;
  std::string path() const { return dir.path(); }
  std::string file(const std::string& name) const { return dir.file(name); }
  std::string read(const std::string& name) const { return read_file(file(name)); }

  // The exit code of marlin-sysop init.
  int init(const std::string& sysop, const std::string& password) {
    Process p({{bin_dir() + "/marlin-sysop", "init", dir.path(), "--force", "--sysop", sysop, "--password", password},
               {},
               "",
               dir.file("sysop-init.log")});
    return p.wait_exit();
  }
  std::string syslog() const { return unix_line_ends(read("SYSLOG.TXT")); }
  bool syslog_has(const std::string& text, int ms = DEADLINE_MS) const {
    return eventually([&] { return syslog().find(text) != std::string::npos; }, ms);
  }
};

// marlin-modem for the system: telnet callers on a free loopback port, the
// host's line on a socket in the system directory.
struct Modem {
  // `extra`: more options, to make it behave like other modems and bridges.
  explicit Modem(const System& system, const std::vector<std::string>& extra = {})
      : socket(system.file("marlin-com1.sock")),
        log(system.file("modem.log")),
        process({args(socket, extra), {}, system.path(), log}) {
    eventually([&] { return read_file(log).find("ready") != std::string::npos; }, 5000);
    std::string text = read_file(log);
    telnet_port = port_after(text, "telnet callers on 127.0.0.1:");
    ip232_port = port_after(text, "ip232 host line on 127.0.0.1:");
  }
  static std::vector<std::string> args(const std::string& socket, const std::vector<std::string>& extra) {
    std::vector<std::string> a = {bin_dir() + "/marlin-modem", "--telnet", "127.0.0.1:0", "--line", socket};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  static int port_after(const std::string& text, const std::string& key) {
    size_t at = text.find(key);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
  }
  std::string socket, log;
  Process process;
  int telnet_port = 0;
  int ip232_port = 0;  // with --ip232 127.0.0.1:0
};

// One run of the host in the system directory, console headless, COM1 on the
// modem's socket.
struct Host {
  Host(const System& system, const Modem& modem, const std::string& clock = "",
       std::vector<std::string> args = {})
      : process(spec(system, modem, clock, std::move(args))) {}
  static Process::Spec spec(const System& system, const Modem& modem, const std::string& clock,
                            std::vector<std::string> args) {
    Process::Spec s;
    s.argv = {bin_dir() + "/marlin"};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.env = {"MARLIN_CONSOLE=headless", "MARLIN_COM1=modem:" + modem.socket};
    if (!clock.empty()) s.env.push_back("MARLIN_CLOCK=" + clock);
    s.cwd = system.path();
    s.output = system.file("host.log");
    return s;
  }
  Process process;
};

// Reads a telnet stream as the caller's screen: IAC sequences are skipped,
// NULs dropped, a doubled IAC is one 0xFF.
class TelnetScreen {
 public:
  void feed(const char* data, size_t n, std::string& out) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = static_cast<uint8_t>(data[i]);
      switch (state_) {
        case DATA:
          if (b == 0xFF) state_ = IAC;
          else if (b != 0) out += static_cast<char>(b);
          break;
        case IAC:
          if (b == 0xFF) { out += '\xff'; state_ = DATA; }
          else if (b >= 251 && b <= 254) state_ = OPTION;  // WILL WONT DO DONT
          else if (b == 250) state_ = SUB;
          else state_ = DATA;
          break;
        case OPTION: state_ = DATA; break;
        case SUB: if (b == 0xFF) state_ = SUB_IAC; break;
        case SUB_IAC: state_ = b == 240 ? DATA : SUB; break;
      }
    }
  }

 private:
  enum { DATA, IAC, OPTION, SUB, SUB_IAC } state_ = DATA;
};

// Something a caller reads from and types into: a TCP connection or the
// terminal of a telnet client. `expect` consumes the screen up to the text.
class Terminal {
 public:
  virtual ~Terminal() = default;
  std::string screen;  // everything seen so far
  size_t mark = 0;     // expectations search from here

  // Waits until `text` appears after the mark; moves the mark past it.
  bool expect(const std::string& text, int ms = DEADLINE_MS) {
    auto end = Steady::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t at = screen.find(text, mark);
      if (at != std::string::npos) {
        mark = at + text.size();
        return true;
      }
      if (ms_left(end) == 0) return false;
      if (!pump(ms_left(end))) {
        // The stream ended: only what arrived before counts.
        at = screen.find(text, mark);
        if (at == std::string::npos) return false;
        mark = at + text.size();
        return true;
      }
    }
  }
  // Waits for a menu's prompt as expect does, answering with ENTER each
  // pause that comes before it (a result the menu keeps until it is read).
  bool expect_after_pauses(const std::string& prompt, int ms = DEADLINE_MS) {
    const std::string pause = "Press <ENTER> to Continue: ";
    auto end = Steady::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t at = screen.find(prompt, mark), paused = screen.find(pause, mark);
      if (paused != std::string::npos && (at == std::string::npos || paused < at)) {
        mark = paused + pause.size();
        answer("\r");
        continue;
      }
      if (at != std::string::npos) {
        mark = at + prompt.size();
        return true;
      }
      if (ms_left(end) == 0 || !pump(ms_left(end))) return false;
    }
  }
  // True when the other end closes within the time.
  bool closed(int ms = DEADLINE_MS) {
    auto end = Steady::now() + std::chrono::milliseconds(ms);
    while (pump(ms_left(end)))
      if (ms_left(end) == 0) return false;
    return eof_;
  }
  // An answer typed once the question has been read: an ENTER that comes
  // at once after a single-key answer belongs to that answer.
  void answer(const std::string& keys) {
    if (answer_starts_with_enter(keys)) std::this_thread::sleep_for(std::chrono::milliseconds(CALLER_READS_QUESTION_MS));
    send(keys);
  }
  void send(const std::string& keys) {
    size_t done = 0;
    while (fd_ >= 0 && done < keys.size()) {
      ssize_t n = ::write(fd_, keys.data() + done, keys.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // The part of the screen not yet matched, for failure messages.
  std::string rest() const { return screen.substr(mark); }

 protected:
  // Reads what arrives within `ms`; false once the stream has ended.
  bool pump(int ms) {
    if (eof_ || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    take(buf, static_cast<size_t>(n));
    return true;
  }
  virtual void take(const char* data, size_t n) { screen.append(data, n); }
  int fd_ = -1;
  bool eof_ = false;
};

// Waits for each prompt of `steps` in turn and answers it (the dialogues
// of testing/dialogues.h); empty when all went, else the prompt not seen
// and the screen after it.
inline std::string dialogue(Terminal& t, const Steps& steps, int ms = DEADLINE_MS) {
  for (const auto& [prompt, keys] : steps) {
    // A result shown before the menu clears waits for ENTER: the caller
    // reads it and goes on.
    if (!t.expect_after_pauses(prompt, ms)) return "waiting for \"" + prompt + "\":\n" + t.rest();
    // A caller reads a question before answering it with ENTER alone; an
    // ENTER sooner after a single-key answer belongs to that answer.
    t.answer(keys);
  }
  return {};
}

// How often `what` stands in `text` (overlapping ones too).
inline size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A TCP connection to `port` on the loopback address; -1 when refused.
inline int tcp_connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A loopback port nobody listens on just now (0 when none could be had).
inline int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// A caller over TCP to the modem's telnet port.
class Caller : public Terminal {
 public:
  explicit Caller(int port) { fd_ = tcp_connect(port); }
  ~Caller() override { hang_up(); }
  bool connected() const { return fd_ >= 0; }
  void hang_up() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void take(const char* data, size_t n) override { telnet_.feed(data, n, screen); }
  TelnetScreen telnet_;
};

// A client program on a pseudo-terminal; what it prints is the screen (NULs
// left out).
class PtyClient : public Terminal {
 public:
  explicit PtyClient(const Process::Spec& spec) : process_(spec) { fd_ = process_.pty_fd; }
  Process& process() { return process_; }

 private:
  void take(const char* data, size_t n) override {
    for (size_t i = 0; i < n; ++i)
      if (data[i] != 0) screen += data[i];
  }
  Process process_;
};

// Debian's telnet client on a pseudo-terminal, calling the modem.
class TelnetClient : public PtyClient {
 public:
  explicit TelnetClient(int port)
      : PtyClient({{"/usr/bin/telnet", "127.0.0.1", std::to_string(port)}, {"TERM=dumb"}, "", "", true}) {}
};

}  // namespace marlin::e2e
