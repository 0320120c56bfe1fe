// marlin-modem throughput and idle cost. A 10 MB stream with many 0xFF bytes
// goes from the host's side through the real marlin-modem to a telnet caller
// on loopback, and the same bytes through a plain socket relay in this
// process; the ratio of the two is the figure. Then the CPU time an idle
// marlin-modem uses over 10 seconds.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ip232.h"
#include "telnet_codec.h"

namespace {

// Both stream benchmarks move exactly this many bytes in an iteration, and RatioReporter
// multiplies by it again to get the rates, so a payload of another length would make the ratio
// wrong.
constexpr size_t STREAM = 10 * 1024 * 1024;
// ReportRuns fills these in bytes per second and main reads them after the runs. Zero means that
// the benchmark did not run, as when a filter left it out.
double modem_rate = 0, relay_rate = 0;

std::string payload() {
  std::string s(STREAM, '\0');
  // The index decides each byte, so every run sends the same stream: i = 4 gives 0xFF, i = 1 gives
  // 7, and i = 37 gives 259, cut to 3. A few other positions also come out as 0xFF, such as i = 73
  // with 511.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i % 4 == 0 ? 0xFF : i * 7);
  return s;
}

// A write may take only part of the buffer, so the loop goes on from where the last one stopped.
// An error ends it early without a word to the caller.
void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// The port number logged after `label`, or 0.
int port_after(const std::string& log, const std::string& label) {
  size_t at = log.find(label);
  if (at == std::string::npos) return 0;
  // atoi stops at the first character that is no digit, so the label has to end right before the
  // number.
  return std::atoi(log.c_str() + at + label.size());
}

int tcp_connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

// Runs marlin-modem as a child for as long as the object lives. The constructor returns once the
// child has logged "ready" or its log has ended; telnet_port stays 0 if no port was found.
struct Modem {
  pid_t pid = -1;
  int telnet_port = 0;
  std::string path;
  Modem() {
    path = (std::filesystem::temp_directory_path() /
            ("marlin-modem-bench-" + std::to_string(getpid()) + ".sock")).string();
    int err[2];
    if (pipe(err) != 0) return;
    pid = fork();
    if (pid == 0) {
      // The child's stderr becomes the pipe, which is how the parent gets to read its log.
      dup2(err[1], 2);
      std::string bin = std::string(MARLIN_BIN_DIR) + "/marlin-modem";
      execl(bin.c_str(), "marlin-modem", "--telnet", "127.0.0.1:0", "--line", path.c_str(),
            static_cast<char*>(nullptr));
      // Reached only when execl fails. It ends the child without flushing stdio buffers copied
      // from the parent, and the closed pipe then ends the parent's read loop.
      _exit(127);
    }
    // While the parent held its own write end, read could never report the end of the log, and a
    // child that died early would leave the loop below waiting forever.
    close(err[1]);
    std::string log;
    char buf[512];
    while (log.find("ready") == std::string::npos) {
      ssize_t n = read(err[0], buf, sizeof buf);
      if (n <= 0) break;
      log.append(buf, static_cast<size_t>(n));
    }
    close(err[0]);
    // Port 0 on the command line lets the system choose a free port, so the real one is known only
    // from the log. That line must come before "ready", where reading stops.
    telnet_port = port_after(log, "telnet callers on 127.0.0.1:");
  }
  ~Modem() {
    // The check matters because kill with pid -1 would signal every process this user may signal.
    // Waiting afterwards reaps the child, so it is gone before another Modem uses the same socket
    // path.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  // User plus system time so far, in clock ticks, or -1 when the stat file cannot be opened.
  long cpu_ticks() const {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return -1;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The process name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last one.
    const char* p = std::strrchr(buf, ')');
    long utime = 0, stime = 0;
    // Fields after the name: state, then 10 more, then utime and stime.
    std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime);
    return utime + stime;
  }
};

int unix_connect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

// Reads from fd until `text` has been seen.
void read_for(int fd, const std::string& text) {
  // Everything read is kept, so a text split over two reads is still found. Bytes that arrive
  // after it in the same read are dropped with the buffer.
  std::string acc;
  char buf[4096];
  while (acc.find(text) == std::string::npos) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    acc.append(buf, static_cast<size_t>(n));
  }
}

void BM_ModemToTelnetCaller(benchmark::State& state) {
  static const std::string data = payload();
  Modem modem;
  int host = unix_connect(modem.path);
  // Turns echo off and sets the modem to answer on the first ring, so the host need not send an
  // answer command when the caller connects.
  write_all(host, "ATE0S0=1\r", 9);
  read_for(host, "OK");
  int caller = tcp_connect(modem.telnet_port);
  // The length is given because the string holds zero bytes; without it the copy would stop at the
  // first one, after 11 of the 15 bytes.
  const std::string agree("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00", 15);
  write_all(caller, agree.data(), agree.size());
  read_for(host, "CONNECT");
  std::string framed;
  // Framed once before the timed loop, so the cost of encoding stays out of the figure.
  marlin::ip232_encode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), framed);
  // Waits until the modem has taken the agreement, so the stream goes binary.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  marlin::TelnetCodec codec;
  codec.force_binary(true, true);
  std::vector<char> buf(256 * 1024);
  for (auto _ : state) {
    // The stream is far larger than the socket buffers. Writing it all before reading would block
    // this thread for good once they were full.
    std::thread writer([&] { write_all(host, framed.data(), framed.size()); });
    size_t got = 0;
    std::string out, replies;
    while (got < data.size()) {
      ssize_t n = read(caller, buf.data(), buf.size());
      if (n <= 0) break;
      out.clear();
      codec.decode(reinterpret_cast<const uint8_t*>(buf.data()), static_cast<size_t>(n), out,
                   replies);
      // Decoded bytes are counted, not those on the wire, where telnet doubles each 0xFF. Counting
      // raw bytes would end the iteration too early.
      got += out.size();
    }
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  close(caller);
  close(host);
}

// The baseline has the same shape as the modem path, a Unix socket in and loopback TCP out, but
// the thread between them only copies.
void BM_PlainSocketRelay(benchmark::State& state) {
  static const std::string data = payload();
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  socklen_t len = sizeof a;
  // The address was bound with port 0, so the port the system chose has to be asked for.
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  // The connection completes in the listener's backlog, so one thread can connect first and accept
  // afterwards.
  int caller = tcp_connect(ntohs(a.sin_port));
  int relay_out = accept(listener, nullptr, nullptr);
  close(listener);
  std::thread relay([&] {
    std::vector<char> buf(64 * 1024);
    for (;;) {
      ssize_t n = read(pair[1], buf.data(), buf.size());
      if (n <= 0) break;
      write_all(relay_out, buf.data(), static_cast<size_t>(n));
    }
  });
  std::vector<char> buf(256 * 1024);
  for (auto _ : state) {
    std::thread writer([&] { write_all(pair[0], data.data(), data.size()); });
    size_t got = 0;
    while (got < data.size()) {
      ssize_t n = read(caller, buf.data(), buf.size());
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  // Ends the relay thread's input, so its read returns 0 and join can finish. The descriptors are
  // closed only after that, as the thread uses them.
  shutdown(pair[0], SHUT_WR);
  relay.join();
  close(pair[0]);
  close(pair[1]);
  close(relay_out);
  close(caller);
}

void BM_IdleModemCpu(benchmark::State& state) {
  for (auto _ : state) {
    Modem modem;
    // The constructor has already waited for "ready", so start-up before that point is not
    // counted.
    long before = modem.cpu_ticks();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    long after = modem.cpu_ticks();
    // Ticks become milliseconds: at 100 ticks a second, 3 ticks are 30 ms, and nothing finer than
    // 10 ms shows.
    state.counters["cpu_ms_per_10s"] =
        static_cast<double>(after - before) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
}

// Wall time is used because much of the work happens in other threads or in the modem's process,
// which this thread's CPU time leaves out.
BENCHMARK(BM_ModemToTelnetCaller)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSocketRelay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleModemCpu)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Collects the two rates to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // The accumulated time covers all iterations: 20 of them in 0.5 s give 20 * 10485760 / 0.5,
      // about 419 MB/s.
      double rate = r.real_accumulated_time > 0
                        ? static_cast<double>(r.iterations) * STREAM / r.real_accumulated_time
                        : 0;
      // Runs are recognised by part of the function's name, so renaming a benchmark means changing
      // the text here too, or no ratio is printed.
      if (r.benchmark_name().find("ModemToTelnet") != std::string::npos) modem_rate = rate;
      if (r.benchmark_name().find("PlainSocketRelay") != std::string::npos) relay_rate = rate;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A write to a closed socket then fails with an error that write_all handles, instead of killing
  // the program. The setting also passes through exec to marlin-modem, whose log pipe loses its
  // reader after start-up.
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (modem_rate > 0 && relay_rate > 0) {
    std::printf("modem %.1f MB/s, plain relay %.1f MB/s, ratio modem/relay %.2f\n",
                modem_rate / 1e6, relay_rate / 1e6, modem_rate / relay_rate);
  }
  benchmark::Shutdown();
  return 0;
}
