// marlin-modem end to end: the real program, callers over loopback TCP, the
// host side on a Unix-domain socket, and one call from the system's telnet.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ip232.h"

namespace marlin {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::string_literals;
// A limit, not a delay: a wait ends as soon as its condition holds, so only a failing test spends
// the full five seconds.
constexpr int WAIT_MS = 5000;

// The environment variable wins over the macro of the same name that the build supplies, so a
// built test can be pointed at another directory's program without compiling it again.
std::string bin_dir() {
  const char* env = std::getenv("MARLIN_BIN_DIR");
  return env ? env : MARLIN_BIN_DIR;
}

// Reads from `fd` into `acc` until `done` holds or the wait runs out.
bool read_until(int fd, std::string& acc, const std::function<bool()>& done,
                int ms = WAIT_MS) {
  // The deadline is fixed once, so a peer that keeps sending small pieces cannot stretch the wait.
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  // The condition is tried before the first poll, so text already in `acc` counts without another
  // read. HostEnd::wait depends on this: its condition also does the decoding, and must run after
  // each read.
  while (!done()) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout and an interrupted poll are treated alike: go round again and let the time check
    // above decide.
    if (poll(&p, 1, left) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    // End of stream and a read error both end the wait at once. A pseudo-terminal whose other side
    // has closed may report an error instead of 0, so the two are not told apart.
    if (n <= 0) return done();
    acc.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// True when the peer closes `fd` within the wait.
bool sees_close(int fd, int ms = WAIT_MS) {
  // Whatever arrives before the close is read and thrown away, so a test that wants the peer's
  // last words must read them before calling this.
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    // Polling in slices of 100 ms means the wait can overrun by up to that much. A negative
    // descriptor is ignored by poll, so a failed connect ends in false, not in a close seen.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return true;
  }
  return false;
}

// The port number logged after `label`, or 0.
int port_after(const std::string& log, const std::string& label) {
  size_t at = log.find(label);
  if (at == std::string::npos) return 0;
  return std::atoi(log.c_str() + at + label.size());
}

// Goes on after short writes until all is sent. An error ends it without a report; the test
// notices at its next wait, when the expected answer does not come.
void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// A running marlin-modem, stopped when the test ends however it ends.
class ModemProcess {
 public:
  explicit ModemProcess(std::vector<std::string> extra = {}) {
    // The process id keeps test programs running side by side apart, and the counter keeps apart
    // the modems started within one of them.
    dir_ = std::filesystem::temp_directory_path() /
           ("marlin-modem-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    socket_path = (dir_ / "com1.sock").string();
    // A bank of lines is given their sockets as a pattern.
    bool bank = std::find(extra.begin(), extra.end(), "--lines") != extra.end();
    // The modem puts the line number in place of %d; line_socket() builds the same names, so the
    // two must be changed together.
    std::string line = bank ? (dir_ / "com%d.sock").string() : socket_path;
    std::vector<std::string> args = {bin_dir() + "/marlin-modem", "--telnet", "127.0.0.1:0",
                                     "--raw", "127.0.0.1:0", "--line", line};
    args.insert(args.end(), extra.begin(), extra.end());
    int err[2];
    // On failure `pid` and `stderr_fd` are still -1, so the destructor has nothing to stop or
    // close.
    if (pipe(err) != 0) return;
    pid = fork();
    if (pid == 0) {
      // The child's stderr becomes the pipe, which is how the parent gets the log. The two
      // original descriptors are then surplus.
      dup2(err[1], 2);
      close(err[0]);
      close(err[1]);
      // execv wants a null-terminated array of writable pointers. They point into the strings of
      // `args`, which must not change between here and the exec.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when exec fails. _exit skips the exit handlers and buffered output that the
      // fork copied from the test program.
      _exit(127);
    }
    // The parent must let go of the write end; otherwise a modem that dies at startup would never
    // show as end of stream and the wait below would run its full time.
    close(err[1]);
    stderr_fd = err[0];
    // Port 0 on the command line lets the kernel pick free ports, so the real numbers are known
    // only from the log. They are parsed once, so both lines must be in the log by the time
    // "ready" is seen.
    read_until(stderr_fd, log, [&] { return log.find("ready") != std::string::npos; });
    telnet_port = port_after(log, "telnet callers on 127.0.0.1:");
    raw_port = port_after(log, "raw callers on 127.0.0.1:");
  }
  ~ModemProcess() {
    // The test matters: kill with pid -1 would signal every process the user is allowed to signal.
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (stderr_fd >= 0) close(stderr_fd);
    // The overload with an error code does not throw, and an exception leaving a destructor would
    // end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Stops it with SIGTERM; its exit status.
  int terminate() {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The process has been reaped and its number may be given to another, so the destructor must
    // not signal it.
    pid = -1;
    return status;
  }

  // Numbers count from 1, as the modem numbers the lines of a bank.
  std::string line_socket(int number) const {
    return (dir_ / ("com" + std::to_string(number) + ".sock")).string();
  }

  pid_t pid = -1;
  int stderr_fd = -1;
  int telnet_port = 0, raw_port = 0;
  // `log` holds only what has been read from the pipe so far. A test that looks for a later
  // message, or for the lack of one, has to call read_until on `stderr_fd` first.
  std::string socket_path, log;

 private:
  std::filesystem::path dir_;
  static inline int counter_ = 0;
};

// Returns a connected socket that the test must close, or -1. Success means only that the kernel
// completed the connection; the modem may not have accepted it yet, so tests wait for RING,
// CONNECT or a log line before relying on the call.
int tcp_connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The host's end of the line: ip232 decoded into data and the last status.
struct HostEnd {
  int fd = -1;
  Ip232Decoder decoder;
  // Grows over all waits, and wait_text searches it from the start. Clear it before waiting for a
  // text that may have come before, or the old one satisfies the wait.
  std::string data;
  // -1 until the first status arrives, so wait_status(0) on a new connection needs a real report
  // from the modem.
  int status = -1;

  explicit HostEnd(const std::string& path) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    // `fd` goes back to -1 on failure, which is what the tests' ASSERT_GE(host.fd, 0) looks for.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~HostEnd() { hang_up_socket(); }
  // Can be called more than once: the descriptor is forgotten after closing, so the destructor
  // cannot close a number that has since been reused.
  void hang_up_socket() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  // Only data goes through the encoder. Control sequences are written to the socket directly, as
  // dtr() does, since framing would turn them into data.
  void send(const std::string& s) {
    std::string framed;
    ip232_encode(reinterpret_cast<const uint8_t*>(s.data()), s.size(), framed);
    write_all(fd, framed);
  }
  void dtr(bool up) { write_all(fd, ip232_control(up ? IP232_DTR_UP : IP232_DTR_DOWN)); }
  // The bytes pass through `raw`: read_until appends to it, then the condition decodes it into
  // `data` and `status` and clears it. Without the clear, every pass would decode the same bytes
  // again. What arrives together with the awaited text stays in `data` for the next wait.
  bool wait(const std::function<bool()>& done) {
    std::string raw;
    return read_until(fd, raw, [&] {
      decoder.feed(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), data,
                   [&](uint8_t c) { status = c; });
      raw.clear();
      return done();
    });
  }
  bool wait_text(const std::string& text) {
    return wait([&] { return data.find(text) != std::string::npos; });
  }
  bool wait_status(int want) {
    // Compares the whole status byte, so waiting for IP232_CARRIER fails while another bit is set
    // too. Only the last status of a read is seen: if one read brings 0 and then carrier, a wait
    // for 0 goes on.
    return wait([&] { return status == want; });
  }
};

// A telnet caller that agrees to what the modem offers.
std::string agree_to_offers(int fd) {
  // The s suffix is needed because the text holds zero bytes: as a plain C string it would end
  // after 11 of its 15 bytes. The reply mirrors each offer, \xfb answered by \xfd and the reverse,
  // with the same option number.
  std::string got;
  std::string offers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00"s;
  read_until(fd, got, [&] { return got.size() >= offers.size(); });
  write_all(fd, "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00"s);
  return got;
}

TEST(ModemEndToEnd, AnsweredCallCarriesDataBothWaysUntilTheCallerHangsUp) {
  ModemProcess modem;
  ASSERT_GT(modem.telnet_port, 0) << modem.log;
  HostEnd host(modem.socket_path);
  ASSERT_GE(host.fd, 0);
  ASSERT_TRUE(host.wait_status(0));
  // With echo off, the commands typed from here on do not turn up in `data` among the modem's
  // answers.
  host.send("ATE0\r");
  ASSERT_TRUE(host.wait_text("OK\r\n"));

  int caller = tcp_connect(modem.telnet_port);
  ASSERT_GE(caller, 0);
  EXPECT_EQ(agree_to_offers(caller), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00"s);
  ASSERT_TRUE(host.wait_text("\r\nRING\r\n"));
  host.data.clear();
  host.send("ATA\r");
  ASSERT_TRUE(host.wait_text("\r\nCONNECT 9600\r\n"));
  ASSERT_TRUE(host.wait_status(IP232_CARRIER));

  host.data.clear();
  // On the telnet side a data byte 0xff travels doubled, so the two sent here must reach the host
  // as one. The other way, the host's single 0xff must reach the caller as two.
  write_all(caller, "hello\xff\xff\r");
  ASSERT_TRUE(host.wait_text("hello\xff\r"));
  host.send("to caller \xff!");
  std::string got;
  ASSERT_TRUE(read_until(caller, got, [&] { return got.find("to caller \xff\xff!") != std::string::npos; }));
  EXPECT_EQ(got.find("ATA"), std::string::npos);  // no command dialogue reaches the caller

  close(caller);
  ASSERT_TRUE(host.wait_text("\r\nNO CARRIER\r\n"));
  ASSERT_TRUE(host.wait_status(0));
}

TEST(ModemEndToEnd, HostDroppingDtrClosesTheCallerAndASecondCallerIsBusy) {
  ModemProcess modem;
  HostEnd host(modem.socket_path);
  ASSERT_GE(host.fd, 0);
  host.send("ATS0=1\r");
  ASSERT_TRUE(host.wait_text("OK\r\n"));
  int caller = tcp_connect(modem.raw_port);
  ASSERT_GE(caller, 0);
  ASSERT_TRUE(host.wait_status(IP232_CARRIER));
  ASSERT_TRUE(host.wait_text("CONNECT 9600"));

  // The first call came in on the raw port and this one on the telnet port: both lead to the same
  // line, so it is in use for either.
  int second = tcp_connect(modem.telnet_port);
  std::string busy;
  EXPECT_TRUE(read_until(second, busy, [&] { return busy.find("busy") != std::string::npos; }));
  EXPECT_TRUE(sees_close(second));
  close(second);

  // Raw callers get the bytes unchanged.
  host.send("a\r\n\xff" "b");
  std::string got;
  ASSERT_TRUE(read_until(caller, got, [&] { return got.size() >= 5; }));
  // Five bytes: a, CR, LF, 0xff, b. A doubled 0xff or a changed line ending would show. The
  // literal is split because "\xffb" would be read as one hex escape.
  EXPECT_EQ(got, "a\r\n\xff" "b");

  host.send("Goodbye\r\n");
  // Sent straight after the text, so the modem may get both in one read and still has to deliver
  // the text before closing the caller.
  host.dtr(false);
  std::string last;
  read_until(caller, last, [&] { return last.find("Goodbye") != std::string::npos; });
  EXPECT_NE(last.find("Goodbye"), std::string::npos);  // sent before the hang-up, not lost
  EXPECT_TRUE(sees_close(caller));
  EXPECT_TRUE(host.wait_status(0));
  close(caller);
}

TEST(ModemEndToEnd, ACallerDialingTheMomentTheLastOneHungUpIsNeverBusy) {
  ModemProcess modem;
  HostEnd host(modem.socket_path);
  ASSERT_GE(host.fd, 0);
  host.send("ATS0=1\r");
  ASSERT_TRUE(host.wait_text("OK\r\n"));
  int caller = tcp_connect(modem.raw_port);
  ASSERT_TRUE(host.wait_text("CONNECT 9600"));
  for (int round = 0; round < 20; ++round) {
    // Hang up and dial again at once: both reach the modem together.
    host.data.clear();
    close(caller);
    caller = tcp_connect(modem.raw_port);
    ASSERT_GE(caller, 0);
    ASSERT_TRUE(host.wait_text("RING")) << "round " << round << ": " << host.data;
    // Only the first round ends a connected call. After it the host sends no command, so the modem
    // no longer answers by itself; the later callers just ring, and their hanging up ends no
    // carrier.
    if (round == 0) {
      EXPECT_NE(host.data.find("NO CARRIER"), std::string::npos) << host.data;
    }
  }
  close(caller);
  // A condition that never holds turns read_until into a timed drain: it collects whatever is
  // logged in 100 ms, and its false result means nothing.
  read_until(modem.stderr_fd, modem.log, [] { return false; }, 100);
  EXPECT_EQ(modem.log.find("busy"), std::string::npos) << modem.log;
}

TEST(ModemEndToEnd, HostClosingWithDtrUpHoldsTheCallForTheNextHost) {
  ModemProcess modem({"--hold", "30"});
  int caller;
  {
    HostEnd host(modem.socket_path);
    host.send("ATS0=1\r");
    ASSERT_TRUE(host.wait_text("OK\r\n"));
    caller = tcp_connect(modem.raw_port);
    ASSERT_TRUE(host.wait_status(IP232_CARRIER));
    // Without this the closing of the socket at the end of the block would hang the caller up.
    write_all(host.fd, ip232_control(IP232_KEEP_CALL));  // as a host closing with register 15 set
  }
  // Typed once the modem knows the host has gone: before, the keys are the
  // old host's, as on a real line.
  ASSERT_TRUE(read_until(modem.stderr_fd, modem.log,
                         [&] { return modem.log.find("host detached") != std::string::npos; }));
  write_all(caller, "typed between runs");
  {
    HostEnd next(modem.socket_path);
    ASSERT_GE(next.fd, 0);
    ASSERT_TRUE(next.wait_status(IP232_CARRIER));
    ASSERT_TRUE(next.wait_text("typed between runs"));
    // The new host owns the held call in full: its DTR drop ends a call it never answered.
    next.dtr(false);
    EXPECT_TRUE(sees_close(caller));
  }
  close(caller);
}

TEST(ModemEndToEnd, AHostThatHasGoneNeverKeepsOutTheNextOne) {
  ModemProcess modem;
  for (int round = 0; round < 20; ++round) {
    // The last host drops DTR, sends more and closes without waiting; the
    // next one connects at once.
    {
      HostEnd old(modem.socket_path);
      ASSERT_GE(old.fd, 0);
      // Leaves the modem with a DTR change, a command and 3000 bytes to work through for a host
      // that is already gone when the next one connects.
      old.dtr(false);
      old.send("ATZ\r" + std::string(3000, 'x'));
    }
    HostEnd next(modem.socket_path);
    ASSERT_GE(next.fd, 0);
    next.send("AT\r");
    ASSERT_TRUE(next.wait_text("OK\r\n")) << "round " << round << "\n" << modem.log;
  }
  // A host that is still there keeps the line.
  HostEnd live(modem.socket_path);
  // The answer proves the modem has taken this host on before the intruder connects; otherwise
  // either of the two could get the line.
  live.send("AT\r");
  ASSERT_TRUE(live.wait_text("OK\r\n"));
  HostEnd intruder(modem.socket_path);
  std::string raw;
  EXPECT_TRUE(sees_close(intruder.fd));
  // Drops the earlier OK, so the one awaited below can only answer the new command.
  live.data.clear();
  live.send("AT\r");
  EXPECT_TRUE(live.wait_text("OK\r\n"));
}

TEST(ModemEndToEnd, ACallerRingingWhileTheHostRestartsIsAnsweredByTheNextHost) {
  ModemProcess modem;
  int caller;
  {
    HostEnd first(modem.socket_path);
    first.send("ATS0=1\r");
    ASSERT_TRUE(first.wait_text("OK\r\n"));
    first.dtr(false);
    first.data.clear();
    // The socket keeps its order, so an OK to this command proves that the DTR drop sent before it
    // has been handled when the caller arrives.
    first.send("AT\r");
    ASSERT_TRUE(first.wait_text("OK\r\n"));  // the DTR drop has been taken
    caller = tcp_connect(modem.raw_port);
    ASSERT_GE(caller, 0);
    ASSERT_TRUE(first.wait_text("RING"));  // DTR down: not answered
  }
  HostEnd next(modem.socket_path);
  // The text after << is evaluated only if the assertion fails, so the 200 ms spent collecting the
  // log cost a passing run nothing.
  ASSERT_TRUE(next.wait_text("RING")) << next.data << "\n" << [&] {
    read_until(modem.stderr_fd, modem.log, [] { return false; }, 200);
    return modem.log;
  }();
  // Masked, not compared whole, since the ring bit may be up at this moment.
  EXPECT_NE(next.status & IP232_CARRIER, IP232_CARRIER);  // not before it is set up
  next.data.clear();
  next.send("ATS0=1\r");
  ASSERT_TRUE(next.wait_text("CONNECT 9600"));
  // Answered at a ring after it was set up.
  EXPECT_NE(next.data.find("OK\r\n\r\nRING\r\n\r\nCONNECT 9600"), std::string::npos) << next.data;
  close(caller);
}

TEST(ModemEndToEnd, SigtermEndsCleanlyAndRemovesTheLineSocket) {
  ModemProcess modem;
  struct stat st {};
  // Shows the socket was there, so that its absence after the stop proves a removal.
  ASSERT_EQ(stat(modem.socket_path.c_str(), &st), 0);
  int status = modem.terminate();
  // A process killed by the signal itself would fail WIFEXITED; the modem has to catch SIGTERM and
  // exit with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(stat(modem.socket_path.c_str(), &st), 0);
}

TEST(ModemEndToEnd, TheSystemTelnetClientReachesTheHost) {
  if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "telnet is not installed";
  ModemProcess modem;
  HostEnd host(modem.socket_path);
  host.send("ATS0=1\r");
  ASSERT_TRUE(host.wait_text("OK\r\n"));

  int pty = -1;
  // Gives the client a terminal of its own, so that it runs as it would for a person; `pty` is the
  // side the test types into and reads the screen from.
  pid_t pid = forkpty(&pty, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string port = std::to_string(modem.telnet_port);
    execl("/usr/bin/telnet", "telnet", "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // A failing ASSERT returns from the test at once, so the client is stopped and reaped by a
  // destructor and not by code at the end.
  struct Reap {
    pid_t pid;
    int fd;
    ~Reap() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      close(fd);
    }
  } reap{pid, pty};

  ASSERT_TRUE(host.wait_status(IP232_CARRIER));
  host.send("Welcome, caller\r\n");
  std::string screen;
  ASSERT_TRUE(read_until(pty, screen, [&] { return screen.find("Welcome, caller") != std::string::npos; }))
      << screen;
  host.data.clear();
  write_all(pty, "abc\r");
  ASSERT_TRUE(host.wait_text("abc\r")) << host.data;
  // The client may add a byte to the CR when Enter is pressed; the host must get the bare CR
  // without a line feed.
  EXPECT_EQ(host.data.find('\n'), std::string::npos);
  host.dtr(false);
  ASSERT_TRUE(read_until(pty, screen, [&] { return screen.find("closed") != std::string::npos; }))
      << screen;
}

// A bank of lines behind the one port: each caller rings the first free
// line whose host is ready; when none is, the caller hears busy.
TEST(ModemEndToEnd, ABankOfLinesHuntsForTheFirstFreeReadyLine) {
  ModemProcess modem({"--lines", "3"});
  ASSERT_GT(modem.raw_port, 0) << modem.log;
  HostEnd one(modem.line_socket(1)), two(modem.line_socket(2)), three(modem.line_socket(3));
  ASSERT_GE(one.fd, 0);
  ASSERT_GE(two.fd, 0);
  ASSERT_GE(three.fd, 0);
  // Lines 1 and 3 are set up; line 2 is attached but has not shown it is ready.
  for (HostEnd* host : {&one, &three}) {
    host->send("ATS0=1\r");
    ASSERT_TRUE(host->wait_text("OK\r\n"));
  }
  // True only if the caller was both told and closed. The text is read first because sees_close
  // throws away what it reads.
  auto busy = [&] {
    int fd = tcp_connect(modem.raw_port);
    std::string got;
    bool said = read_until(fd, got, [&] { return got.find("The line is busy") != std::string::npos; });
    bool closed = sees_close(fd);
    close(fd);
    return said && closed;
  };

  int first = tcp_connect(modem.raw_port);
  // Each dial waits for its CONNECT before the next, so the line is known to be taken when the
  // following caller hunts.
  ASSERT_TRUE(one.wait_text("CONNECT 9600"));
  int second = tcp_connect(modem.raw_port);
  ASSERT_TRUE(three.wait_text("CONNECT 9600"));  // line 2 skipped: not ready
  EXPECT_EQ(two.data.find("RING"), std::string::npos);
  EXPECT_TRUE(busy());

  // Each line carries its own call.
  one.send("to first");
  three.send("to second");
  std::string got1, got2;
  // Tests for equality, not for a part: any byte from another line or from the command dialogue
  // would make it fail.
  ASSERT_TRUE(read_until(first, got1, [&] { return got1 == "to first"; })) << got1;
  ASSERT_TRUE(read_until(second, got2, [&] { return got2 == "to second"; })) << got2;

  // Line 2 gets ready: the next caller rings there.
  two.send("ATS0=1\r");
  ASSERT_TRUE(two.wait_text("OK\r\n"));
  int third = tcp_connect(modem.raw_port);
  ASSERT_TRUE(two.wait_text("CONNECT 9600"));
  EXPECT_TRUE(busy());

  // A line set free by its caller takes the next one once its host is ready again.
  close(first);
  ASSERT_TRUE(one.wait_text("NO CARRIER"));
  ASSERT_TRUE(one.wait_status(0));
  one.data.clear();
  // A call that has ended takes the line's readiness with it, although S0 is still 1. Any command
  // line brings it back, so a plain AT is enough.
  one.send("AT\r");
  ASSERT_TRUE(one.wait_text("OK\r\n"));
  int fourth = tcp_connect(modem.raw_port);
  ASSERT_TRUE(one.wait_text("CONNECT 9600"));
  for (int fd : {second, third, fourth}) close(fd);
}

// Text of `size` bytes that tells where each part came from and in which order.
std::string pattern(char tag, size_t size) {
  // pattern('a', 10) builds "a0 a1 a2 a3 " and cuts it to "a0 a1 a2 a". The running numbers expose
  // lost, repeated or swapped parts, and the letter exposes text from another line.
  std::string s;
  for (size_t n = 0; s.size() < size; ++n) s += tag + std::to_string(n) + ' ';
  s.resize(size);
  return s;
}

TEST(ModemEndToEnd, EveryLineOfABankCarriesItsOwnBulkCallBothWaysAtOnce) {
  // More than the modem holds for a slow reader, on every line together, so
  // that each line is held back and let go again while the others run.
  constexpr int LINES = 5;
  constexpr size_t DOWN = 1200 * 1024, UP = 300 * 1024;
  ModemProcess modem({"--lines", std::to_string(LINES)});
  ASSERT_GT(modem.raw_port, 0) << modem.log;
  std::vector<std::unique_ptr<HostEnd>> hosts;
  std::vector<int> callers;
  for (int n = 1; n <= LINES; ++n) {
    hosts.push_back(std::make_unique<HostEnd>(modem.line_socket(n)));
    HostEnd& host = *hosts.back();
    ASSERT_GE(host.fd, 0);
    host.send("ATS0=1\r");
    ASSERT_TRUE(host.wait_text("OK\r\n"));
  }
  // Dialing one at a time and waiting for the matching host pairs callers[n] with hosts[n]; the
  // checks at the end rely on it. The wait includes the line ending, so that no rest of CONNECT is
  // left to be taken for call data.
  for (int n = 0; n < LINES; ++n) {
    callers.push_back(tcp_connect(modem.raw_port));
    ASSERT_TRUE(hosts[static_cast<size_t>(n)]->wait_text("CONNECT 9600\r\n"));
    hosts[static_cast<size_t>(n)]->data.clear();
  }
  struct Side {
    int fd;
    std::string out;  // still to send
    std::string in;   // received
  };
  std::vector<Side> sides;
  // Even entries are hosts and odd ones their callers: line n has sides 2n and 2n + 1. Hosts send
  // small letters and callers capitals, so what one side sends is checked in the `in` of its
  // neighbour.
  for (int n = 0; n < LINES; ++n) {
    sides.push_back({hosts[static_cast<size_t>(n)]->fd, pattern(static_cast<char>('a' + n), DOWN), {}});
    sides.push_back({callers[static_cast<size_t>(n)], pattern(static_cast<char>('A' + n), UP), {}});
  }
  // One loop serves all ten sockets. A blocking write to a full one would stop the reading that
  // lets the modem drain, and the test could lock up.
  for (Side& side : sides) fcntl(side.fd, F_SETFL, fcntl(side.fd, F_GETFL) | O_NONBLOCK);
  auto done = [&] {
    for (size_t i = 0; i < sides.size(); i += 2)
      if (sides[i].in.size() < UP || sides[i + 1].in.size() < DOWN) return false;
    return true;
  };
  auto end = Clock::now() + std::chrono::seconds(30);
  while (!done() && Clock::now() < end) {
    std::vector<pollfd> p;
    // POLLOUT is asked for only while something is left to send; a writable socket would otherwise
    // wake poll at once each time and the loop would spin.
    for (Side& side : sides)
      p.push_back({side.fd, static_cast<short>(POLLIN | (side.out.empty() ? 0 : POLLOUT)), 0});
    if (poll(p.data(), p.size(), 1000) <= 0) continue;
    for (size_t i = 0; i < sides.size(); ++i) {
      Side& side = sides[i];
      if (p[i].revents & POLLOUT) {
        // The socket may take less than offered, so only the part it took is removed.
        ssize_t n = write(side.fd, side.out.data(), std::min<size_t>(side.out.size(), 32768));
        if (n > 0) side.out.erase(0, static_cast<size_t>(n));
      }
      if (p[i].revents & POLLIN) {
        char buf[65536];
        ssize_t n = read(side.fd, buf, sizeof buf);
        if (n > 0) side.in.append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (int n = 0; n < LINES; ++n) {
    // What a host receives is ip232; the text has no byte that needs framing.
    const std::string& at_host = sides[2 * static_cast<size_t>(n)].in;
    const std::string& at_caller = sides[2 * static_cast<size_t>(n) + 1].in;
    // EXPECT_TRUE on the comparison keeps a failure from printing both long texts; the length
    // received is shown instead.
    EXPECT_TRUE(at_host == pattern(static_cast<char>('A' + n), UP)) << "line " << n + 1 << ": " << at_host.size();
    EXPECT_TRUE(at_caller == pattern(static_cast<char>('a' + n), DOWN)) << "line " << n + 1 << ": " << at_caller.size();
  }
  for (int fd : callers) close(fd);
}

TEST(ModemEndToEnd, ABankWithNoHostReadyIsBusyAndRemovesEverySocketOnSigterm) {
  ModemProcess modem({"--lines", "2"});
  struct stat st {};
  ASSERT_EQ(stat(modem.line_socket(1).c_str(), &st), 0) << modem.log;
  ASSERT_EQ(stat(modem.line_socket(2).c_str(), &st), 0);
  int caller = tcp_connect(modem.telnet_port);
  std::string got;
  EXPECT_TRUE(read_until(caller, got, [&] { return got.find("The line is busy") != std::string::npos; }));
  close(caller);
  int status = modem.terminate();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(stat(modem.line_socket(1).c_str(), &st), 0);
  EXPECT_NE(stat(modem.line_socket(2).c_str(), &st), 0);
}

// How often `what` stands in `text`.
size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search goes on one character further, so overlapping matches count: "aa" stands twice in
  // "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A caller that rings and hangs up: true once the modem has logged it ringing.
bool ring_and_hang_up(ModemProcess& modem, size_t& rung) {
  int fd = tcp_connect(modem.raw_port);
  if (fd < 0) return false;
  // `rung` is the number of rings seen by earlier calls. With rung at 1, the one "ringing" already
  // in the log is not enough and a second must appear. Hanging up only after that makes sure the
  // call was counted.
  bool ok = read_until(modem.stderr_fd, modem.log, [&] { return occurrences(modem.log, "ringing") > rung; });
  close(fd);
  if (ok) ++rung;
  return ok;
}

TEST(ModemEndToEnd, AnAddressCallingTooOftenHearsBusyAndIsLoggedOnce) {
  // Loopback is limited only when asked: the default leaves local callers be.
  {
    // Three calls against a limit of one still ring, since they come from loopback.
    ModemProcess modem({"--call-limit", "1/60"});
    size_t rung = 0;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ring_and_hang_up(modem, rung)) << i << modem.log;
  }
  ModemProcess modem({"--call-limit", "2/60", "--limit-loopback"});
  ASSERT_GT(modem.raw_port, 0) << modem.log;
  EXPECT_NE(modem.log.find("at most 2 calls in 60 seconds from one address, loopback too"), std::string::npos)
      << modem.log;
  size_t rung = 0;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(ring_and_hang_up(modem, rung)) << i << modem.log;
  for (int i = 0; i < 5; ++i) {
    int fd = tcp_connect(modem.raw_port);
    ASSERT_GE(fd, 0);
    std::string got;
    EXPECT_TRUE(read_until(fd, got, [&] { return got.find("The line is busy") != std::string::npos; })) << i;
    EXPECT_TRUE(sees_close(fd)) << i;
    close(fd);
  }
  // Lets late messages arrive before counting. Of seven calls two may ring, and the five refused
  // must share a single log line.
  read_until(modem.stderr_fd, modem.log, [] { return false; }, 300);
  EXPECT_EQ(occurrences(modem.log, "ringing"), 2u) << modem.log;
  EXPECT_EQ(occurrences(modem.log, "caller 127.0.0.1 refused: more than 2 calls in 60 seconds"), 1u)
      << modem.log;
}

TEST(ModemEndToEnd, BlocklistedCallersAreClosedAtOnceAndTheListIsReadAgainWhenChanged) {
  char tmpl[] = "/tmp/marlin-blocklist-XXXXXX";
  int tfd = mkstemp(tmpl);
  ASSERT_GE(tfd, 0);
  std::string path = tmpl;
  write_all(tfd, "# test list\n::1\n127.0.0.0/8\nnonsense\n");
  close(tfd);
  {
    ModemProcess modem({"--blocklist", path});
    EXPECT_NE(modem.log.find("blocklist " + path + ": 2 entries"), std::string::npos) << modem.log;
    EXPECT_NE(modem.log.find("skipped line 4: not an address: 'nonsense'"), std::string::npos) << modem.log;
    for (int i = 0; i < 3; ++i) {
      int fd = tcp_connect(modem.raw_port);
      ASSERT_GE(fd, 0);
      std::string got;
      EXPECT_TRUE(sees_close(fd)) << i;
      read_until(fd, got, [] { return false; }, 50);
      EXPECT_EQ(got, "") << "refused without a word";
      close(fd);
    }
    read_until(modem.stderr_fd, modem.log, [] { return false; }, 200);
    EXPECT_EQ(occurrences(modem.log, "caller 127.0.0.1 refused: on the blocklist"), 1u) << modem.log;
    EXPECT_EQ(occurrences(modem.log, "ringing"), 0u) << modem.log;
    // The sysop takes loopback off the list: it is read again within seconds.
    std::string tmp = path + ".new";
    {
      int f = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      write_all(f, "192.0.2.0/24\n");
      close(f);
    }
    // The new list is written in full under another name and then renamed over the old one, so the
    // modem can never read a half-written file.
    ASSERT_EQ(rename(tmp.c_str(), path.c_str()), 0);
    bool rang = false;
    // The test cannot tell when the list is read again, so it keeps dialing: up to 40 tries of 200
    // ms, about 8 seconds, ending with the first ring.
    for (int i = 0; i < 40 && !rang; ++i) {
      int fd = tcp_connect(modem.raw_port);
      rang = read_until(modem.stderr_fd, modem.log, [&] { return occurrences(modem.log, "ringing") > 0; }, 200);
      close(fd);
    }
    EXPECT_TRUE(rang) << modem.log;
    EXPECT_NE(modem.log.find("blocklist " + path + ": 1 entry"), std::string::npos) << modem.log;
  }
  unlink(path.c_str());
}

}  // namespace
}  // namespace marlin
