#include "platform/line_tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "io/serial.h"
#include "platform/fake_clock.h"

namespace marlin {
namespace {

// A pty pair: the test is the far end on the master; the line opens the
// slave by name, as it would a serial device.
struct Pty {
  Pty() {
    char name[128];
    EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  void send(const std::string& s) const {
    ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    ::usleep(2000);
  }
  std::string take() const {
    ::usleep(2000);
    std::string got;
    char buf[512];
    ssize_t r;
    while ((r = ::read(master, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(r));
    return got;
  }
  int master = -1, slave = -1;
  std::string path;
};

std::string read_all(Line& line) {
  std::string s;
  uint8_t buf[256];
  size_t n;
  while ((n = line.read(buf, sizeof buf)) > 0) s.append(reinterpret_cast<char*>(buf), n);
  return s;
}

TEST(ParmrkDecoder, TakesOutTheDriversMarks) {
  struct Case {
    std::string in;
    std::string out;
    bool error;
  } cases[] = {
      {"plain", "plain", false},
      {std::string("a\xff\xff" "b"), std::string("a\xff" "b"), false},
      {std::string("a\xff\0x" "b", 5), "ab", true},
      {std::string("\xff\0\0", 3), "", true},  // a break
      {std::string("\xff" "q"), std::string("\xff" "q"), false},
  };
  for (const Case& c : cases) {
    ParmrkDecoder d;
    std::string out;
    EXPECT_EQ(d.feed(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), out), c.error);
    EXPECT_EQ(out, c.out);
  }
  // Split at every byte, the marks are still seen.
  ParmrkDecoder d;
  std::string in("\xff\xff\xff\0z!", 6), out;
  bool error = false;
  for (char ch : in) error |= d.feed(reinterpret_cast<const uint8_t*>(&ch), 1, out);
  EXPECT_TRUE(error);
  EXPECT_EQ(out, "\xff!");
}

TEST(TtyLine, DataPassesRawBothWays) {
  Pty pty;
  std::string error;
  auto line = open_tty_line(pty.path, "", &error);
  ASSERT_NE(line, nullptr) << error;
  std::string sent("a\r\n\x03\x11\x13\x7f\xff\x00z", 10);
  pty.send(sent);
  EXPECT_EQ(read_all(*line), sent);
  const uint8_t out[] = {'\n', 'x', 0xFF, 0x00, '\r'};
  line->write(out, sizeof out);
  line->pump();
  EXPECT_EQ(pty.take(), std::string(reinterpret_cast<const char*>(out), sizeof out));
}

TEST(TtyLine, SpeedIsSetAndCarrierCountsAsPresentWithoutModemLines) {
  for (const char* option : {"", "local"}) {
    Pty pty;
    auto line = open_tty_line(pty.path, option);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->set_speed(9600));
    termios t;
    ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_FALSE(line->set_speed(12345));
    EXPECT_TRUE(line->carrier()) << option;
    line->set_dtr(true);  // no modem lines on a pty: accepted, no harm
    line->set_rts(false);
    line->send_break(255);
    EXPECT_TRUE(line->carrier());
  }
}

TEST(TtyLine, ASerialDeviceLetsASecondOfOutputUnderWayAPtyHasNoPace) {
  Pty pty;
  auto opened = open_tty_line(pty.path, "");
  ASSERT_NE(opened, nullptr);
  auto& line = dynamic_cast<TtyLine&>(*opened);
  // A pseudo-terminal takes output as fast as its far end reads it.
  EXPECT_FALSE(line.paced());
  EXPECT_EQ(line.output_limit(), 0u);
  // As a serial device would: ten bits a character at the line's speed.
  line.set_paced(true);
  struct {
    long baud;
    size_t limit;
  } cases[] = {{300, 30}, {2400, 240}, {9600, 960}, {115200, 11520}};
  for (const auto& c : cases) {
    ASSERT_TRUE(line.set_speed(c.baud));
    EXPECT_EQ(line.output_limit(), c.limit) << c.baud;
  }
  EXPECT_FALSE(line.set_speed(12345));
  EXPECT_EQ(line.output_limit(), 11520u);  // a refused speed changes nothing
  const uint8_t out[] = {'a', 'b'};
  line.write(out, sizeof out);
  line.pump();
  EXPECT_EQ(line.output_in_transit(), 0u);  // the pty has passed it on
  EXPECT_EQ(pty.take(), "ab");
}

TEST(TtyLine, WithNocarrierTheCarrierFollowsTheModemsMessages) {
  Pty pty;
  auto line = open_tty_line(pty.path, "nocarrier");
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->carrier());
  struct Step {
    const char* from_modem;
    bool carrier;
  } steps[] = {
      {"ATZ\r\r\nOK\r\n", false},           {"\r\nRING\r\n", false},
      {"\r\nCONNECT 38400/ARQ\r\n", true},   {"hello NO CARRIER\r\n", true},
      {"NO CARRIERS\r", true},                {"\r\nOK\r\n", true},  // a caller may type that
      {"\r\nNO CARRIER\r\n", false},         {"\r\nCONNECT\r\n", true},
  };
  std::string all, got;
  for (const Step& s : steps) {
    // One byte at a time: a message may come in any pieces.
    for (const char* p = s.from_modem; *p; ++p) pty.send(std::string(1, *p));
    all += s.from_modem;
    // The pty hands bytes over when it gets to it: the step is judged once
    // the line has taken all of them (within a bound).
    for (int i = 0; i < 2000 && got.size() < all.size(); ++i) {
      line->refresh();
      got += read_all(*line);
      if (got.size() < all.size()) ::usleep(1000);
    }
    EXPECT_EQ(line->carrier(), s.carrier) << s.from_modem;
  }
  EXPECT_EQ(got, all);  // the messages are still input as well
  line->call_ended();  // the host hung up with the modem's commands
  EXPECT_FALSE(line->carrier());
}

TEST(TtyLine, FarEndGoneIsLossOfCarrierEvenWithNocarrier) {
  Pty pty;
  auto line = open_tty_line(pty.path, "nocarrier");
  ASSERT_NE(line, nullptr);
  ::close(pty.slave);
  pty.slave = -1;
  ::close(pty.master);
  pty.master = -1;
  EXPECT_FALSE(line->carrier());
  EXPECT_EQ(line->input_fd(), -1);
}

TEST(TtyLine, CloseDropsDtrUnlessItWasAskedToStayUp) {
  for (bool keep : {false, true}) {
    Pty pty;
    auto line = open_tty_line(pty.path, "");
    ASSERT_NE(line, nullptr);
    FakeClock clock;
    auto port = serial_open_owned(clock, std::move(line), 1);
    serial_set_control(port.get(), MODEM_CONTROL, 3);
    if (keep) serial_set_control(port.get(), MODEM_CONTROL_AT_CLOSE, 3);
    serial_puts(port.get(), "bye");
    serial_close(port);
    EXPECT_EQ(pty.take(), "bye");
    termios t;
    ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ((t.c_cflag & HUPCL) != 0, !keep);
  }
}

TEST(TtyLineOpen, RefusesWhatIsNotASerialDevice) {
  std::string error;
  EXPECT_EQ(open_tty_line("/nonexistent/ttyS9", "", &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/ttyS9"), std::string::npos);
  EXPECT_EQ(open_tty_line("/dev/null", "", &error), nullptr);
  EXPECT_NE(error.find("not a terminal"), std::string::npos);
  Pty pty;
  EXPECT_EQ(open_tty_line(pty.path, "carrier", &error), nullptr);
  EXPECT_EQ(open_tty_line("", "", &error), nullptr);
}

}  // namespace
}  // namespace marlin
