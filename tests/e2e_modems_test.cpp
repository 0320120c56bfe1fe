// End to end: the host against marlin-modem made to behave like other modems
// and modem bridges: another connect speed with a suffix, carrier reported
// before the connect message (the reply in pieces, status between its
// lines), DTR ignored so that only the escape sequence and ATH0 hang up, and
// the host's line over ip232. Each call must be answered, logged on, and hung
// up, and the next caller answered too, without any caller ever being shown
// a modem command.
#include <gtest/gtest.h>

#include <memory>

#include "e2e_support.h"

namespace marlin::e2e {
namespace {

struct Case {
  const char* id;            // the test's name
  const char* name;
  std::vector<std::string> modem_options;
  bool ip232;                // the host's line over TCP instead of the socket
  const char* connect_log;   // what the host logs of the call's speed
  bool escape_hang_up;       // DTR is not enough: +++ and ATH0 are needed
};

void log_on_and_off(Caller& caller) {
  ASSERT_TRUE(caller.expect("Professional Marlin(TM)")) << caller.rest();
  ASSERT_EQ(dialogue(caller, log_on_steps("SYSOP", "", "SECRET")), "");
  for (int i = 0; i < 10; ++i) {
    // Whatever the logon shows, up to the main menu.
    if (caller.expect("Main menu command: ", 3000)) break;
    if (caller.rest().find("<Y,n>? ") != std::string::npos) {
      caller.expect("<Y,n>? ");
      caller.send("N");
    } else {
      caller.send("\r");
    }
  }
  caller.send("GY");
  ASSERT_TRUE(caller.expect("** CALL TERMINATED **")) << caller.rest();
}

const Case CASES[] = {
    {"Connect38400Arq", "CONNECT 38400/ARQ", {"--speed", "38400", "--connect-suffix", "/ARQ"}, false,
     "** CONNECT 38400 **", false},
    {"CarrierBeforeConnect", "carrier before CONNECT 14400", {"--connect-delay", "400", "--speed", "14400"}, false,
     "** CONNECT 14400 **", false},
    {"DtrIgnored", "DTR ignored", {"--ignore-dtr"}, false, "** CONNECT 9600 **", true},
    {"Ip232CarrierBeforeConnect", "ip232, carrier before CONNECT 19200",
     {"--ip232", "127.0.0.1:0", "--speed", "19200", "--connect-delay", "300"}, true, "** CONNECT 19200 **", false},
    {"Ip232DtrIgnored", "ip232, DTR ignored, CONNECT 115200",
     {"--ip232", "127.0.0.1:0", "--ignore-dtr", "--speed", "115200"}, true, "** CONNECT 115200 **", true},
};

// Test names and failure messages show the case by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class OtherModems : public ::testing::TestWithParam<Case> {};

TEST_P(OtherModems, CallsAreAnsweredAndHungUpAsThroughTheVirtualModem) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.name);
  System system;
  ASSERT_EQ(system.init("SYSOP", "SECRET"), 0);
  Modem modem(system, c.modem_options);
  ASSERT_GT(modem.telnet_port, 0) << read_file(modem.log);
  std::string line = "modem:" + modem.socket;
  if (c.ip232) {
    ASSERT_GT(modem.ip232_port, 0) << read_file(modem.log);
    line = "ip232:127.0.0.1:" + std::to_string(modem.ip232_port);
  }
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE("call " + std::to_string(call + 1));
    size_t before = system.syslog().size();
    Process::Spec spec = Host::spec(system, modem, "", {});
    spec.env = {"MARLIN_CONSOLE=headless", "MARLIN_COM1=" + line};
    Process host(spec);
    ASSERT_TRUE(eventually([&] { return system.syslog().find("SYSTEM READY", before) != std::string::npos; }))
        << system.syslog();
    Caller caller(modem.telnet_port);
    ASSERT_TRUE(caller.connected());
    log_on_and_off(caller);
    EXPECT_TRUE(caller.closed()) << "the modem should drop the caller";
    EXPECT_EQ(host.wait_exit(), 1);
    // The caller saw the escape at most, never a command.
    for (const char* command : {"ATH", "AT E1", "S0=1"})
      EXPECT_EQ(caller.screen.find(command), std::string::npos) << caller.screen;
    std::string log = system.syslog().substr(before);
    EXPECT_NE(log.find(c.connect_log), std::string::npos) << log;
    EXPECT_EQ(log.find("NO LINKUP"), std::string::npos) << log;
    EXPECT_EQ(log.find("NOT RESPONDING"), std::string::npos) << log;
    EXPECT_EQ(log.find("DID NOT HANG UP"), std::string::npos) << log;
    bool escape = system.syslog().find("HANGING UP WITH +++ AND ATH0") != std::string::npos;
    EXPECT_EQ(escape, c.escape_hang_up) << log;
  }
}

// A host killed in the middle of a call (its socket closed with DTR up, no
// hang-up) must not leave its caller on the line for the next run: that run
// initialises the modem, and none of its commands may reach the old caller.
TEST(KilledHost, ItsCallerIsHungUpBeforeTheNextRunInitialisesTheModem) {
  System system;
  ASSERT_EQ(system.init("SYSOP", "SECRET"), 0);
  Modem modem(system);
  ASSERT_GT(modem.telnet_port, 0) << read_file(modem.log);
  auto ready_count = [&] { return count_of(system.syslog(), "SYSTEM READY"); };
  auto host = std::make_unique<Host>(system, modem);
  ASSERT_TRUE(eventually([&] { return ready_count() == 1; })) << system.syslog();
  Caller caller(modem.telnet_port);
  ASSERT_TRUE(caller.connected());
  ASSERT_TRUE(caller.expect("What is your first name?")) << caller.rest();
  size_t seen = caller.screen.size();
  host->process.signal(SIGKILL);
  ASSERT_EQ(host->process.wait_exit(), 128 + SIGKILL);
  // The next run starts at once and sends its initialisation string.
  Host next(system, modem);
  ASSERT_TRUE(eventually([&] { return ready_count() == 2; })) << system.syslog();
  EXPECT_TRUE(caller.closed()) << "the old caller is still connected";
  std::string after = caller.screen.substr(seen);
  for (const char* command : {"AT", "S0=1", "&D2"})
    EXPECT_EQ(after.find(command), std::string::npos) << "the old caller heard: " << after;
  // The line is free for the next caller, answered by the new run.
  Caller second(modem.telnet_port);
  ASSERT_TRUE(second.connected());
  EXPECT_TRUE(second.expect("What is your first name?")) << second.rest() << read_file(modem.log);
}

INSTANTIATE_TEST_SUITE_P(Each, OtherModems, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.id; });

}  // namespace
}  // namespace marlin::e2e
