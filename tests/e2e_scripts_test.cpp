// End to end: scripts in a real call over marlin-modem. LOGON.CMD greets the
// caller before the name is asked, the demo system's questionnaire and poll
// run from its menu of votes and questionnaires and leave their files, and
// LOGOFF.CMD runs as the caller leaves.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace marlin::e2e {
namespace {

TEST(EndToEnd, ScriptsAtLogonFromTheMenuAndAtLogoff) {
  System system;
  ASSERT_EQ(system.init("POLL SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  system.dir.write("LOGON.CMD", "#PRINT \"[logon script for a caller on %B]\\n\"\r\n");
  system.dir.write("LOGOFF.CMD",
                   "#USE LEFT.TXT\r\n#WRITE \"%U left\\n\"\r\n#PRINT \"[logoff script]\\n\"\r\n");

  Modem modem(system);
  ASSERT_GT(modem.telnet_port, 0) << read_file(modem.log);
  Host host(system, modem);
  ASSERT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON")) << system.read("host.log");

  Caller caller(modem.telnet_port);
  ASSERT_TRUE(caller.expect("[logon script for a caller on ")) << caller.rest();
  ASSERT_EQ(dialogue(caller, log_on_steps("POLL", "SYSOP", "SECRET")), "");
  ASSERT_EQ(dialogue(caller, main_menu_steps("V")), "");
  ASSERT_TRUE(caller.expect("Poll command: ")) << caller.rest();

  // The questionnaire.
  caller.send("A");
  ASSERT_TRUE(caller.expect("Where did you hear of this board? ")) << caller.rest();
  caller.send("A friend\r");
  ASSERT_TRUE(caller.expect("(messages, files, games)? ")) << caller.rest();
  caller.send("files\r");
  ASSERT_TRUE(caller.expect("<Y,N>? ")) << caller.rest();
  caller.send("y");
  ASSERT_TRUE(caller.expect("Thank you, POLL SYSOP.")) << caller.rest();
  ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
  caller.send("\r");
  ASSERT_TRUE(caller.expect("Poll command: ")) << caller.rest();

  // The poll: a key outside the choices is passed over, one in the other
  // letter case counts.
  caller.send("V");
  ASSERT_TRUE(caller.expect("Your choice (A, B or C): ")) << caller.rest();
  caller.send("xb");
  ASSERT_TRUE(caller.expect("B\r\n")) << caller.rest();
  ASSERT_TRUE(caller.expect("A files section        1  100%")) << caller.rest();
  ASSERT_TRUE(caller.expect("one vote per caller")) << caller.rest();
  ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
  caller.send("\r");
  ASSERT_TRUE(caller.expect("Poll command: ")) << caller.rest();
  // Voted: the poll's entry is gone, and its key does nothing.
  const size_t after_vote = caller.mark;
  EXPECT_EQ(caller.screen.find("[V] Vote in today's poll", after_vote), std::string::npos);

  // The tally alone.
  caller.send("VR");
  ASSERT_TRUE(caller.expect("The votes so far:")) << caller.rest();
  EXPECT_EQ(caller.screen.find("Your choice", after_vote), std::string::npos);
  ASSERT_TRUE(caller.expect("A files section        1  100%")) << caller.rest();
  ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
  caller.send("\r");
  ASSERT_TRUE(caller.expect("Poll command: ")) << caller.rest();

  caller.send("GY");
  ASSERT_TRUE(caller.expect("[logoff script]")) << caller.rest();
  EXPECT_EQ(host.process.wait_exit(), 1) << system.read("host.log");

  std::string quiz = system.read("QUIZ.TXT");
  EXPECT_NE(quiz.find("Caller: POLL SYSOP on "), std::string::npos) << quiz;
  EXPECT_NE(quiz.find("Heard of us: A friend\r\nCalls for: files\r\nMore boards: yes\r\n"), std::string::npos)
      << quiz;
  EXPECT_EQ(system.read("POLL.TXT"), "  0    0%\r\n  1  100%\r\n  0    0%\r\n");
  EXPECT_EQ(system.read("LEFT.TXT"), "POLL SYSOP left\r\n");
  EXPECT_TRUE(system.syslog_has("SCL FILE: QUIZ.SCL\n", 0)) << system.syslog();
  EXPECT_TRUE(system.syslog_has("SCL FILE: POLL.SCL\n", 0)) << system.syslog();
  EXPECT_EQ(system.syslog().find("Error in"), std::string::npos) << system.syslog();
}

}  // namespace
}  // namespace marlin::e2e
