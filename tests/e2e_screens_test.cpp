// End to end over marlin-modem: what a function shows stays on an ANSI
// caller's screen until the caller has read it (the menu waits for ENTER
// before its clear), and a ZMODEM entry chosen from a terminal that speaks
// no ZMODEM gives the menu back within the time the caller is told.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "files/transfer.h"

namespace marlin::e2e {
namespace {

constexpr const char* CLEAR = "\x1b[2J";
constexpr const char* PAUSE = "Press <ENTER> to Continue: ";

// Waits for `text`, then for the pause, and answers it: empty when the text
// arrived and no clear came between it and the pause, and the clear follows
// only after ENTER; else what went wrong.
std::string stays(Terminal& t, const std::string& text, int ms = DEADLINE_MS) {
  if (!t.expect(text, ms)) return "never shown: " + text + "\n" + t.rest();
  const size_t shown = t.mark;
  if (!t.expect(PAUSE)) return "no pause after: " + text + "\n" + t.rest();
  if (t.screen.find(CLEAR, shown) < t.mark) return "cleared before the caller could read: " + text;
  t.send("\r");
  if (!t.expect(CLEAR)) return "no menu after the pause for: " + text + "\n" + t.rest();
  return "";
}

TEST(ScreensEndToEnd, ResultsStayUntilReadAndAZmodemNobodyAnswersEndsInTime) {
  System system;
  ASSERT_EQ(system.init("JOHN SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  Modem modem(system);
  ASSERT_GT(modem.telnet_port, 0) << read_file(modem.log);
  Host host(system, modem);
  ASSERT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON")) << system.read("host.log");

  // The sysop's record has the ANSI terminal: every menu clears the screen.
  Caller c(modem.telnet_port);
  ASSERT_EQ(dialogue(c, log_on_steps("JOHN", "SYSOP", "SECRET")), "");
  ASSERT_EQ(dialogue(c, {{PAUSE, "\r"}, {"Check for personal mail now <Y,n>? ", "Y"}}), "");
  EXPECT_EQ(stays(c, "No personal mail waiting"), "");

  ASSERT_EQ(dialogue(c, {{"Main menu command: ", "W"}}), "");
  EXPECT_EQ(stays(c, "Well begun is half done."), "");

  ASSERT_EQ(dialogue(c, {{"Main menu command: ", "U"}, {"User command: ", "W"}}), "");
  EXPECT_EQ(stays(c, "Node  Name"), "");
  ASSERT_EQ(dialogue(c, {{"User command: ", "Q"}, {"Main menu command: ", "M"}}), "");

  // An empty base: nothing new, nothing marked.
  ASSERT_EQ(dialogue(c, {{"Message command: ", "R"}, {"Selection? ", "N"}, {"Pause after each message <Y,n>? ", "Y"}}),
            "");
  EXPECT_EQ(stays(c, "No new messages found"), "");
  ASSERT_EQ(dialogue(c, {{"Message command: ", "R"}, {"Selection? ", "M"}, {"Pause after each message <Y,n>? ", "Y"}}),
            "");
  EXPECT_EQ(stays(c, "No messages found"), "");
  ASSERT_EQ(dialogue(c, {{"Message command: ", "Q"}, {"Main menu command: ", "F"}}), "");

  // A download the caller takes back at the protocol menu.
  ASSERT_EQ(dialogue(c, {{"File command: ", "F"}, {"Enter Download File Name: ", "CHESS.ZIP\r"}, {"Protocol: ", "Q"}}),
            "");
  EXPECT_EQ(stays(c, "** DOWNLOAD ABORTED **"), "");

  // ZMODEM to a caller whose terminal does not speak it: the caller reads what
  // is starting and how to cancel; the host gives up within the stated time.
  ASSERT_EQ(dialogue(c, {{"File command: ", "F"}, {"Enter Download File Name: ", "CHESS.ZIP\r"}, {"Protocol: ", "Z"}}),
            "");
  ASSERT_TRUE(c.expect("Protocol: ZMODEM")) << c.rest();
  ASSERT_TRUE(c.expect("Your terminal program must support it (SyncTERM, NetRunner and Tera Term do;")) << c.rest();
  ASSERT_TRUE(c.expect("Press Ctrl-X five times to cancel.")) << c.rest();
  ASSERT_TRUE(c.expect("within 10 seconds is given up.")) << c.rest();
  // The stated time, and a few seconds for the program to go and the line to settle.
  EXPECT_EQ(stays(c, "** DOWNLOAD ABORTED **", (TRANSFER_START_SECONDS + 5) * 1000), "");
  EXPECT_NE(c.screen.find("did not start the transfer within 10 seconds"), std::string::npos);
  ASSERT_TRUE(c.expect("File command: ")) << c.rest();

  c.send("GY");
  ASSERT_TRUE(c.expect("** CALL TERMINATED **")) << c.rest();
  EXPECT_EQ(host.process.wait_exit(), 1) << system.read("host.log");
}

}  // namespace
}  // namespace marlin::e2e
