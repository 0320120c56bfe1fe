// End to end: a system made by marlin-sysop init, marlin-modem and marlin
// run for real; a new caller registers over TCP, logs off, calls again with
// Debian's telnet, gives the password and walks the menus; the logs and the
// call records are checked afterwards; a caller whose terminal takes UTF-8
// gets the PC's characters as UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "data/terminal_settings.h"
#include "data/user_record.h"
#include "e2e_support.h"

namespace marlin::e2e {
namespace {

// What a caller types for a name when asked first and last name apart.
void give_name(Terminal& t, const std::string& first, const std::string& last) {
  // A failed ASSERT in a void helper leaves the helper and not the test, so after a failure here
  // the calling test still runs on to its own next expect. The sysop name check must see each
  // prompt before its answer goes out.
  ASSERT_TRUE(t.expect("What is your first name?")) << t.rest();
  t.send(first + "\r");
  ASSERT_TRUE(t.expect("What is your last name?")) << t.rest();
  t.send(last + "\r");
  ASSERT_TRUE(t.expect("Searching user file...")) << t.rest();
}

// Reads two bytes, low byte first: 02 00 gives 2, and 01 02 gives 513. The casts to uint8_t keep a
// byte of 0x80 or more from being widened as a negative number and spoiling the high half. Both
// off and off + 1 must lie inside the string.
uint16_t u16_at(const std::string& bytes, size_t off) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[off]) | static_cast<uint8_t>(bytes[off + 1]) << 8);
}

// Gives each test a system and a modem of its own, so records and logs from one test are not seen
// by another. Hosts are not part of the fixture: a host ends with its call, and a test starts one
// per call through start_host.
class CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The system must exist before the modem is built on it. A failed ASSERT in SetUp also keeps
    // the test body from running, so the tests may rely on modem being set and on its port being
    // above 0.
    ASSERT_EQ(system.init("SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
    modem = std::make_unique<Modem>(system);
    ASSERT_GT(modem->telnet_port, 0) << read_file(modem->log);
  }
  // A host run that has initialised the modem and waits for a call.
  std::unique_ptr<Host> start_host() {
    // The log keeps growing from call to call. Its length is taken before the host starts, so that
    // the ready line of an earlier host cannot pass for the one of this host.
    size_t before = system.syslog().size();
    auto host = std::make_unique<Host>(system, *modem);
    bool ready = eventually([&] {
      // The log is read afresh at each try, because another process is writing it.
      std::string log = system.syslog();
      return log.find("SYSTEM READY FOR ACCESS ON", before) != std::string::npos;
    });
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void. The caller gets the host even when it was not ready in time.
    EXPECT_TRUE(ready) << "host log:\n" << system.read("host.log") << "\nsyslog:\n" << system.syslog();
    return host;
  }

  // Declared before modem, which is built from it: members are destroyed in reverse order, so the
  // modem goes first while the system is still there.
  System system;
  std::unique_ptr<Modem> modem;
};

TEST_F(CallTest, NewCallerRegistersThenLogsOnAgainWithThePassword) {
  // ---- first call: registration over a plain TCP connection ----
  {
    // The block limits the life of this host and its caller. Both are gone before the second call
    // starts a host of its own on the same modem.
    auto host = start_host();
    Caller caller(modem->telnet_port);
    ASSERT_TRUE(caller.connected());
    ASSERT_TRUE(caller.expect("Professional Marlin(TM) - Version 3.0a")) << caller.rest();
    give_name(caller, "NEW", "CALLER");
    ASSERT_TRUE(caller.expect("Not found. Are you a new user <y,N>? ")) << caller.rest();
    // Single-key questions are answered without "\r"; typed lines such as the address below end
    // with it.
    caller.send("Y");
    ASSERT_TRUE(caller.expect("Does your terminal need line feeds <Y,n>? ")) << caller.rest();
    caller.send("Y");
    ASSERT_TRUE(caller.expect("You are not in our user log yet.")) << caller.rest();  // NEWUSER.TXT
    ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
    caller.send("\r");
    ASSERT_TRUE(caller.expect("Do you wish to register <Y,n>? ")) << caller.rest();
    caller.send("Y");
    ASSERT_TRUE(caller.expect("** TERMINAL TYPE **")) << caller.rest();
    ASSERT_TRUE(caller.expect("PLAIN ASCII")) << caller.rest();
    ASSERT_TRUE(caller.expect("Which Terminal ? ")) << caller.rest();
    caller.send("C");
    ASSERT_TRUE(caller.expect("** USER REGISTRATION **")) << caller.rest();
    ASSERT_TRUE(caller.expect("Enter Street Address: ")) << caller.rest();
    caller.send("1 Main St\r");
    ASSERT_TRUE(caller.expect("Enter City and State: ")) << caller.rest();
    caller.send("Springfield\r");
    ASSERT_TRUE(caller.expect("Enter Phone Number: ")) << caller.rest();
    caller.send("555-0100\r");
    ASSERT_TRUE(caller.expect("Enter Logon Password: ")) << caller.rest();
    // Typed in small letters on purpose: the record is checked below for OPEN1, so the stored
    // password must be in capitals.
    caller.send("open1\r");
    ASSERT_TRUE(caller.expect("** USER RECORD UPDATE **")) << caller.rest();
    ASSERT_TRUE(caller.expect("Select Item to Change or <ENTER> to Exit: ")) << caller.rest();
    caller.send("\r");
    ASSERT_TRUE(caller.expect("welcomes NEW CALLER")) << caller.rest();
    ASSERT_TRUE(caller.expect("From SPRINGFIELD")) << caller.rest();
    ASSERT_TRUE(caller.expect("Welcome aboard!")) << caller.rest();  // LOGON1.TXT
    ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
    caller.send("\r");
    ASSERT_TRUE(caller.expect("Check for personal mail now <Y,n>? ")) << caller.rest();
    caller.send("N");
    ASSERT_TRUE(caller.expect("MAIN MENU")) << caller.rest();
    ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();
    caller.send("GY");
    ASSERT_TRUE(caller.expect("** CALL TERMINATED **")) << caller.rest();
    EXPECT_TRUE(caller.closed()) << "the modem should drop the caller";
    // An exit code of 1 is what these tests expect of a host whose call has ended in the normal
    // way. Waiting for it also means that the host has finished writing before the files are read
    // below.
    EXPECT_EQ(host->process.wait_exit(), 1);
  }
  std::string log = system.syslog();
  EXPECT_NE(log.find("** CONNECT 9600 **"), std::string::npos) << log;
  EXPECT_NE(log.find("NEW USER: NEW CALLER SPRINGFIELD"), std::string::npos) << log;
  EXPECT_NE(log.find("** CALL TERMINATED **"), std::string::npos) << log;
  std::string users = system.read("USERLOG.DAT");
  // Records have a fixed length of 281 bytes, so the sysop's record from init and the newcomer's
  // make 562. The second record starts at byte 281, which the offsets below build on.
  ASSERT_EQ(users.size(), 2 * 281u);
  // Ten letters and the closing zero byte make 11. The length is given because a string made from
  // the bare literal would stop before the zero.
  EXPECT_EQ(users.substr(281, 11), std::string("NEW CALLER\0", 11));
  EXPECT_EQ(users.substr(281 + 113, 6), std::string("OPEN1\0", 6));
  // A call adds 8 bytes here. The first two hold the caller's number, 2 for the second record of
  // the user log.
  ASSERT_EQ(system.read("CALLERS.DAT").size(), 8u);
  EXPECT_EQ(u16_at(system.read("CALLERS.DAT"), 0), 2);
  // The new user is the last caller.
  EXPECT_EQ(system.read("LASTCALL.DAT").rfind("NEW CALLER SPRINGFIELD ", 0), 0u) << system.read("LASTCALL.DAT");

  // ---- second call: Debian's telnet, a wrong password, then the right one ----
  if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "telnet is not installed";
  {
    auto host = start_host();
    TelnetClient caller(modem->telnet_port);
    give_name(caller, "NEW", "CALLER");
    ASSERT_TRUE(caller.expect("welcomes NEW CALLER")) << caller.rest();
    // The name is now in the user log, so the caller is asked to confirm who he is instead of
    // being offered registration.
    ASSERT_TRUE(caller.expect("Is this correct <Y,n>? ")) << caller.rest();
    caller.send("Y");
    ASSERT_TRUE(caller.expect("Enter Password: ")) << caller.rest();
    caller.send("WRONG\r");
    // A wrong password brings the prompt back; the call is not ended by it.
    ASSERT_TRUE(caller.expect("Enter Password: ")) << caller.rest();
    caller.send("OPEN1\r");
    ASSERT_TRUE(caller.expect("Welcome aboard!")) << caller.rest();
    // Walk: statistics, the user menu and its time display, back, log off.
    ASSERT_EQ(dialogue(caller, main_menu_steps("C")), "");
    ASSERT_TRUE(caller.expect("You are Caller#..........: 2")) << caller.rest();
    // Still 1 during the second call. The record holds 2 once the call is over, as the last check
    // of this test shows.
    ASSERT_TRUE(caller.expect("Your Total Logons........: 1")) << caller.rest();
    ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
    caller.send("\r");
    ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();
    caller.send("U");
    ASSERT_TRUE(caller.expect("YOU AND OTHER USERS")) << caller.rest();
    ASSERT_TRUE(caller.expect("User command: ")) << caller.rest();
    caller.send("T");
    ASSERT_TRUE(caller.expect("Connect time = ")) << caller.rest();
    // The time stays on the screen until the caller goes on.
    ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
    caller.send("\r");
    ASSERT_TRUE(caller.expect("User command: ")) << caller.rest();
    caller.send("Q");
    ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();
    caller.send("GY");
    ASSERT_TRUE(caller.expect("** CALL TERMINATED **")) << caller.rest();
    EXPECT_EQ(host->process.wait_exit(), 1);
  }
  log = system.syslog();
  EXPECT_NE(log.find("USER: NEW CALLER SPRINGFIELD"), std::string::npos) << log;
  // Five stars for the five letters of WRONG: the attempt is logged, the word is not.
  EXPECT_NE(log.find("PASSWORD ATTEMPT [*****]"), std::string::npos) << log;
  EXPECT_NE(log.find("MENU0002"), std::string::npos) << "menus entered are logged\n" << log;
  // Passwords never reach the log.
  EXPECT_EQ(log.find("WRONG"), std::string::npos);
  EXPECT_EQ(log.find("OPEN1"), std::string::npos);
  std::string callers = system.read("CALLERS.DAT");
  // Two calls of 8 bytes each. The second call was added behind the first, so its caller number is
  // at byte 8.
  ASSERT_EQ(callers.size(), 16u);
  EXPECT_EQ(u16_at(callers, 8), 2);
  // A search backwards from position 0 can match only at the very start, so a result of 0 means
  // "starts with".
  EXPECT_EQ(system.read("LASTCALL.DAT").rfind("NEW CALLER SPRINGFIELD ", 0), 0u);
  users = system.read("USERLOG.DAT");
  EXPECT_EQ(u16_at(users, 281 + 147), 2) << "total_logons after two calls";
}

TEST_F(CallTest, DecliningRegistrationEndsTheCallWithoutARecord) {
  auto host = start_host();
  Caller caller(modem->telnet_port);
  give_name(caller, "NOT", "SURE");
  ASSERT_TRUE(caller.expect("Not found. Are you a new user <y,N>? ")) << caller.rest();
  caller.send("Y");
  ASSERT_TRUE(caller.expect("Does your terminal need line feeds <Y,n>? ")) << caller.rest();
  // A bare ENTER takes the answer shown in capitals, here Y.
  caller.send("\r");
  ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();  // after NEWUSER.TXT
  caller.send("\r");
  ASSERT_TRUE(caller.expect("Do you wish to register <Y,n>? ")) << caller.rest();
  caller.send("N");
  ASSERT_TRUE(caller.expect("** CALL TERMINATED **")) << caller.rest();
  EXPECT_EQ(host->process.wait_exit(), 1);
  // Someone who declines still leaves a trace in the syslog and as the last caller, but adds
  // nothing to the call records, and the user log keeps its single record of 281 bytes.
  EXPECT_NE(system.syslog().find("CALLER: NOT SURE (NO REGISTRATION)"), std::string::npos) << system.syslog();
  EXPECT_EQ(system.read("LASTCALL.DAT").rfind("NOT SURE (NO REGISTRATION) ", 0), 0u);
  EXPECT_EQ(system.read("CALLERS.DAT").size(), 0u);
  EXPECT_EQ(system.read("USERLOG.DAT").size(), 281u);
}

// A caller of terminal type ANSI UTF-8 gets the PC's box drawings of a
// text as UTF-8 over telnet; the file itself stays in the PC's characters.
TEST_F(CallTest, AUtf8CallerSeesThePcCharactersAsUtf8) {
  // The user is written straight into the user log, before the host starts, which spares this test
  // the registration dialogue.
  UserRecord john;
  john.set_name("JOHN SMITH");
  john.set_password("OPEN1");
  john.set_privilege_level(10);
  john.set_terminal_width(80);
  john.set_terminal_lines(24);
  john.set_terminal_flags(TERM_LINE_FEEDS | TERM_ANSI_COLOR | TERM_IBM_GRAPHICS | TERM_UTF8);
  // Append mode keeps the sysop's record in front. The temporary stream is closed at the end of
  // the statement, so the bytes are in the file before the host runs.
  std::ofstream(system.file("USERLOG.DAT"), std::ios::binary | std::ios::app)
      << std::string(reinterpret_cast<const char*>(john.image.data()), john.image.size());
  // In the PC's code page DA C4 C4 BF is the top of a box, which must arrive as U+250C U+2500
  // U+2500 U+2510, and 82 must arrive as U+00E9. The space after \xBF is needed: without it the
  // "caf" would be read as more hex digits.
  std::ofstream(system.file("LOGON1.TXT"), std::ios::binary) << "\xDA\xC4\xC4\xBF caf\x82 \xB0\xB1\xB2\r\n";
  auto host = start_host();
  Caller caller(modem->telnet_port);
  give_name(caller, "JOHN", "SMITH");
  ASSERT_TRUE(caller.expect("Is this correct <Y,n>? ")) << caller.rest();
  caller.send("Y");
  ASSERT_TRUE(caller.expect("Enter Password: ")) << caller.rest();
  caller.send("OPEN1\r");
  ASSERT_TRUE(caller.expect("\u250C\u2500\u2500\u2510 caf\u00E9 \u2591\u2592\u2593")) << caller.rest();
  ASSERT_EQ(dialogue(caller, main_menu_steps("GY")), "");
  ASSERT_TRUE(caller.expect("** CALL TERMINATED **")) << caller.rest();
  EXPECT_EQ(host->process.wait_exit(), 1);
}

// Record 1, the sysop, set to a terminal type and to no message read yet,
// so that the mail check offers the same message again.
void sysop_reads_as(System& system, uint16_t flags) {
  // Changes the files between calls, so it has to run before start_host. The user log must hold at
  // least one full record and the header file at least 119 bytes.
  std::string log = system.read("USERLOG.DAT");
  UserRecord sysop;
  std::copy(log.begin(), log.begin() + USER_RECORD_SIZE, reinterpret_cast<char*>(sysop.image.data()));
  sysop.set_terminal_flags(flags);
  sysop.set_high_msg_read(0);
  // The new record is exactly as long as the old one, so the records behind it keep their places.
  log.replace(0, USER_RECORD_SIZE, reinterpret_cast<const char*>(sysop.image.data()), USER_RECORD_SIZE);
  std::ofstream(system.file("USERLOG.DAT"), std::ios::binary) << log;
  std::string hdr = system.read("MSGHDR.MSG");
  hdr[118] = 0;  // not received yet
  std::ofstream(system.file("MSGHDR.MSG"), std::ios::binary) << hdr;
}

// The newcomer's path: registered as ANSI UTF-8 with an ENTER after each
// single-key answer, as a caller used to lines types; the logon text's box
// and accents arrive as UTF-8; "Caf\xc3\xa9 \xe2\x96\x91" typed into a message is
// stored in PC characters and read back as each terminal type should get it.
TEST_F(CallTest, AUtf8NewcomersPcCharactersAreKeptAndReadBackAsEachTerminalWantsThem) {
  {
    auto host = start_host();
    Caller caller(modem->telnet_port);
    give_name(caller, "NEW", "CALLER");
    // Each single-key answer is followed, a moment later, by its ENTER.
    auto key_and_enter = [&](const std::string& prompt, const std::string& key) {
      // A failure here leaves the lambda and not the test, as in give_name.
      ASSERT_TRUE(caller.expect(prompt)) << caller.rest();
      caller.send(key);
      // The pause makes the ENTER arrive apart from its key. The host must drop it and not take it
      // as the answer to the next prompt: after the terminal type, a stray ENTER would leave the
      // street address empty, which is checked below.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      caller.send("\r");
    };
    key_and_enter("Not found. Are you a new user <y,N>? ", "Y");
    key_and_enter("Does your terminal need line feeds <Y,n>? ", "Y");
    ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
    caller.answer("\r");
    key_and_enter("Do you wish to register <Y,n>? ", "Y");
    key_and_enter("Which Terminal ? ", "E");
    ASSERT_TRUE(caller.expect("Enter Street Address: ")) << caller.rest();
    caller.answer("1 Main St\r");
    ASSERT_TRUE(caller.expect("Enter City and State: ")) << caller.rest();
    caller.send("Springfield\r");
    ASSERT_TRUE(caller.expect("Enter Phone Number: ")) << caller.rest();
    caller.send("555-0100\r");
    ASSERT_TRUE(caller.expect("Enter Logon Password: ")) << caller.rest();
    caller.send("open1\r");
    ASSERT_TRUE(caller.expect("*****\r\n")) << caller.rest();  // masked as at logon
    EXPECT_EQ(caller.screen.find("open1"), std::string::npos);
    ASSERT_TRUE(caller.expect("<B> IBM Graphics....: ON (UTF-8)")) << caller.rest();
    ASSERT_TRUE(caller.expect("Select Item to Change or <ENTER> to Exit: ")) << caller.rest();
    caller.answer("\r");
    ASSERT_TRUE(caller.expect("\u2554\u2550\u2550")) << caller.rest();  // LOGON1.TXT's box
    ASSERT_TRUE(caller.expect("Caf\u00e9, na\u00efve, \u2591\u2592\u2593\u2588")) << caller.rest();
    ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
    caller.answer("\r");
    // The empty line at "02>" ends the text and brings up the save menu. The accented letter goes
    // out as the two bytes C3 A9 and the shade as the three bytes E2 96 91, as a UTF-8 terminal
    // would send them.
    ASSERT_EQ(dialogue(caller, {{"Check for personal mail now <Y,n>? ", "N"},
                                {"Main menu command: ", "M"},
                                {"Message command: ", "E"},
                                {"Enter Message Board Number or <ENTER> to Exit: ", "1\r"},
                                {"Message Subject? ", "Caf\xc3\xa9\r"},
                                {"Is this message private <y,N>? ", "N"},
                                {"Enter Message Password, <ENTER> for None: ", "\r"},
                                {"Is this correct <Y,n>? ", "Y"},
                                {"01>", "Caf\xc3\xa9 \xe2\x96\x91\r"},
                                {"02>", "\r"},
                                {"<L>ist, <C>ontinue, <E>dit, <S>ave, <H>elp or <A>bort? ", "S"},
                                {"Forward this message to another user <y,N>? ", "N"},
                                {"Message command: ", "GY"}}),
              "");
    ASSERT_TRUE(caller.expect("** CALL TERMINATED **")) << caller.rest();
    EXPECT_EQ(host->process.wait_exit(), 1);
  }
  std::string log = system.read("USERLOG.DAT");
  ASSERT_EQ(log.size(), 2 * USER_RECORD_SIZE);
  EXPECT_EQ(log.substr(USER_RECORD_SIZE + UserRecord::STREET_ADDRESS, 10), std::string("1 MAIN ST\0", 10));
  // The two bytes C3 A9 have become 82 and the three bytes E2 96 91 have become B0. Six
  // characters, CR, LF and the closing zero make 9 bytes.
  EXPECT_EQ(system.read("MSGTXT.MSG"), std::string("Caf\x82 \xb0\r\n\0", 9));
  // The subject is put in capitals, but 82 stays as it is, while the message text above keeps its
  // small letters.
  EXPECT_EQ(system.read("MSGHDR.MSG").substr(73, 5), std::string("CAF\x82\0", 5));  // the subject

  // Read back as PC graphics (the bytes) and as UTF-8.
  struct Reader {
    // Both readers get the same stored message; the flags alone decide which bytes are expected on
    // the line.
    uint16_t flags;
    std::string text;
  } readers[] = {{TERM_LINE_FEEDS | TERM_ANSI_COLOR | TERM_IBM_GRAPHICS, "Caf\x82 \xb0\r\n"},
                 {TERM_LINE_FEEDS | TERM_ANSI_COLOR | TERM_IBM_GRAPHICS | TERM_UTF8,
                  "Caf\xc3\xa9 \xe2\x96\x91\r\n"}};
  for (const Reader& r : readers) {
    // Needed in each round: the first reading would otherwise count the message as read, and the
    // mail check would have nothing to offer the second reader.
    sysop_reads_as(system, r.flags);
    auto host = start_host();
    Caller c(modem->telnet_port);
    // The sysop's name is a single word, so the last name is left empty.
    ASSERT_EQ(dialogue(c, log_on_steps("SYSOP", "", "SECRET")), "");
    ASSERT_EQ(dialogue(c, {{"Press <ENTER> to Continue: ", "\r"},
                           {"Check for personal mail now <Y,n>? ", "Y"},
                           {"Read now <Y,n>? ", "Y"},
                           {"Pause after each message <Y,n>? ", "Y"}}),
              "");
    ASSERT_TRUE(c.expect(r.text)) << c.rest();
    ASSERT_EQ(dialogue(c, {{"<S>top or <R>eply? ", "S"}, {"Main menu command: ", "GY"}}), "");
    ASSERT_TRUE(c.expect("** CALL TERMINATED **")) << c.rest();
    EXPECT_EQ(host->process.wait_exit(), 1);
  }
}

}  // namespace
}  // namespace marlin::e2e
