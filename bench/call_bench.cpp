// The whole call path on the real programs, in one run: 2 MB of ANSI text
// shown to a telnet caller through marlin-modem, against the host's own
// output path into an in-memory line, a plain loopback TCP copy of the
// same bytes and a ZMODEM download of 2 MB by a binary telnet caller
// through the same modem; the host's CPU for it; the same over the tty: backend on a
// socat pty pair; TCP connect to the first byte of the greeting; hang-up
// to the next "SYSTEM READY" under the run script; and what the host costs
// while it waits for a call and at a menu prompt (wake-ups, CPU).
//
//   call_bench              (idle windows of 2 s, scaled to 30 s;
//                            MARLIN_BENCH_IDLE_SECONDS=30 for full ones)
#include <fcntl.h>
#include <netinet/tcp.h>
#include <termios.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include <filesystem>
#include <random>

#include "../tests/e2e_transfer_support.h"
#include "caller_stream.h"
#include "init.h"
#include "io/io.h"
#include "io/serial.h"
#include "platform/console.h"
#include "platform/fake_line.h"

namespace marlin::bench {
namespace {

using namespace marlin::e2e;

const char START_MARK[] = "BENCH-START";
const char END_MARK[] = "BENCH-END";
constexpr size_t TEXT_BYTES = 2u << 20;
constexpr int TEXT_CALLS = 5;
constexpr int ZMODEM_CALLS = 3;

// About 2 MB of ANSI art and text as a DOS text file: colour changes,
// cursor moves, CP437 graphics, a clear screen every 24 lines.
std::string dos_text() {
  std::string s = std::string(START_MARK) + "\r\n";
  int n = 0;
  while (s.size() < TEXT_BYTES) {
    s += "\x1b[1;3" + std::to_string(n % 8) + ";4" + std::to_string((n / 8) % 8) + "m";
    s += "Message " + std::to_string(n) + ": the quick brown fox \xB3\xC4\xDB jumps over the lazy dog";
    s += "\x1b[0m\x1b[K\r\n";
    if (n % 24 == 23) s += "\x1b[2J\x1b[1;1H";
    ++n;
  }
  s += std::string(END_MARK) + "\r\n";
  return s;
}

// The same text as text_file_show hands it to term_putc (CR LF as LF).
std::string as_lines(const std::string& dos) {
  std::string s;
  for (size_t i = 0; i < dos.size(); ++i)
    if (!(dos[i] == '\r' && i + 1 < dos.size() && dos[i + 1] == '\n')) s += dos[i];
  return s;
}

// The host's output path into an in-memory line: term_puts, the renderer
// and session_putc, an ANSI caller with PC graphics.
double in_memory_chars_per_second(const std::string& text) {
  auto clock = make_system_clock("");
  Console console;
  FakeLine line;  // before the I/O core, which owns the port over it
  Io io(*clock, console);
  local_session_window(io);
  session_set_port(io, serial_open_line(*clock, line, 1));
  output_option(io, OPTION_SET, OUT_ANSI, 255);
  output_option(io, OPTION_SET, OUT_IBM_GRAPHICS, 255);
  double best = 0;
  for (int i = 0; i < 5; ++i) {
    line.output.clear();
    auto t = Steady::now();
    term_puts(io, text.c_str());
    double rate = static_cast<double>(text.size()) / seconds_since(t);
    if (rate > best) best = rate;
  }
  return best;
}

// Seconds a plain loopback TCP copy of `bytes` takes, writer to reader.
double tcp_copy_seconds(const std::string& bytes) {
  int l = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(l, 1);
  socklen_t len = sizeof a;
  ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    int w = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(w, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int r = ::accept(l, nullptr, nullptr);
    auto t = Steady::now();
    std::thread writer([&] {
      size_t done = 0;
      while (done < bytes.size()) {
        ssize_t n = ::write(w, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    });
    size_t got = 0;
    static char buf[1 << 16];
    while (got < bytes.size()) {
      ssize_t n = ::read(r, buf, sizeof buf);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    double s = seconds_since(t);
    writer.join();
    ::close(w);
    ::close(r);
    if (s < best) best = s;
  }
  ::close(l);
  return best;
}

// What the kernel counts for a process: CPU time and wake-ups (switches
// away from it, voluntary or not).
struct ProcessCost {
  double cpu_s = 0;
  long switches = 0;
};

std::optional<ProcessCost> cost_of(pid_t pid) {
  std::string sched = read_file("/proc/" + std::to_string(pid) + "/schedstat");
  std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  if (sched.empty() || status.empty()) return std::nullopt;
  ProcessCost c;
  c.cpu_s = std::strtod(sched.c_str(), nullptr) / 1e9;
  for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
    size_t at = status.find(key);
    if (at != std::string::npos) c.switches += std::atol(status.c_str() + at + std::strlen(key));
  }
  return c;
}

double idle_seconds() {
  const char* s = std::getenv("MARLIN_BENCH_IDLE_SECONDS");
  double v = s ? std::atof(s) : 2.0;
  return v > 0 ? v : 2.0;
}

struct Idle {
  double wakeups_per_second = -1;
  double cpu_ms_per_30s = -1;
};

// The host left alone for a while.
Idle measure_idle(pid_t pid) {
  double window = idle_seconds();
  auto before = cost_of(pid);
  auto t = Steady::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(window));
  auto after = cost_of(pid);
  double wall = seconds_since(t);
  Idle r;
  if (before && after) {
    r.wakeups_per_second = static_cast<double>(after->switches - before->switches) / wall;
    r.cpu_ms_per_30s = (after->cpu_s - before->cpu_s) * 1000.0 * 30.0 / wall;
  }
  return r;
}

struct Show {
  bool ok = false;
  std::string failed_at;  // the text that did not come
  double seconds = 0;  // first text byte to the last
  double host_cpu_s = 0;
  long host_switches = 0;  // times the host stopped (waits, preemption)
  size_t bytes = 0;    // data bytes the caller received
};

// Logs the sysop on and times LOGON1.TXT reaching the caller.
Show log_on_and_show(Stream& s, pid_t host) {
  Show r;
  auto wait_for = [&](const std::string& text, int ms = DEADLINE_MS,
                      const std::function<void(const std::string&)>& on_chunk = nullptr) {
    if (s.expect(text, ms, on_chunk)) return true;
    r.failed_at = text + "\" after \"" + s.tail();
    return false;
  };
  for (const auto& [prompt, keys] : log_on_steps("SYSOP", "", "SECRET")) {
    if (!wait_for(prompt)) return r;
    s.send(keys);
  }
  if (!wait_for(START_MARK)) return r;
  auto t = Steady::now();
  auto cpu0 = cost_of(host);
  size_t bytes0 = s.bytes();
  // The first page pause (the wording init gives it) is answered with
  // continuous output. The prompt may come split across reads: what is kept
  // of the last one is long enough to hold all of it but its last character.
  bool answered = false;
  std::string tail;
  const size_t keep = std::strlen(INIT_MORE_PROMPT) - 1;
  auto more = [&](const std::string& chunk) {
    if (answered) return;
    tail += chunk;
    if (tail.find(INIT_MORE_PROMPT) != std::string::npos) {
      answered = true;
      s.send("C");
    } else if (tail.size() > 4 * keep) {
      tail.erase(0, tail.size() - keep);
    }
  };
  if (!wait_for(END_MARK, 60000, more)) return r;
  r.seconds = seconds_since(t);
  auto cpu1 = cost_of(host);
  if (cpu0 && cpu1) {
    r.host_cpu_s = cpu1->cpu_s - cpu0->cpu_s;
    r.host_switches = cpu1->switches - cpu0->switches;
  }
  r.bytes = s.bytes() - bytes0;
  r.ok = true;
  return r;
}

std::string random_bytes(size_t n) {
  std::string s(n, '\0');
  std::mt19937_64 random(35);
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = random();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

// A ZMODEM download of `payload` by a binary telnet caller through the
// modem, the host started anew (LOGON1.TXT made short), on several calls:
// the best rate in bytes a second, or -1 after printing why not.
double zmodem_rate(System& system, Modem& modem, const std::string& payload) {
  const char* what = "ZMODEM 2 MB, binary telnet (modem)";
  if (::access("/usr/bin/sz", X_OK) != 0 || ::access("/usr/bin/rz", X_OK) != 0 ||
      ::access("/usr/bin/telnet", X_OK) != 0) {
    std::printf("%-34s skipped: lrzsz or telnet is not installed\n", what);
    return -1;
  }
  system.dir.write("LOGON1.TXT", "Welcome back.\r\n");
  system.dir.write("FILES/GAMES/BIG.BIN", payload);
  TempDir received;
  std::filesystem::create_directories(received.path());
  std::vector<double> seconds;
  for (int call = 0; call < ZMODEM_CALLS; ++call) {
    size_t syslog_before = system.syslog().size();
    Host host(system, modem);
    if (!ready_after(system, syslog_before, DEADLINE_MS)) {
      std::printf("%-34s FAILED (the host did not get ready)\n", what);
      return -1;
    }
    Download d;
    {
      BinaryTelnet caller(modem.telnet_port);
      d = zmodem_download(caller, caller.fd(), received.path(), log_on_steps("SYSOP", "", "SECRET"), "big.bin");
      host.process.wait_exit(10000);
    }
    bool same = read_file(received.file("BIG.BIN")) == payload;
    std::filesystem::remove(received.file("BIG.BIN"));
    if (!d.ok || !same) {
      std::printf("%-34s FAILED (%s)\n", what, d.ok ? "the file came through changed" : d.failed_at.c_str());
      return -1;
    }
    seconds.push_back(d.seconds);
  }
  std::sort(seconds.begin(), seconds.end());
  double rate = static_cast<double>(payload.size()) / seconds.front();
  std::printf("%-34s %8.1f ms  %6.1f MB/s  (rz start to exit, best of %zu; median %.1f ms)\n", what,
              seconds.front() * 1000, rate / 1e6, seconds.size(), seconds[seconds.size() / 2] * 1000);
  return rate;
}

bool to_main_menu(Stream& s) {
  for (const auto& [prompt, keys] : main_menu_steps()) {
    if (!s.expect(prompt)) return false;
    s.send(keys);
  }
  return true;
}

void print_show(const char* what, const Show& show, double text_mb, double memory_rate,
                double tcp_s) {
  if (!show.ok) {
    std::printf("%-34s FAILED waiting for \"%s\"\n", what, show.failed_at.c_str());
    return;
  }
  double rate = static_cast<double>(show.bytes) / show.seconds;
  std::printf("%-34s %8.1f ms  %6.1f MB/s  host CPU %6.1f ms  (%.1f ms per MB, goal <= 5)\n", what,
              show.seconds * 1000, rate / 1e6, show.host_cpu_s * 1000, show.host_cpu_s * 1000 / text_mb);
  std::printf("%-34s ratio to in-memory output %.2f (goal >= 0.5), to a TCP copy %.3f\n", "",
              rate / memory_rate, tcp_s / show.seconds);
  // The same comparison in CPU time, which the load of the machine does not
  // change: the rendering alone against all the host did for the text.
  double render_s = static_cast<double>(show.bytes) / memory_rate;
  std::printf("%-34s in-memory time / host CPU %.2f, host stopped %ld times\n", "",
              render_s / show.host_cpu_s, show.host_switches);
}

int run() {
  const std::string text = dos_text();
  const double text_mb = static_cast<double>(text.size()) / (1 << 20);
  const double memory_rate = in_memory_chars_per_second(as_lines(text));
  const double tcp_s = tcp_copy_seconds(text);
  std::printf("text: %.2f MB of ANSI text (LOGON1.TXT)\n", text_mb);
  std::printf("%-34s %8.1f M characters/s\n", "in-memory output (term_puts)", memory_rate / 1e6);
  std::printf("%-34s %8.2f ms  %6.1f MB/s\n", "plain loopback TCP copy", tcp_s * 1000,
              static_cast<double>(text.size()) / tcp_s / 1e6);

  // Through marlin-modem.
  {
    System system;
    if (system.init("SYSOP", "SECRET") != 0) {
      std::fprintf(stderr, "marlin-sysop init failed\n");
      return 1;
    }
    system.dir.write("LOGON1.TXT", text);
    Modem modem(system);
    if (modem.telnet_port <= 0) {
      std::fprintf(stderr, "marlin-modem did not start\n");
      return 1;
    }
    // The text is shown on several calls, each to a host started anew: one
    // show takes a few milliseconds, which the machine's other work can
    // stretch; the median call is printed, and the best.
    std::vector<Show> shows;
    for (int call = 0; call < TEXT_CALLS; ++call) {
      size_t syslog_before = system.syslog().size();
      Host host(system, modem);
      if (!ready_after(system, syslog_before, DEADLINE_MS)) {
        std::fprintf(stderr, "the host did not get ready\n");
        return 1;
      }
      pid_t pid = host.process.pid();
      if (call == 0) {
        Idle waiting = measure_idle(pid);
        std::printf("%-34s %8.2f wake-ups/s  %6.2f ms CPU per 30 s  (goal <= 2, <= 2 ms)\n",
                    "idle, waiting for a call", waiting.wakeups_per_second, waiting.cpu_ms_per_30s);
      }
      auto t = Steady::now();
      TelnetStream caller(tcp_connect(modem.telnet_port));
      if (!caller.expect("\n")) {
        std::fprintf(stderr, "no greeting\n");
        return 1;
      }
      if (call == 0)
        std::printf("%-34s %8.1f ms  (goal < 50 ms)\n", "connect -> first greeting byte",
                    std::chrono::duration<double>(caller.first_byte_at() - t).count() * 1000);
      shows.push_back(log_on_and_show(caller, pid));
      if (shows.back().ok && to_main_menu(caller)) {
        if (call == 0) {
          Idle menu = measure_idle(pid);
          std::printf("%-34s %8.2f wake-ups/s  %6.2f ms CPU per 30 s  (goal <= 2, <= 2 ms)\n",
                      "idle, at a menu prompt", menu.wakeups_per_second, menu.cpu_ms_per_30s);
        }
        caller.send("GY");
        caller.expect("** CALL TERMINATED **", 5000);
      }
      host.process.wait_exit(5000);
      if (!shows.back().ok) break;
    }
    Show show = shows.back();
    if (show.ok) {
      auto by_cpu = [](const Show& a, const Show& b) { return a.host_cpu_s < b.host_cpu_s; };
      std::sort(shows.begin(), shows.end(), by_cpu);
      show = shows[shows.size() / 2];
      std::printf("%-34s median of %zu calls; the best %.1f ms CPU per MB\n", "2 MB to a telnet caller",
                  shows.size(), shows.front().host_cpu_s * 1000 / text_mb);
    }
    print_show("2 MB to a telnet caller (modem)", show, text_mb, memory_rate, tcp_s);
    // The reference of the text's rate: a binary transfer of as many bytes
    // on the same modem.
    double zmodem = zmodem_rate(system, modem, random_bytes(TEXT_BYTES));
    if (show.ok && zmodem > 0) {
      double rate = static_cast<double>(show.bytes) / show.seconds;
      std::printf("%-34s ratio of the text's rate to ZMODEM's %.2f (goal >= 0.5)\n", "", rate / zmodem);
    }
    auto modem_cost = cost_of(modem.process.pid());
    if (modem_cost) {
      auto m0 = *modem_cost;
      std::this_thread::sleep_for(std::chrono::seconds(1));
      auto m1 = cost_of(modem.process.pid());
      if (m1)
        std::printf("%-34s %8.2f ms CPU per second with no call and no host\n", "marlin-modem idle",
                    (m1->cpu_s - m0.cpu_s) * 1000);
    }
  }

  // The tty: backend over a socat pty pair, the caller on the far pty.
  if (::access("/usr/bin/socat", X_OK) == 0) {
    System system;
    if (system.init("SYSOP", "SECRET") == 0) {
      system.dir.write("LOGON1.TXT", text);
      std::string host_side = system.file("ttyS0"), caller_side = system.file("caller");
      Process socat({{"/usr/bin/socat", "pty,raw,echo=0,link=" + host_side, "pty,raw,echo=0,link=" + caller_side},
                     {},
                     system.path(),
                     system.file("socat.log")});
      eventually([&] { return ::access(host_side.c_str(), F_OK) == 0 && ::access(caller_side.c_str(), F_OK) == 0; },
                 5000);
      int fd = ::open(caller_side.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) {
        termios tio;
        if (::tcgetattr(fd, &tio) == 0) {
          ::cfmakeraw(&tio);
          ::tcsetattr(fd, TCSANOW, &tio);
        }
        Stream caller(fd);
        Process::Spec spec;
        spec.argv = {bin_dir() + "/marlin", "-B9600"};
        spec.env = {"MARLIN_CONSOLE=headless", "MARLIN_COM1=tty:" + host_side};
        spec.cwd = system.path();
        spec.output = system.file("host.log");
        Process host(spec);
        Show show = log_on_and_show(caller, host.pid());
        print_show("2 MB over tty: (socat pty pair)", show, text_mb, memory_rate, tcp_s);
        if (show.ok && to_main_menu(caller)) {
          caller.send("GY");
          caller.expect("** CALL TERMINATED **", 5000);
        }
        host.wait_exit(5000);
      } else {
        std::printf("%-34s FAILED (no pty)\n", "2 MB over tty: (socat pty pair)");
      }
    }
  } else {
    std::printf("%-34s skipped: socat is not installed\n", "2 MB over tty: (socat pty pair)");
  }

  // Hang-up to ready for the next call, with the run script.
  {
    System system;
    if (system.init("SYSOP", "SECRET") != 0) return 1;
    int port = free_port();
    Process::Spec spec;
    spec.argv = {"/bin/bash", source_dir() + "/scripts/run.sh", system.path()};
    spec.env = {"MARLIN_CONSOLE=headless", "MARLIN_TELNET=127.0.0.1:" + std::to_string(port),
                "MARLIN_BIN_DIR=" + bin_dir()};
    spec.output = system.file("run.log");
    Process run_script(spec);
    if (!ready_after(system, 0, DEADLINE_MS)) {
      std::printf("%-34s FAILED (not ready)\n", "hang-up -> ready (run.sh)");
      return 1;
    }
    // Several calls, each hung up at the first prompt: the median and the
    // slowest of the times to the next ready line.
    std::vector<double> ready_ms;
    double connect_ms = 0;
    std::string failed;
    for (int call = 0; call < 7 && failed.empty(); ++call) {
      auto t = Steady::now();
      TelnetStream caller(tcp_connect(port));
      bool greeted = caller.expect("\n");
      if (call == 0) connect_ms = std::chrono::duration<double>(caller.first_byte_at() - t).count() * 1000;
      if (!greeted || !caller.expect("What is your first name?")) {
        failed = "no greeting";
        break;
      }
      size_t before = system.syslog().size();
      caller.hang_up();
      auto h = Steady::now();
      if (!ready_after(system, before, DEADLINE_MS)) failed = "not ready again";
      ready_ms.push_back(seconds_since(h) * 1000);
    }
    if (failed.empty()) {
      std::sort(ready_ms.begin(), ready_ms.end());
      std::printf("%-34s %8.1f ms  (median of %zu calls; slowest %.1f ms; goal < 30 ms)\n",
                  "hang-up -> ready (run.sh)", ready_ms[ready_ms.size() / 2], ready_ms.size(), ready_ms.back());
      std::printf("%-34s %8.1f ms\n", "connect -> greeting (run.sh)", connect_ms);
    } else {
      std::printf("%-34s FAILED (%s)\n", "hang-up -> ready (run.sh)", failed.c_str());
    }
    run_script.signal(SIGTERM);
    run_script.wait_exit(5000);
  }
  return 0;
}

}  // namespace
}  // namespace marlin::bench

int main() { return marlin::bench::run(); }
