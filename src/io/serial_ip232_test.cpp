#include "platform/line_ip232.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "io/io.h"
#include "io/serial.h"
#include "platform/console.h"
#include "platform/fake_clock.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

// The modem's end of a socket: raw bytes in and out, decoded on request.
struct Peer {
  int fd = -1;
  ~Peer() {
    if (fd >= 0) ::close(fd);
  }
  void send(const std::string& bytes) const {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything readable now (waits briefly for the first byte).
  std::string take(int wait_ms = 200) const {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, got.empty() ? wait_ms : 20) == 1) {
      char buf[65536];
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }
};

struct Pair {
  Pair() {
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    line = std::make_unique<Ip232Line>(sv[0]);
    peer.fd = sv[1];
  }
  std::unique_ptr<Ip232Line> line;
  Peer peer;
};

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// What a wait on the line's descriptor does once the peer's bytes are there:
// it ends, and the line is told to look again.
void arrived(Line& line) {
  ::usleep(1000);
  line.refresh();
}

std::string read_all(Line& line) {
  std::string s;
  uint8_t buf[256];
  size_t n;
  while ((n = line.read(buf, sizeof buf)) > 0) s.append(reinterpret_cast<char*>(buf), n);
  return s;
}

TEST(Ip232Line, DataPassesWithEscapesDoubled) {
  Pair p;
  const uint8_t out[] = {'h', 255, 0, 'i'};
  p.line->write(out, sizeof out);
  p.line->pump();
  EXPECT_EQ(p.line->output_pending(), 0u);
  EXPECT_EQ(p.peer.take(), bytes({'h', 255, 255, 0, 'i'}));
  p.peer.send(bytes({'a', 255, 255, 'b'}));
  arrived(*p.line);
  EXPECT_EQ(read_all(*p.line), bytes({'a', 255, 'b'}));
}

TEST(Ip232Line, StatusReportsSetCarrierAndRingEvenSplitAcrossReads) {
  Pair p;
  EXPECT_FALSE(p.line->carrier());
  struct Step {
    std::string sent;
    bool carrier, ring;
  } steps[] = {
      {bytes({255, 1}), true, false},
      {bytes({255, 2}), false, true},
      {bytes({255, 3}), true, true},
      {bytes({255, 0xFC}), false, false},  // unknown bits: neither line
      {bytes({255, 0xFD}), true, false},
      {bytes({255}), true, false},         // half an escape: nothing yet
      {bytes({0}), false, false},          // ... completed by the next read
  };
  for (const Step& s : steps) {
    p.peer.send(s.sent);
    arrived(*p.line);
    EXPECT_EQ(p.line->carrier(), s.carrier) << int(uint8_t(s.sent.back()));
    EXPECT_EQ(p.line->ring(), s.ring) << int(uint8_t(s.sent.back()));
  }
  // A split data escape is one data byte; status in the middle of data is
  // taken out of it.
  p.peer.send(bytes({'x', 255}));
  arrived(*p.line);
  EXPECT_EQ(read_all(*p.line), "x");
  p.peer.send(bytes({255, 255, 1, 'y'}));
  arrived(*p.line);
  EXPECT_EQ(read_all(*p.line), bytes({255, 'y'}));
  EXPECT_TRUE(p.line->carrier());
}

TEST(Ip232Line, QuestionsPerCharacterReadNothingUntilAPushOrAWait) {
  Pair p;
  p.peer.send(bytes({255, 1}));
  arrived(*p.line);
  EXPECT_TRUE(p.line->carrier());
  // The caller types and hangs up while output streams: the line answers
  // from what it has, leaving the descriptor alone, until it is pushed.
  p.peer.send(bytes({'k', 255, 0}));
  ::usleep(1000);
  uint8_t b;
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(p.line->carrier());
    EXPECT_EQ(p.line->read(&b, 1), 0u);
  }
  EXPECT_FALSE(p.line->input_possible()) << "known empty until the next push";
  int unread = 0;
  ::ioctl(p.line->input_fd(), FIONREAD, &unread);
  EXPECT_EQ(unread, 3);
  const uint8_t out = 'x';
  p.line->write(&out, 1);
  p.line->pump();
  EXPECT_TRUE(p.line->input_possible());
  EXPECT_FALSE(p.line->carrier());
  EXPECT_TRUE(p.line->input_possible()) << "'k' taken in, not yet read";
  EXPECT_EQ(p.line->read(&b, 1), 1u);
  EXPECT_EQ(b, 'k');
}

TEST(Ip232Line, TheOutputChecksSeeBothKeysOfOneReadAndCarrierAtTheNextLook) {
  FakeClock clock;
  Pair p;
  p.peer.send(bytes({255, 1}));
  arrived(*p.line);
  auto port = serial_open_line(clock, *p.line, 1);
  EXPECT_EQ(serial_rx_ready(port.get()), 0);
  p.peer.send("SC");
  arrived(*p.line);
  std::string keys;
  for (int i = 0; i < 4; ++i) {
    if (serial_rx_ready(port.get())) keys.push_back(static_cast<char>(serial_getc(port.get())));
  }
  EXPECT_EQ(keys, "SC");
  EXPECT_EQ(serial_status(port.get()), SERIAL_NO_CHAR);
  // Carrier is answered from the last look until the line looks again.
  EXPECT_EQ(serial_carrier(port.get()), -1);
  p.peer.send(bytes({255, 0}));
  ::usleep(1000);
  EXPECT_EQ(serial_carrier(port.get()), -1);
  p.line->refresh();  // a wait ended
  EXPECT_EQ(serial_carrier(port.get()), 0);
}

// Text to a caller behind a modem's socket goes out in large pushes, and a
// key typed meanwhile is first seen at a push: a stop key typed after the
// line last looked ends a long text at the next push, and a page pause that
// falls just past a push still reaches the caller before the host waits.
TEST(Ip232Line, TheStopKeyAndThePausesOfALongTextMeetItsPushes) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += std::string(63, static_cast<char>('a' + i % 26)) + "\n";
  const std::string sent_line = std::string(63, 'a') + "\r\n";
  for (bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "page pause" : "stop key");
    FakeClock clock;
    Console console;
    Pair p;  // before the I/O core, whose port uses its line
    p.peer.send(bytes({255, 1}));
    arrived(*p.line);
    Io io(clock, console);
    session_set_port(io, serial_open_line(clock, *p.line, 1));
    io.out.key_check = true;
    std::string seen;
    if (pause) {
      // The first push comes within line 505; the pause after it.
      more_set_prompt(io, "More? ");
      more_set_lines(io, 506);
      clock.on_wait = [&] {
        seen += p.peer.take(0);
        // A prompt that never came would leave the host waiting for ever.
        if (seen.find("More? ") != std::string::npos || clock.waits == 100) p.peer.send("s");
      };
    } else {
      EXPECT_EQ(serial_rx_ready(io.port.get()), 0);  // the line has looked
      p.peer.send("S");
    }
    EXPECT_EQ(term_write(io, text), 'S');
    io_flush(io);
    seen += p.peer.take();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.substr(seen.size() - 3), "S\r\n");
    if (pause) {
      size_t prompt = seen.find("More? ");
      ASSERT_NE(prompt, std::string::npos);
      EXPECT_EQ(prompt, 505 * sent_line.size());
      EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 506);  // the lines and the echo
      EXPECT_LT(clock.waits, 10);  // answered as soon as it was shown
    } else {
      EXPECT_LT(seen.size(), text.size() / 2);  // stopped soon, not at the end
    }
    EXPECT_EQ(seen.substr(0, sent_line.size()), sent_line);
  }
}

TEST(Ip232Line, DtrGoesAsControlMessages) {
  Pair p;
  p.line->set_dtr(true);
  p.line->set_dtr(false);
  p.line->set_rts(true);  // no RTS on this framing
  p.line->send_break(255);
  EXPECT_TRUE(p.line->set_speed(9600));
  EXPECT_EQ(p.peer.take(), bytes({255, 1, 255, 0}));
}

TEST(Ip232Line, EndOfFileIsLossOfCarrierAndStopsTheWait) {
  Pair p;
  p.peer.send(bytes({255, 1, 'z'}));
  arrived(*p.line);
  EXPECT_TRUE(p.line->carrier());
  ::close(p.peer.fd);
  p.peer.fd = -1;
  arrived(*p.line);
  EXPECT_EQ(read_all(*p.line), "z");
  EXPECT_FALSE(p.line->carrier());
  EXPECT_TRUE(p.line->ended());
  EXPECT_EQ(p.line->input_fd(), -1);
  const uint8_t b = 'q';
  p.line->write(&b, 1);
  p.line->pump();
  p.line->set_dtr(false);
  EXPECT_EQ(p.line->output_pending(), 0u);
}

TEST(Ip232Line, AModemThatHasGoneIsSeenAsLostAtTheFirstQuestion) {
  // The waiting loop asks whether the line is lost before anything else
  // after a wait: the end of the connection must show there, not only once
  // carrier or input has been asked for.
  Pair p;
  ::close(p.peer.fd);
  p.peer.fd = -1;
  pollfd w{p.line->input_fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&w, 1, 1000), 1);
  p.line->refresh();
  EXPECT_TRUE(p.line->lost());
}

TEST(Ip232Line, WriteToAClosedPeerEndsTheLine) {
  Pair p;
  ::close(p.peer.fd);
  p.peer.fd = -1;
  std::string big(1000, 'x');
  p.line->write(reinterpret_cast<const uint8_t*>(big.data()), big.size());
  p.line->pump();  // EPIPE, and no SIGPIPE
  EXPECT_FALSE(p.line->carrier());
}

TEST(Ip232Line, DiscardNeverSplitsAnEscapeNorDropsADtrChange) {
  Pair p;
  // Fill the socket until it takes no more, with nothing but escaped bytes.
  std::string ff(4097, static_cast<char>(255));
  for (int i = 0; i < 200 && p.line->output_pending() == 0; ++i) {
    p.line->write(reinterpret_cast<const uint8_t*>(ff.data()), ff.size());
    p.line->pump();
  }
  ASSERT_GT(p.line->output_pending(), 0u);
  p.line->set_dtr(false);
  p.line->discard_output();
  std::string raw;
  for (int i = 0; i < 100; ++i) {
    raw += p.peer.take(10);
    p.line->pump();
    if (p.line->output_pending() == 0) break;
  }
  raw += p.peer.take(10);
  Ip232Decoder d;
  std::string data;
  std::vector<int> controls;
  d.feed(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), data, [&](uint8_t c) { controls.push_back(c); });
  EXPECT_EQ(data.find_first_not_of(static_cast<char>(255)), std::string::npos);
  EXPECT_EQ(controls, (std::vector<int>{0}));
}

TEST(Ip232Line, InputBeyondTheLimitWaitsInTheSocketAndIsNotLost) {
  // The host reads nothing for a while but asks for carrier again and again:
  // what does not fit its buffer stays in the socket, and all of it comes
  // through in order once it reads.
  Pair p;
  FakeClock clock;
  auto port = serial_open_line(clock, *p.line, 1);
  int sz = 1 << 20;
  ::setsockopt(p.peer.fd, SOL_SOCKET, SO_SNDBUF, &sz, sizeof sz);
  std::string sent;
  for (int i = 0; sent.size() < FdLine::INPUT_LIMIT + 20000; ++i) sent += std::to_string(i) + ",";
  p.peer.send(ip232_control(IP232_CARRIER) + sent);
  for (int i = 0; i < 50; ++i) {
    p.line->refresh();
    EXPECT_TRUE(p.line->carrier());
  }
  EXPECT_EQ(p.line->input_fd(), -1) << "a full buffer does not wake a wait";
  std::string got;
  uint8_t buf[4096];
  for (int i = 0; i < 100 && got.size() < sent.size(); ++i) {
    int n = serial_read_block(port.get(), buf, sizeof buf);
    ASSERT_GE(n, 0);
    got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    if (n == 0) arrived(*p.line);
  }
  EXPECT_NE(serial_status(port.get()), SERIAL_RECEIVE_ERROR);
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
  EXPECT_GE(p.line->input_fd(), 0);
}

// Kept up, the modem is told that the caller stays for the next run (a
// connection that just ends is a host gone, and the modem hangs up).
TEST(Ip232Line, SerialCloseSendsDtrDownUnlessRegister15KeepsIt) {
  for (int at_close : {0, 3}) {
    Pair p;
    FakeClock clock;
    auto port = serial_open_owned(clock, std::move(p.line), 1);
    serial_set_control(port.get(), MODEM_CONTROL, 3);
    serial_set_control(port.get(), MODEM_CONTROL_AT_CLOSE, at_close);
    serial_puts(port.get(), "bye");
    EXPECT_EQ(serial_close(port), SERIAL_OK);
    std::string expect = bytes({255, 1}) + "bye" + (at_close ? bytes({255, 2}) : bytes({255, 0}));
    EXPECT_EQ(p.peer.take(), expect) << at_close;
    char c;
    EXPECT_EQ(::read(p.peer.fd, &c, 1), 0) << "the socket is closed";
  }
}

TEST(ModemLineOpen, ConnectsToTheSocketInTheSystemDirectory) {
  TempDir dir;
  std::string path = dir.file("marlin-com1.sock");
  int l = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, path.c_str());
  ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(l, 1), 0);
  std::string error;
  auto line = open_modem_line("marlin-com1.sock", dir.path(), &error);
  ASSERT_NE(line, nullptr) << error;
  Peer peer;
  peer.fd = ::accept(l, nullptr, nullptr);
  peer.send(bytes({255, 1}) + "hi");
  arrived(*line);
  EXPECT_TRUE(line->carrier());
  EXPECT_EQ(read_all(*line), "hi");
  ::close(l);

  EXPECT_EQ(open_modem_line("nothing.sock", dir.path(), &error), nullptr);
  EXPECT_NE(error.find("nothing.sock"), std::string::npos) << error;
  EXPECT_EQ(open_modem_line(std::string(200, 'x'), dir.path(), &error), nullptr);
  EXPECT_EQ(open_modem_line("", dir.path(), &error), nullptr);
}

TEST(Ip232LineOpen, ConnectsOverTcpAndRefusesBadSettings) {
  int l = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(l, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  std::string port = std::to_string(ntohs(a.sin_port));
  std::string error;
  auto line = open_ip232_line("127.0.0.1:" + port, &error);
  ASSERT_NE(line, nullptr) << error;
  Peer peer;
  peer.fd = ::accept(l, nullptr, nullptr);
  const uint8_t b = 255;
  line->write(&b, 1);
  line->pump();
  EXPECT_EQ(peer.take(), bytes({255, 255}));
  ::close(l);  // nothing listens on the port from here on
  for (const char* bad : {"", "127.0.0.1", "127.0.0.1:", ":23", "[]:23"}) {
    EXPECT_EQ(open_ip232_line(bad, &error), nullptr) << bad;
  }
  EXPECT_EQ(open_ip232_line("127.0.0.1:" + port, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace marlin
