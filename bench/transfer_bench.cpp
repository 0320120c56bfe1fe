// A ZMODEM download of 20 MB on the real programs, in one run: a raw TCP
// caller and a binary telnet caller fetch the file through marlin-modem, the
// host running sz from its protocol menu on the caller's line and the caller
// running rz; against sz piped straight into rz on the same machine. Prints
// the times, the rates and the ratio to the direct pipe (goal >= 0.5).
//
//   transfer_bench          (MARLIN_BENCH_MB=N for another size)
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>

#include "../tests/e2e_transfer_support.h"

namespace marlin::bench {
namespace {

using namespace marlin::e2e;

// The fixed seed makes the payload the same on each run, so times can be compared between runs.
// The loop fills whole 8-byte words, and a tail shorter than that stays zero: n = 20 gives 16
// random bytes and 4 zeros. Sizes from run() are whole megabytes, which leave no tail.
std::string random_bytes(size_t n) {
  std::string s(n, '\0');
  std::mt19937_64 random(20);
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = random();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

// sz in `from` and rz in `to`, talking over a socket pair; seconds, or -1.
double direct_pipe_seconds(const std::string& from, const std::string& name, const std::string& to) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  // The child talks through descriptors 0 and 1, both copies of its socket end. dup2 copies don't
  // carry close-on-exec, so these two survive execv while the original pair closes. Neither
  // program then holds its partner's end open, and when one exits the other reads end of file.
  auto start = [](const std::vector<std::string>& argv, int fd, const std::string& dir) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fd, 0);
      ::dup2(fd, 1);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      if (::chdir(dir.c_str()) != 0) _exit(126);
      // execv takes pointers to writable chars, so they point into a copy of the const argv, which
      // must live until the call; the null pointer ends the list.
      std::vector<std::string> copy = argv;
      std::vector<char*> args;
      for (auto& a : copy) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      // Reached only when execv fails. The nonzero status, like 126 above, turns the measured
      // result into -1.
      _exit(127);
    }
    return pid;
  };
  // The clock starts before the forks and stops after both exits, so program startup counts in the
  // direct time.
  auto t = Steady::now();
  pid_t sender = start({"/usr/bin/sz", "-q", name}, pair[0], from);
  pid_t receiver = start({"/usr/bin/rz", "-q", "-y"}, pair[1], to);
  ::close(pair[0]);
  ::close(pair[1]);
  int s1 = 0, s2 = 0;
  ::waitpid(sender, &s1, 0);
  ::waitpid(receiver, &s2, 0);
  double seconds = seconds_since(t);
  bool ok = WIFEXITED(s1) && WEXITSTATUS(s1) == 0 && WIFEXITED(s2) && WEXITSTATUS(s2) == 0;
  return ok ? seconds : -1;
}

int run() {
  if (::access("/usr/bin/sz", X_OK) != 0 || ::access("/usr/bin/rz", X_OK) != 0) {
    std::printf("transfer_bench skipped: lrzsz is not installed\n");
    return 0;
  }
  // Writing to a connection the other side has closed now returns an error instead of ending the
  // benchmark.
  std::signal(SIGPIPE, SIG_IGN);
  size_t mb = 20;
  // Text that is no number reads as 0 and is raised to 1 MB.
  if (const char* e = std::getenv("MARLIN_BENCH_MB")) mb = static_cast<size_t>(std::max(1, std::atoi(e)));
  const std::string payload = random_bytes(mb << 20);

  System system;
  if (system.init("BENCH SYSOP", "SECRET") != 0) {
    std::fprintf(stderr, "marlin-sysop init failed\n");
    return 1;
  }
  system.dir.write("FILES/GAMES/BIG.BIN", payload);
  TempDir received;
  std::filesystem::create_directories(received.path());

  double direct = direct_pipe_seconds(system.file("FILES/GAMES"), "BIG.BIN", received.path());
  // Exit codes alone don't prove the transfer, so the bytes are compared too.
  bool direct_ok = direct > 0 && read_file(received.file("BIG.BIN")) == payload;
  // A copy left here would let a later pass that received nothing compare as equal.
  std::filesystem::remove(received.file("BIG.BIN"));
  const double size_mb = static_cast<double>(payload.size()) / (1 << 20);
  std::printf("file: %zu MB of random bytes, ZMODEM (sz -q / rz -q -y of lrzsz)\n", mb);
  if (!direct_ok) {
    std::printf("%-38s FAILED\n", "sz piped into rz");
    return 1;
  }
  std::printf("%-38s %8.1f ms  %7.1f MB/s\n", "sz piped into rz", direct * 1000, size_mb / direct);

  // Port 0 lets the kernel pick free ports; the numbers are read back from the log once it says
  // "ready".
  Process modem({{bin_dir() + "/marlin-modem", "--telnet", "127.0.0.1:0", "--raw", "127.0.0.1:0", "--line",
                  system.file("marlin-com1.sock")},
                 {},
                 system.path(),
                 system.file("modem.log")});
  if (!eventually([&] { return system.read("modem.log").find("ready") != std::string::npos; }, 5000)) {
    std::fprintf(stderr, "marlin-modem did not start\n");
    return 1;
  }
  auto port_after = [&](const std::string& key) {
    std::string log = system.read("modem.log");
    size_t at = log.find(key);
    return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + key.size());
  };
  const int raw_port = port_after("raw callers on 127.0.0.1:");
  const int telnet_port = port_after("telnet callers on 127.0.0.1:");

  for (int telnet = 0; telnet < 2; ++telnet) {
    const char* what = telnet ? "through marlin-modem, binary telnet" : "through marlin-modem, raw TCP";
    // The second pass must not take the first host's ready line for its own, so the search starts
    // at the old end of the log.
    size_t syslog_before = system.syslog().size();
    Process::Spec spec;
    spec.argv = {bin_dir() + "/marlin"};
    spec.env = {"MARLIN_CONSOLE=headless", "MARLIN_COM1=modem:" + system.file("marlin-com1.sock")};
    spec.cwd = system.path();
    spec.output = system.file("host.log");
    Process host(spec);
    if (!eventually([&] {
          return system.syslog().find("SYSTEM READY FOR ACCESS ON", syslog_before) != std::string::npos;
        })) {
      std::printf("%-38s FAILED (the host did not get ready)\n", what);
      continue;
    }
    Download d;
    if (telnet) {
      BinaryTelnet caller(telnet_port);
      d = zmodem_download(caller, caller.fd(), received.path(), log_on_steps("BENCH", "SYSOP", "SECRET"), "big.bin");
    } else {
      RawCaller caller(raw_port);
      d = zmodem_download(caller, caller.fd(), received.path(), log_on_steps("BENCH", "SYSOP", "SECRET"), "big.bin");
    }
    // The next pass starts another host on the same modem socket, so this one is given time to
    // leave first.
    host.wait_exit(10000);
    bool same = read_file(received.file("BIG.BIN")) == payload;
    std::filesystem::remove(received.file("BIG.BIN"));
    if (!d.ok || !same) {
      std::printf("%-38s FAILED (%s)\n", what, d.ok ? "the file came through changed" : d.failed_at.c_str());
      continue;
    }
    // Both transfers carry the same bytes, so dividing the times gives the ratio of the rates: 100
    // ms direct against 200 ms here prints 0.50.
    std::printf("%-38s %8.1f ms  %7.1f MB/s  ratio to the pipe %.2f (goal >= 0.5)\n", what, d.seconds * 1000,
                size_mb / d.seconds, direct / d.seconds);
  }
  return 0;
}

}  // namespace
}  // namespace marlin::bench

int main() { return marlin::bench::run(); }
