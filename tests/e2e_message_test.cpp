// End to end over the virtual modem: a caller writes a message to the sysop
// in the line editor and logs off; the sysop finds it with the mail check,
// reads it and replies; the first caller finds the reply and goes back along
// the chain to her own message. The bytes of MSGHDR.MSG and MSGTXT.MSG are
// checked against the layout the message base editor shares. A message
// whose subject and text carry terminal commands reaches its reader without
// them.
#include <gtest/gtest.h>

#include "data/user_record.h"
#include "e2e_support.h"
#include "platform/caller_text_cases.h"

namespace marlin::e2e {
namespace {

// Reads two bytes, low byte first. The casts to uint8_t matter where char is signed: a byte of
// 0x80 or more would otherwise widen to a negative int and set all the bits above it. The caller
// must make sure that off + 1 lies inside the string, which is why the tests assert the file size
// first.
uint16_t u16_at(const std::string& bytes, size_t off) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[off]) | static_cast<uint8_t>(bytes[off + 1]) << 8);
}

// Goes from the last byte to the first, so the byte at off ends up lowest: 1A 00 00 00 gives 26.
// The value is built unsigned and turned signed only at the end, which keeps the shifts well
// defined.
int32_t i32_at(const std::string& bytes, size_t off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[off + static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

class MessageCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(system.init("SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
    UserRecord r;
    r.set_name("JANE DOE");
    r.set_password("PW1");
    r.set_privilege_level(10);
    r.set_terminal_flags(TERM_LINE_FEEDS);
    r.set_terminal_width(80);
    r.set_terminal_lines(0);
    std::string users = system.read("USERLOG.DAT");
    users.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
    r.set_name("MAL ICE");
    r.set_password("PW2");
    users.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
    system.dir.write("USERLOG.DAT", users);
    modem = std::make_unique<Modem>(system);
    ASSERT_GT(modem->telnet_port, 0) << read_file(modem->log);
  }
  std::unique_ptr<Host> start_host() {
    size_t before = system.syslog().size();
    auto host = std::make_unique<Host>(system, *modem);
    EXPECT_TRUE(eventually([&] {
      return system.syslog().find("SYSTEM READY FOR ACCESS ON", before) != std::string::npos;
    })) << system.read("host.log");
    return host;
  }
  void log_on(Caller& c, const std::string& first, const std::string& last, const std::string& password) {
    ASSERT_EQ(dialogue(c, log_on_steps(first, last, password)), "");
    answer(c, "Press <ENTER> to Continue: ", "\r");
  }
  // Answers a prompt once it has been sent.
  void answer(Caller& c, const std::string& prompt, const std::string& keys) {
    ASSERT_TRUE(c.expect(prompt)) << "waiting for \"" << prompt << "\":\n" << c.rest();
    c.answer(keys);
  }

  // Declared before the modem so that it is destroyed after it: the modem is set up on this
  // system's directory.
  System system;
  std::unique_ptr<Modem> modem;
};

TEST_F(MessageCallTest, WriteReadReplyAndFollowTheChain) {
  // ---- JANE DOE writes to the sysop on board 1 ----
  {
    auto host = start_host();
    Caller c(modem->telnet_port);
    log_on(c, "JANE", "DOE", "PW1");
    answer(c, "Check for personal mail now <Y,n>? ", "N");
    answer(c, "Main menu command: ", "M");
    answer(c, "Message command: ", "E");
    ASSERT_TRUE(c.expect("Message Boards")) << c.rest();
    answer(c, "Enter Message Board Number or <ENTER> to Exit: ", "1\r");
    answer(c, "Message Subject? ", "Hello sysop\r");
    answer(c, "Is this message private <y,N>? ", "N");
    answer(c, "Enter Message Password, <ENTER> for None: ", "\r");
    ASSERT_TRUE(c.expect("To: SYSOP")) << c.rest();
    answer(c, "Is this correct <Y,n>? ", "Y");
    ASSERT_TRUE(c.expect("You have 432 lines available for message entry.")) << c.rest();
    answer(c, "01>", "Hi there, this is Jane.\r");
    answer(c, "02>", "\r");
    answer(c, "<L>ist, <C>ontinue, <E>dit, <S>ave, <H>elp or <A>bort? ", "S");
    ASSERT_TRUE(c.expect("#1 saved.")) << c.rest();
    answer(c, "Forward this message to another user <y,N>? ", "N");
    answer(c, "Message command: ", "GY");
    ASSERT_TRUE(c.expect("** CALL TERMINATED **")) << c.rest();
    EXPECT_EQ(host->process.wait_exit(), 1);
  }
  std::string hdr = system.read("MSGHDR.MSG");
  ASSERT_EQ(hdr.size(), 128u);
  EXPECT_EQ(u16_at(hdr, 0), 1);
  EXPECT_EQ(hdr[2], 1);
  EXPECT_EQ(hdr.substr(9, 9), std::string("JANE DOE\0", 9));
  EXPECT_EQ(hdr.substr(41, 6), std::string("SYSOP\0", 6));
  EXPECT_EQ(hdr.substr(73, 12), std::string("HELLO SYSOP\0", 12));
  EXPECT_EQ(u16_at(hdr, 105), 0);
  EXPECT_EQ(hdr[118], 0);
  EXPECT_EQ(i32_at(hdr, 119), 0);
  EXPECT_EQ(system.read("MSGTXT.MSG"), std::string("Hi there, this is Jane.\r\n\0", 26));
  EXPECT_FALSE(std::ifstream(system.file("ED.MSG")).good());

  // ---- the sysop finds it with the mail check and replies ----
  {
    auto host = start_host();
    Caller c(modem->telnet_port);
    log_on(c, "SYSOP", "", "SECRET");
    answer(c, "Check for personal mail now <Y,n>? ", "Y");
    ASSERT_TRUE(c.expect("Msg#: 1 *SYSOP*")) << c.rest();
    answer(c, "Read now <Y,n>? ", "Y");
    answer(c, "Pause after each message <Y,n>? ", "Y");
    ASSERT_TRUE(c.expect("Hi there, this is Jane.")) << c.rest();
    answer(c, "<S>top or <R>eply? ", "R");
    answer(c, "Change the subject <y,N>? ", "N");
    answer(c, "Enter Message Password, <ENTER> for None: ", "\r");
    ASSERT_TRUE(c.expect("To: JANE DOE")) << c.rest();
    answer(c, "01>", "Thanks, Jane.\r");
    answer(c, "02>", "\r");
    answer(c, "<L>ist, <C>ontinue, <E>dit, <S>ave, <H>elp or <A>bort? ", "S");
    ASSERT_TRUE(c.expect("#2 saved.")) << c.rest();
    answer(c, "Forward this message to another user <y,N>? ", "N");
    // The message is shown again after the reply; stop there.
    answer(c, "<S>top or <R>eply? ", "S");
    answer(c, "Main menu command: ", "GY");
    ASSERT_TRUE(c.expect("** CALL TERMINATED **")) << c.rest();
    EXPECT_EQ(host->process.wait_exit(), 1);
  }

  // ---- JANE DOE finds the reply and goes back to her own message ----
  {
    auto host = start_host();
    Caller c(modem->telnet_port);
    log_on(c, "JANE", "DOE", "PW1");
    answer(c, "Check for personal mail now <Y,n>? ", "Y");
    ASSERT_TRUE(c.expect("Msg#: 2 *SYSOP*")) << c.rest();
    answer(c, "Read now <Y,n>? ", "Y");
    answer(c, "Pause after each message <Y,n>? ", "Y");
    ASSERT_TRUE(c.expect("Subj: HELLO SYSOP (REPLY TO #1)")) << c.rest();
    ASSERT_TRUE(c.expect("Thanks, Jane.")) << c.rest();
    answer(c, "<->, ", "-");
    ASSERT_TRUE(c.expect("Msg#: 1 *SYSOP*")) << c.rest();
    ASSERT_TRUE(c.expect("Hi there, this is Jane.")) << c.rest();
    answer(c, "<S>top or <R>eply? ", "S");
    answer(c, "Main menu command: ", "GY");
    ASSERT_TRUE(c.expect("** CALL TERMINATED **")) << c.rest();
    EXPECT_EQ(host->process.wait_exit(), 1);
  }
  hdr = system.read("MSGHDR.MSG");
  ASSERT_EQ(hdr.size(), 256u);
  EXPECT_EQ(static_cast<uint8_t>(hdr[118]), 0x88);  // has replies, received
  EXPECT_EQ(u16_at(hdr, 107), 3);  // the sysop's read, again after the reply, JANE's back step
  EXPECT_EQ(u16_at(hdr, 128 + 0), 2);
  EXPECT_EQ(hdr.substr(128 + 9, 6), std::string("SYSOP\0", 6));
  EXPECT_EQ(hdr.substr(128 + 41, 9), std::string("JANE DOE\0", 9));
  EXPECT_EQ(u16_at(hdr, 128 + 105), 1);
  EXPECT_EQ(static_cast<uint8_t>(hdr[128 + 118]), 0x80);  // received by JANE DOE
  EXPECT_EQ(i32_at(hdr, 128 + 119), 26);
  EXPECT_EQ(system.read("MSGTXT.MSG"), std::string("Hi there, this is Jane.\r\n\0Thanks, Jane.\r\n\0", 42));
  std::string log = system.syslog();
  EXPECT_NE(log.find("Msg# 1 To: SYSOP Subj: HELLO SYSOP"), std::string::npos) << log;
  EXPECT_NE(log.find("Msg# 2 To: JANE DOE Subj: HELLO SYSOP"), std::string::npos) << log;

  // The sysop's own tool reads the headers the calls wrote.
  Process dump({{bin_dir() + "/marlin-sysop", "dump", system.file("MSGHDR.MSG"), "-o", system.file("MSGHDR.TXT")},
                {},
                "",
                system.file("dump.log")});
  ASSERT_EQ(dump.wait_exit(), 0) << system.read("dump.log");
  std::string text = system.read("MSGHDR.TXT");
  size_t second = text.find("[record 2]");
  ASSERT_NE(second, std::string::npos) << text;
  for (const char* line : {"msg_number   = 2\n", "msg_from     = \"SYSOP\"\n", "msg_to       = \"JANE DOE\"\n",
                           "subject      = \"HELLO SYSOP\"\n", "reply_to     = 1\n", "text_offset  = 26\n"})
    EXPECT_NE(text.find(line, second), std::string::npos) << line << text;
  EXPECT_NE(text.find("msg_flags    = 0x88"), std::string::npos) << text;
}

// A caller types terminal commands into a message's subject and text over
// telnet (the keys go through the modem as they are); the reader, on a plain
// terminal that the host itself sends no commands to, gets none of them, and
// the words around them arrive.
TEST_F(MessageCallTest, TerminalCommandsInAMessageNeverReachItsReader) {
  std::vector<EscapeCase> cases;
  for (const EscapeCase& c : ESCAPE_CASES)
    if (std::string_view(c.name) == "clear screen" || std::string_view(c.name) == "OSC title" ||
        std::string_view(c.name) == "bell")
      cases.push_back(c);
  ASSERT_EQ(cases.size(), 3u);
  std::string subject = "SUBJA";
  for (const EscapeCase& c : cases) subject += std::string(c.bytes);
  subject += "SUBJB";
  {
    auto host = start_host();
    Caller c(modem->telnet_port);
    ASSERT_EQ(dialogue(c, log_on_steps("MAL", "ICE", "PW2")), "");
    ASSERT_EQ(dialogue(c, main_menu_steps("M")), "");
    answer(c, "Message command: ", "E");
    answer(c, "Enter Message Board Number or <ENTER> to Exit: ", "2\r");
    answer(c, "Message To? ", "JANE DOE\r");
    answer(c, "Message Subject? ", subject + "\r");
    answer(c, "Is this message private <y,N>? ", "N");
    answer(c, "Enter Message Password, <ENTER> for None: ", "\r");
    answer(c, "Is this correct <Y,n>? ", "Y");
    for (size_t i = 0; i < cases.size(); ++i) {
      answer(c, "0" + std::to_string(i + 1) + ">", "LINE" + std::to_string(i + 1) + " " + escape_sample(cases[i]) + "\r");
    }
    answer(c, "04>", "\r");
    answer(c, "<L>ist, <C>ontinue, <E>dit, <S>ave, <H>elp or <A>bort? ", "S");
    ASSERT_TRUE(c.expect("#1 saved.")) << c.rest();
    answer(c, "Forward this message to another user <y,N>? ", "N");
    answer(c, "Message command: ", "GY");
    ASSERT_TRUE(c.expect("** CALL TERMINATED **")) << c.rest();
    EXPECT_EQ(host->process.wait_exit(), 1);
  }
  auto host = start_host();
  Caller c(modem->telnet_port);
  ASSERT_EQ(dialogue(c, log_on_steps("JANE", "DOE", "PW1")), "");
  answer(c, "Press <ENTER> to Continue: ", "\r");
  answer(c, "Check for personal mail now <Y,n>? ", "Y");
  answer(c, "Read now <Y,n>? ", "Y");
  answer(c, "Pause after each message <Y,n>? ", "Y");
  const size_t shown_from = c.mark;
  ASSERT_TRUE(c.expect("or <R>eply? ")) << c.rest();
  const std::string shown = c.screen.substr(shown_from, c.mark - shown_from);
  c.send("S");
  answer(c, "Main menu command: ", "GY");
  ASSERT_TRUE(c.expect("** CALL TERMINATED **")) << c.rest();
  EXPECT_EQ(host->process.wait_exit(), 1);

  for (const EscapeCase& e : cases) EXPECT_EQ(injected_command_in(shown, e), "") << e.name << ":\n" << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
  for (const char* words : {"SUBJA", "SUBJB", "LINE1 SAFE", "LINE2 SAFE", "LINE3 SAFE", "TEXT"})
    EXPECT_NE(shown.find(words), std::string::npos) << words << ":\n" << shown;
}

}  // namespace
}  // namespace marlin::e2e
