/*
 * Checks where settings come from and which line each one opens, using a FakeEnvironment, a
 * listening Unix socket and a pseudo-terminal pair. line_from_setting must answer every failure
 * with null and a reason, while line_for_port must turn an unreachable modem into a line that is
 * lost() and without carrier.
 */
#include "platform/line_factory.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/line_ip232.h"
#include "platform/line_tty.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

TEST(LineSetting, ComesFromTheEnvironmentWithADefaultForCom1Only) {
  FakeEnvironment env;
  EXPECT_EQ(line_setting_for(env, 1), "modem:marlin-com1.sock");
  EXPECT_EQ(line_setting_for(env, 2), "");
  EXPECT_EQ(line_setting_for(env, 3), "");
  env.set("MARLIN_COM1", "tty:/dev/ttyS0,nocarrier");
  env.set("MARLIN_COM2", "ip232:127.0.0.1:6400");
  // Set to show that it is ignored: ports other than 1 and 2 have no setting even when such a
  // variable exists.
  env.set("MARLIN_COM3", "stdio");
  EXPECT_EQ(line_setting_for(env, 1), "tty:/dev/ttyS0,nocarrier");
  EXPECT_EQ(line_setting_for(env, 2), "ip232:127.0.0.1:6400");
  EXPECT_EQ(line_setting_for(env, 3), "");
  // An empty variable counts as unset, so COM1 falls back to its default.
  env.set("MARLIN_COM1", "");
  EXPECT_EQ(line_setting_for(env, 1), "modem:marlin-com1.sock");
  EXPECT_TRUE(line_setting_is_stdio("stdio"));
  EXPECT_FALSE(line_setting_is_stdio("modem:stdio"));
}

TEST(LineFromSetting, OpensEachKindAndExplainsFailures) {
  TempDir dir;
  std::string error;
  for (const char* bad : {"", "serial", "telnet:host:23", "tty:", "tty:/dev/null",
                          "modem:missing.sock", "ip232:nohostport"}) {
    error.clear();
    EXPECT_EQ(line_from_setting(bad, dir.path(), 1, &error), nullptr) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  // The comma operator opens the line first and then yields error, so find searches the new
  // message, which must name the port asked for.
  EXPECT_NE((line_from_setting("", dir.path(), 2, &error), error).find("COM2"), std::string::npos);

  // A modem that is not there yet is a line to try again; a mistyped one is
  // no line.
  for (const char* later : {"modem:missing.sock", "ip232:127.0.0.1:1"}) {
    auto line = line_for_port(later, dir.path(), 1, &error);
    ASSERT_NE(line, nullptr) << later;
    EXPECT_TRUE(line->lost()) << later;
    EXPECT_FALSE(line->carrier()) << later;
    EXPECT_FALSE(error.empty()) << later;
  }
  // These stay null because trying again cannot help: a part is missing, the kind is unknown, or,
  // for the tty, the line is not a modem kind.
  for (const char* bad : {"modem:", "ip232:nohostport", "ip232::23", "tty:/dev/null", "x:y"})
    EXPECT_EQ(line_for_port(bad, dir.path(), 1, &error), nullptr) << bad;

  // modem:PATH, relative to the system directory.
  int l = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, dir.file("m.sock").c_str());
  ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Nobody accepts here. Connections complete from the backlog, which has room for the three opens
  // that follow.
  ASSERT_EQ(::listen(l, 4), 0);
  auto modem = line_from_setting("modem:m.sock", dir.path(), 1, &error);
  // The modem kind is served by the same class as ip232, over a Unix socket.
  EXPECT_NE(dynamic_cast<Ip232Line*>(modem.get()), nullptr) << error;
  EXPECT_FALSE(line_for_port("modem:m.sock", dir.path(), 1)->lost());
  // An absolute path must ignore the system directory, so a directory without the socket is
  // passed.
  auto absolute = line_from_setting("modem:" + dir.file("m.sock"), "/elsewhere", 1, &error);
  EXPECT_NE(absolute, nullptr) << error;
  ::close(l);

  // tty:DEVICE[,nocarrier|local]
  int master, slave;
  char name[128];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  auto tty = line_from_setting(std::string("tty:") + name + ",nocarrier", dir.path(), 1, &error);
  ASSERT_NE(dynamic_cast<TtyLine*>(tty.get()), nullptr) << error;
  EXPECT_FALSE(tty->carrier());  // until the modem reports a connect
  // The new line is opened before the assignment drops the old one, so for a moment both hold the
  // same terminal.
  tty = line_from_setting(std::string("tty:") + name + ",local", dir.path(), 1, &error);
  ASSERT_NE(tty, nullptr) << error;
  EXPECT_TRUE(tty->carrier());
  // The device itself opens with the options above, so only the unknown word after the comma can
  // be the cause.
  EXPECT_EQ(line_from_setting(std::string("tty:") + name + ",other", dir.path(), 1, &error), nullptr);
  EXPECT_NE(error.find("unknown tty option"), std::string::npos) << error;
  tty.reset();
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace marlin
