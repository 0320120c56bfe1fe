/*
 * Plays the caller from the far end of socket pairs and pipes, checking that bytes, closings and
 * hang-ups cross a StdioLine as they should. The last case builds no line and checks only the
 * terminal description, on a pseudo-terminal and on a socket.
 */
#include "platform/line_stdio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace marlin {
namespace {

std::string read_all(Line& line) {
  std::string s;
  uint8_t buf[256];
  size_t n;
  while ((n = line.read(buf, sizeof buf)) > 0) s.append(reinterpret_cast<char*>(buf), n);
  return s;
}

// The caller's connection as the host's standard input and output would be
// under a socket-activated service: one socket on both descriptors.
struct Caller {
  Caller() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0); }
  ~Caller() {
    for (int fd : sv)
      if (fd >= 0) ::close(fd);
  }
  // A test that closes an end itself sets it back to -1, or the destructor would close that number
  // a second time.
  int sv[2] = {-1, -1};
};

TEST(StdioLine, PassesDataAndLeavesTheDescriptorsAsFound) {
  Caller c;
  // Taken before the line exists, since its constructor adds O_NONBLOCK; the inner scope destroys
  // the line before the flags are compared.
  int flags = ::fcntl(c.sv[0], F_GETFL);
  {
    StdioLine line(c.sv[0], c.sv[0]);
    EXPECT_TRUE(line.carrier());
    EXPECT_EQ(read_all(line), "");  // nothing waits: no block
    ASSERT_EQ(::write(c.sv[1], "hi\xff", 3), 3);
    line.refresh();  // as a wait on the descriptor ends
    EXPECT_EQ(read_all(line), "hi\xff");
    const uint8_t out[] = {'o', 'k', 0xFF};
    line.write(out, 3);
    line.pump();
    char buf[8];
    ASSERT_EQ(::read(c.sv[1], buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "ok\xff");
    EXPECT_TRUE(line.set_speed(2400));
  }
  EXPECT_EQ(::fcntl(c.sv[0], F_GETFL), flags);
}

TEST(StdioLine, EndOfInputIsLossOfCarrier) {
  Caller c;
  StdioLine line(c.sv[0], c.sv[0]);
  ::close(c.sv[1]);
  c.sv[1] = -1;
  EXPECT_FALSE(line.carrier());
  EXPECT_EQ(line.input_fd(), -1);
}

TEST(StdioLine, DroppingDtrHangsUp) {
  Caller c;
  StdioLine line(c.sv[0], c.sv[0]);
  line.set_dtr(true);
  EXPECT_TRUE(line.carrier());
  const uint8_t out[] = {'b', 'y', 'e'};
  line.write(out, 3);
  // This pumps before it shuts the socket, so the three bytes arrive ahead of the end of file.
  line.set_dtr(false);
  EXPECT_FALSE(line.carrier());
  char buf[8];
  EXPECT_EQ(::read(c.sv[1], buf, sizeof buf), 3);
  EXPECT_EQ(::read(c.sv[1], buf, sizeof buf), 0) << "the caller sees the end";
}

TEST(StdioLine, BrokenOutputPipeIsLossOfCarrierNotDeath) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  {
    // Only the output breaks: in[1] stays open, so the loss cannot come from end of input. The
    // constructor's SIGPIPE handler leaves a failed write instead of a killed process.
    StdioLine line(in[0], out[1]);
    ::close(out[0]);
    const uint8_t b = 'x';
    line.write(&b, 1);
    line.pump();
    EXPECT_FALSE(line.carrier());
  }
  ::close(in[0]);
  ::close(in[1]);
  ::close(out[1]);
}

TEST(StdioLine, TellsTheCallersTerminalTypeAndWindowSize) {
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 30;
  ws.ws_col = 100;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  CallerTerminal t = stdio_caller_terminal(slave, "xterm-256color");
  EXPECT_EQ(t.type, "xterm-256color");
  EXPECT_EQ(t.columns, 100);
  EXPECT_EQ(t.rows, 30);
  ::close(master);
  ::close(slave);

  // Not a terminal: no size; a type with controls or too long is cleaned.
  Caller c;
  t = stdio_caller_terminal(c.sv[0], "vt\x1b[2J100" + std::string(40, 'x'));
  // Without the escape byte the prefix is 8 characters, which leaves room for 24 of the 40 x's
  // under the limit of 32.
  EXPECT_EQ(t.type, "vt[2J100" + std::string(24, 'x'));
  EXPECT_EQ(t.columns, 0);
  EXPECT_EQ(t.rows, 0);
}

}  // namespace
}  // namespace marlin
