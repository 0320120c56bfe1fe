// The I/O core's costs: the CPU a key wait burns while nobody types (it must
// block, not spin), how fast output streams through term_puts, the
// renderer and the caller's line, a character at a time and in runs, and
// the CPU a text file costs on the way from its file to a modem's socket.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "data/config.h"
#include "data/user_record.h"
#include "files/text_show.h"
#include "io/io.h"
#include "io/session_state.h"
#include "io/serial.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/fake_line.h"
#include "platform/line_ip232.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

// The real clock, with a hook at every wait so the benchmark can type the
// key that ends the wait once its time is up. The fake line cannot wake a
// wait, so no wait runs past that time: a real line would end it there.
class HookedClock : public Clock {
 public:
  HookedClock() : real_(make_system_clock("")) {}
  uint32_t ticks() override { return real_->ticks(); }
  DateTime now() override { return real_->now(); }
  void wait_for_input(const int* fds, int nfds, int ms) override { wait_for_io(fds, nfds, -1, ms); }
  void wait_for_io(const int* fds, int nfds, int out_fd, int ms) override {
    if (key_at != std::chrono::steady_clock::time_point{}) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(key_at - std::chrono::steady_clock::now());
      if (left.count() < ms) ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    real_->wait_for_io(fds, nfds, out_fd, ms);
    ++waits;
    if (on_wait) on_wait();
  }
  void sleep_ms(int ms) override { real_->sleep_ms(ms); }
  int64_t ms_until_ticks(uint32_t n) override { return real_->ms_until_ticks(n); }
  std::function<void()> on_wait;
  long waits = 0;
  std::chrono::steady_clock::time_point key_at{};  // when the key is typed

 private:
  std::unique_ptr<Clock> real_;
};

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wait_seconds() {
  const char* s = std::getenv("MARLIN_BENCH_WAIT_SECONDS");
  double v = s ? std::atof(s) : 10.0;
  return v > 0 ? v : 10.0;
}

// A key wait with a caller on the line and the supervision on, left alone
// for ten seconds.
void BM_KeyWaitIdleCpu(benchmark::State& state) {
  const double seconds = wait_seconds();
  for (auto _ : state) {
    HookedClock clock;
    Console console;
    FakeLine line;  // before the I/O core, which owns the port over it
    Io io(clock, console);
    session_set_port(io, serial_open_line(clock, line, 1));
    input_option(io, OPTION_SET, IN_CHECK_CARRIER, 255);
    input_option(io, OPTION_SET, IN_TIMEOUT, 255);
    input_option(io, OPTION_SET, IN_TIMEOUT_MINUTES, 10);
    time_limit_start(io, 60);
    auto start = std::chrono::steady_clock::now();
    clock.key_at = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(seconds));
    clock.on_wait = [&] {
      std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
      if (d.count() >= seconds) line.input = "x";
    };
    double cpu0 = cpu_seconds();
    int key = session_wait_key(io);
    double cpu = cpu_seconds() - cpu0;
    std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(key);
    state.SetIterationTime(wall.count());
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall.count();
    state.counters["waits_per_second"] = clock.waits / wall.count();
  }
}
BENCHMARK(BM_KeyWaitIdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// About 1 MB of ANSI art and text: colour changes, cursor moves and lines.
std::string ansi_text() {
  std::string s;
  int n = 0;
  while (s.size() < (1u << 20)) {
    s += "\x1b[1;3" + std::to_string(n % 8) + ";4" + std::to_string((n / 8) % 8) + "m";
    s += "Message " + std::to_string(n) + ": the quick brown fox \xB3\xC4\xDB jumps over the lazy dog";
    s += "\x1b[0m\x1b[K\n";
    if (n % 24 == 23) s += "\x1b[2J\x1b[1;1H";
    ++n;
  }
  return s;
}

void stream(benchmark::State& state, bool ansi_caller, bool in_runs) {
  HookedClock clock;
  Console console;
  FakeLine line;  // before the I/O core, which owns the port over it
  Io io(clock, console);
  local_session_window(io);
  session_set_port(io, serial_open_line(clock, line, 1));
  output_option(io, OPTION_SET, OUT_ANSI, ansi_caller ? 255 : 0);
  output_option(io, OPTION_SET, OUT_IBM_GRAPHICS, 255);
  const std::string text = ansi_text();
  for (auto _ : state) {
    line.output.clear();
    if (in_runs) term_write(io, text);
    else term_puts(io, text.c_str());
    benchmark::DoNotOptimize(line.output.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["chars_per_second"] =
      benchmark::Counter(static_cast<double>(text.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

// One character at a time (prompts and short texts) and in runs (text files).
void BM_TermPutsAnsiCaller(benchmark::State& state) { stream(state, true, false); }
void BM_TermPutsPlainCaller(benchmark::State& state) { stream(state, false, false); }
void BM_TermWriteAnsiCaller(benchmark::State& state) { stream(state, true, true); }
void BM_TermWritePlainCaller(benchmark::State& state) { stream(state, false, true); }
BENCHMARK(BM_TermPutsAnsiCaller)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TermPutsPlainCaller)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TermWriteAnsiCaller)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TermWritePlainCaller)->Unit(benchmark::kMillisecond);

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// text_list_show of 1 MB of DOS ANSI text to a caller behind a modem's
// socket (the ip232 line, carrier on), a thread in the modem's place reading
// all of it; the CPU of the showing thread alone, per MB. The caller's
// terminal: ANSI colour, PC characters shown as '*' (arg 0, the one of
// call_bench), as they are (1) or as UTF-8 (2).
void BM_TextFileToModemSocket(benchmark::State& state) {
  const uint16_t graphics[] = {0, TERM_IBM_GRAPHICS, TERM_IBM_GRAPHICS | TERM_UTF8};
  const uint16_t pc_characters = graphics[state.range(0)];
  std::string text;
  for (char c : ansi_text()) {
    if (c == '\n') text += '\r';
    text += c;
  }
  TempDir dir;
  dir.write("TEXT.TXT", text);
  auto clock = make_system_clock("");
  Console console;
  Config config;
  SessionState session;
  session.home_dir = dir.path();
  UserRecord user;
  user.set_terminal_lines(0);
  FakeEnvironment env;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  const uint8_t carrier[2] = {IP232_ESCAPE, IP232_CARRIER};
  if (::write(pair[1], carrier, 2) != 2) {
    state.SkipWithError("carrier");
    return;
  }
  std::thread modem([fd = pair[1]] {
    static char buf[1 << 16];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
  });
  double cpu = 0;
  {
    Io io(*clock, console);
    local_session_window(io);
    session_set_port(io, serial_open_owned(*clock, std::make_unique<Ip232Line>(pair[0]), 1));
    TerminalSettings terminal;
    terminal.flags = TERM_ANSI_COLOR | TERM_LINE_FEEDS | pc_characters;
    terminal.width = 80;
    apply_terminal_settings(io, terminal);
    input_option(io, OPTION_SET, IN_CHECK_CARRIER, 255);
    time_limit_start(io, 60);
    FileContext fc(io, config, session, user, env);
    for (auto _ : state) {
      double t = thread_cpu_seconds();
      benchmark::DoNotOptimize(text_list_show(fc, "TEXT.TXT"));
      io_flush(io);
      while (serial_output_pending(io.port.get()) > 0) io_idle(io, 1);
      cpu += thread_cpu_seconds() - t;
    }
  }  // the port and its line close, which ends the modem's reads
  modem.join();
  ::close(pair[1]);
  double mb = static_cast<double>(text.size()) / (1 << 20) * static_cast<double>(state.iterations());
  state.counters["cpu_ms_per_MB"] = cpu * 1000.0 / mb;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TextFileToModemSocket)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
