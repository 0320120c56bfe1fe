#include "platform/line_stdio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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
  int sv[2] = {-1, -1};
};

TEST(StdioLine, PassesDataAndLeavesTheDescriptorsAsFound) {
  Caller c;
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

}  // namespace
}  // namespace marlin
