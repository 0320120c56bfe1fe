// End to end through a message network on one machine: two Marlin systems,
// each joined by marlin-sysop ftn setup with its own binkd (a daemon on a
// loopback port) and crashmail, A a leaf whose hub is B, linked with a
// session password. Mail goes A -> B when A's cycle has packed it (A's binkd
// calls its uplink by itself) and B -> A when A's cycle polls; the side that
// receives runs its cycle from binkd's hook after the session.
#include <gtest/gtest.h>

#include "e2e_ftn_support.h"
#include "e2e_messages.h"

namespace marlin::e2e {
namespace {

const char* const ECHO_TAG = "MARLIN.TEST";
const char* const PASSWORD = "s3cret";

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!network_programs_installed())
      GTEST_SKIP() << "binkd or crashmail is not installed (scripts/deps.sh installs them)";
    a.address = "2:250/10";
    b.address = "2:250/1";
    for (NetSystem* s : {&a, &b}) {
      ASSERT_EQ(s->system.init("SYSOP", "SECRET"), 0) << s->system.read("sysop-init.log");
    // The callers of level 10 may write netmail.
    s->system.dir.write("FTN.CFG", "netmail_level 10\n");
      // Board 2 (GENERAL) is the echo; board 3 (MAIL) takes netmail.
      s->system.dir.write("BOARDS.CFG", std::string("board 2\n  echo ") + ECHO_TAG + "\nboard 3\n  netmail 1\n");
    }
    std::string out;
    ASSERT_EQ(a.setup({"--uplink", b.address + "@127.0.0.1:" + std::to_string(b.port), "--password", PASSWORD}, &out),
              0)
        << out;
    ASSERT_EQ(b.setup({"--downlink", a.address, "--password", PASSWORD}, &out), 0) << out;
    ASSERT_TRUE(b.start_binkd()) << b.binkd_log() << read_file(b.system.file("binkd.out"));
    ASSERT_TRUE(a.start_binkd()) << a.binkd_log() << read_file(a.system.file("binkd.out"));
  }
  void TearDown() override {
    // binkd, its sessions and the cycles they started: the whole group.
    for (NetSystem* s : {&a, &b})
      if (s->binkd) {
        s->binkd->stop();
        EXPECT_EQ(member_named(s->binkd->pid(), "binkd"), -1);
      }
  }
  // Waits until `s` has logged one more cycle than `before` (its binkd's
  // hook ran it after a session that brought mail).
  bool cycled_after_session(const NetSystem& s, size_t before, int ms = 60000) {
    return eventually([&] { return s.cycles() > before; }, ms);
  }

  // A call to `s` by `name`: logged on up to the main menu's prompt; the
  // caller's steps run, then the call ends with G.
  void call(NetSystem& s, const std::string& first, const std::string& last, const std::string& password,
            const std::function<void(Caller&)>& steps) {
    Modem& modem = s.modem();
    ASSERT_GT(modem.telnet_port, 0) << read_file(modem.log);
    size_t before = s.system.syslog().size();
    Host host(s.system, modem);
    ASSERT_TRUE(eventually([&] { return s.system.syslog().find("SYSTEM READY FOR ACCESS ON", before) != std::string::npos; }))
        << s.system.read("host.log");
    Caller c(modem.telnet_port);
    ASSERT_EQ(dialogue(c, marlin::log_on_steps(first, last, password)), "");
    ASSERT_EQ(dialogue(c, main_menu_steps("M")), "");
    steps(c);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(dialogue(c, {{"Message command: ", "GY"}, {"** CALL TERMINATED **", ""}}), "");
    EXPECT_EQ(host.process.wait_exit(), 1);
  }

  NetSystem a, b;
};

// The transport alone: a stored message A's mail reader left travels to B's
// echo directory, with the PATH its tosser added; a second cycle of A sends
// nothing again.
TEST_F(NetworkTest, AStoredMessageTravelsFromLeafToHub) {
  const std::string text = std::string("\x01MSGID: 2:250/10 0badf00d\r\x01" "CHRS: CP437 2\r") +
                           "Boxes \xC9\xCD\xBB intact\r--- test\r * Origin: A (2:250/10)\r";
  a.system.dir.write(std::string("FTN/msg/") + ECHO_TAG + "/900.msg",
                     stored_message("Ann Leaf", "All", "Over the wire", text));
  size_t b_cycles = b.cycles();
  std::string out;
  ASSERT_EQ(a.cycle(false, &out), 0) << out;
  EXPECT_NE(out.find("scan: 1 messages packed"), std::string::npos) << out;
  ASSERT_TRUE(cycled_after_session(b, b_cycles)) << b.binkd_log() << b.system.syslog();
  EXPECT_NE(b.system.syslog().find("FTN cycle: tossed 1 of 1 packets"), std::string::npos) << b.system.syslog();
  EXPECT_NE(b.binkd_log().find("pwd protected session (MD5)"), std::string::npos) << b.binkd_log();

  ASSERT_EQ(a.cycle(false, &out), 0) << out;
  EXPECT_NE(out.find("scan: 0 messages packed"), std::string::npos) << out;

  // The other way the mail waits on B, on hold, until A's cycle polls.
  b.system.dir.write(std::string("FTN/msg/") + ECHO_TAG + "/900.msg",
                     stored_message("Bob Hub", "Ann Leaf", "Back again", "\x01MSGID: 2:250/1 0badf00e\rReply\r"));
  ASSERT_EQ(b.cycle(false, &out), 0) << out;
  EXPECT_NE(out.find("scan: 1 messages packed"), std::string::npos) << out;
  EXPECT_FALSE(files_in(b.net("outbound")).empty());
  size_t a_cycles = a.cycles();
  ASSERT_EQ(a.cycle(true, &out), 0) << out;
  EXPECT_NE(out.find("uplink polled"), std::string::npos) << out;
  ASSERT_TRUE(cycled_after_session(a, a_cycles + 1)) << a.binkd_log() << a.system.syslog();
  EXPECT_NE(a.system.syslog().find("FTN cycle: tossed 1 of 1 packets"), std::string::npos) << a.system.syslog();
}

// Nothing gets in with a wrong password: a session claiming A's address
// with another password is refused by B's binkd (the mail stays with the
// caller), and a packet with a wrong password is refused by the tosser and
// stays in the inbound, renamed, for the sysop to look at.
TEST_F(NetworkTest, AWrongPasswordGetsNothingIn) {
  NetSystem intruder;
  intruder.address = a.address;
  ASSERT_EQ(intruder.system.init("SYSOP", "SECRET"), 0);
  intruder.system.dir.write("BOARDS.CFG", std::string("board 2\n  echo ") + ECHO_TAG + "\n");
  std::string out;
  ASSERT_EQ(intruder.setup({"--uplink", b.address + "@127.0.0.1:" + std::to_string(b.port), "--password", "guess"},
                           &out),
            0)
      << out;
  intruder.system.dir.write(std::string("FTN/msg/") + ECHO_TAG + "/900.msg",
                            stored_message("Mallory", "All", "Forged", "\x01MSGID: 2:250/10 0000dead\rForged\r"));
  ASSERT_EQ(intruder.cycle(false, &out), 0) << out;
  ASSERT_TRUE(intruder.start_binkd()) << intruder.binkd_log();
  EXPECT_TRUE(eventually([&] { return intruder.binkd_log().find("call to 2:250/1@fidonet") != std::string::npos; },
                         30000))
      << intruder.binkd_log();
  EXPECT_TRUE(eventually([&] { return b.binkd_log().find("ncorrect password") != std::string::npos; }, 30000))
      << b.binkd_log();
  intruder.binkd->stop();
  EXPECT_FALSE(files_in(intruder.net("outbound")).empty());
  EXPECT_EQ(files_in(b.net("inbound")), (std::vector<std::string>{"unsecure"}));
  EXPECT_EQ(files_in(b.net("inbound/unsecure")), (std::vector<std::string>{}));
  EXPECT_EQ(b.cycles(), 0u);

  TempDir made;
  const std::string packet = write_packet(made.path(), a.address, b.address, ECHO_TAG, "wrong", "Forged");
  ASSERT_FALSE(packet.empty()) << read_file(made.file("crashwrite.log"));
  ASSERT_EQ(::rename(packet.c_str(), b.net("inbound/0badbad0.pkt").c_str()), 0);
  ASSERT_EQ(b.cycle(false, &out), 0) << out;
  EXPECT_NE(out.find("tossed 0 of 1 packets (1 refused"), std::string::npos) << out;
  EXPECT_EQ(files_in(b.net("inbound")), (std::vector<std::string>{"0badbad0.pkt.bad", "unsecure"}));
}

// Callers on both systems: Ann posts on A's echo board by telnet and writes
// Bob a netmail; after A's cycle B has both (B's cycle ran from binkd's hook),
// and the UTF-8 message A's mail reader left, converted; Bob's mail check
// finds the netmail as private mail; he reads the echo and replies;
// after B's cycle and A's poll the reply threads under Ann's message on A.
// B's own next cycle sends nothing back of what it took in, and a packet
// that comes twice is taken once.
TEST_F(NetworkTest, CallersOnTwoSystemsExchangeEchomailAndNetmail) {
  add_pc_user(a.system, "ANN LEAF", "PW1");
  add_pc_user(b.system, "BOB HUB", "PW2");
  a.system.dir.write(std::string("FTN/msg/") + ECHO_TAG + "/900.msg",
                     stored_message("Uta Reader", "All", "Unicode greetings",
                                    "\x01MSGID: 2:250/10 0000cafe\r\x01" "CHRS: UTF-8 4\r"
                                    "Caf\xc3\xa9 \xe2\x96\x91 na\xc3\xafve\r--- reader\r * Origin: A (2:250/10)\r"));
  const std::string box = "Box \xC9\xCD\xCD\xBB and shades \xB0\xB1\xB2";
  call(a, "ANN", "LEAF", "PW1", [&](Caller& c) {
    ASSERT_EQ(dialogue(c, {{"Message command: ", "E"},
                           {"Enter Message Board Number or <ENTER> to Exit: ", "2\r"},
                           {"Message To? ", "ALL\r"},
                           {"Message Subject? ", "Over the wire\r"},
                           {"Is this message private <y,N>? ", "N"},
                           {"Enter Message Password, <ENTER> for None: ", "\r"},
                           {"Is this correct <Y,n>? ", "Y"},
                           {"01>", box + "\r"},
                           {"02>", "\r"},
                           {SAVE_PROMPT, "S"},
                           {"saved.", ""},
                           {"Forward this message to another user <y,N>? ", "N"}}),
              "");
    // A netmail to Bob on the hub: the netmail board asks for his address.
    ASSERT_EQ(dialogue(c, {{"Message command: ", "E"},
                           {"Enter Message Board Number or <ENTER> to Exit: ", "3\r"},
                           {"Message To? ", "BOB HUB\r"},
                           {"Network address (zone:net/node.point), <ENTER> for none? ", "2:250/1\r"},
                           {"Message Subject? ", "Just for you\r"},
                           {"Is this correct <Y,n>? ", "Y"},
                           {"01>", "A private word, Bob.\r"},
                           {"02>", "\r"},
                           {SAVE_PROMPT, "S"},
                           {"saved.", ""},
                           {"Forward this message to another user <y,N>? ", "N"}}),
              "");
  });
  ASSERT_EQ(on_board(a.system, 2).size(), 1u);
  const int original = on_board(a.system, 2)[0].header.msg_number;

  size_t b_cycles = b.cycles();
  std::string out;
  ASSERT_EQ(a.cycle(false, &out), 0) << out;
  EXPECT_NE(out.find("export: 2 messages"), std::string::npos) << out;
  EXPECT_NE(out.find("scan: 3 messages packed"), std::string::npos) << out;
  ASSERT_TRUE(cycled_after_session(b, b_cycles)) << b.binkd_log() << b.system.syslog();
  EXPECT_NE(b.system.syslog().find("import: 3 messages"), std::string::npos) << b.system.syslog();
  std::vector<BaseMessage> mail = on_board(b.system, 3);
  ASSERT_EQ(mail.size(), 1u) << b.system.syslog();
  EXPECT_EQ(mail[0].header.msg_from, "ANN LEAF");
  EXPECT_EQ(mail[0].header.msg_to, "BOB HUB");
  EXPECT_TRUE(mail[0].header.has(MSG_PRIVATE));
  std::vector<BaseMessage> got = on_board(b.system, 2);
  ASSERT_EQ(got.size(), 2u) << b.system.syslog();

  // What B's next cycle sends: nothing of what it took in.
  ASSERT_EQ(b.cycle(false, &out), 0) << out;
  EXPECT_NE(out.find("export: 0 messages, scan: 0 messages packed"), std::string::npos) << out;

  // Bob's mail check finds the netmail.
  {
    Modem& modem = b.modem();
    size_t before = b.system.syslog().size();
    Host host(b.system, modem);
    ASSERT_TRUE(eventually([&] { return b.system.syslog().find("SYSTEM READY FOR ACCESS ON", before) != std::string::npos; }))
        << b.system.read("host.log");
    Caller c(modem.telnet_port);
    ASSERT_EQ(dialogue(c, marlin::log_on_steps("BOB", "HUB", "PW2")), "");
    ASSERT_EQ(dialogue(c, {{"Press <ENTER> to Continue: ", "\r"},
                           {"Check for personal mail now <Y,n>? ", "Y"},
                           {"*MAIL*", ""},
                           {"Read now <Y,n>? ", "Y"},
                           {"Pause after each message <Y,n>? ", "Y"},
                           {"From: ANN LEAF", ""},
                           {"A private word, Bob.", ""},
                           {"<S>top or <R>eply? ", "S"},
                           {"Main menu command: ", "GY"},
                           {"** CALL TERMINATED **", ""}}),
              "");
    EXPECT_EQ(host.process.wait_exit(), 1);
  }

  call(b, "BOB", "HUB", "PW2", [&](Caller& c) {
    ASSERT_EQ(dialogue(c, {{"Message command: ", "R"},
                           {"Selection? ", "F"},
                           {"Pause after each message <Y,n>? ", "Y"},
                           {"Starting Message Number or <ENTER> for First: ", "\r"}}),
              "");
    // The tosser packed the reader's message first.
    ASSERT_TRUE(c.expect("From: Uta Reader")) << c.rest();
    ASSERT_TRUE(c.expect("Caf\x82 \xB0 na\x8Bve\r\n--- reader\r\n * Origin: A (2:250/10)")) << c.rest();
    ASSERT_EQ(dialogue(c, {{"<A>gain, <N>ext, <S>top or <R>eply? ", "N"}}), "");
    ASSERT_TRUE(c.expect("From: ANN LEAF")) << c.rest();
    ASSERT_TRUE(c.expect("Subj: OVER THE WIRE")) << c.rest();
    ASSERT_TRUE(c.expect(box + "\r\n")) << c.rest();
    ASSERT_TRUE(c.expect(" * Origin: ")) << c.rest();
    ASSERT_EQ(dialogue(c, {{"<A>gain, <N>ext, <S>top or <R>eply? ", "R"},
                           {"Change the subject <y,N>? ", "N"},
                           {"Enter Message Password, <ENTER> for None: ", "\r"},
                           {"01>", "Got it, Ann.\r"},
                           {"02>", "\r"},
                           {SAVE_PROMPT, "S"},
                           {"saved.", ""},
                           {"Forward this message to another user <y,N>? ", "N"},
                           {"<A>gain, <N>ext, <S>top or <R>eply? ", "S"}}),
              "");
  });

  ASSERT_EQ(b.cycle(false, &out), 0) << out;
  EXPECT_NE(out.find("export: 1 messages"), std::string::npos) << out;
  size_t a_cycles = a.cycles();
  ASSERT_EQ(a.cycle(true, &out), 0) << out;
  ASSERT_TRUE(cycled_after_session(a, a_cycles + 1)) << a.binkd_log() << a.system.syslog();
  std::vector<BaseMessage> at_a = on_board(a.system, 2);
  ASSERT_EQ(at_a.size(), 2u) << a.system.syslog();
  EXPECT_EQ(at_a[1].header.msg_from, "BOB HUB");
  EXPECT_EQ(at_a[1].header.reply_to, original);
  EXPECT_EQ(at_a[1].text.rfind("Got it, Ann.\r\n", 0), 0u) << at_a[1].text;

  // The same packet twice: the second brings nothing.
  TempDir made;
  const std::string packet = write_packet(made.path(), a.address, b.address, ECHO_TAG, PASSWORD, "Twice");
  ASSERT_FALSE(packet.empty()) << read_file(made.file("crashwrite.log"));
  const std::string bytes = read_file(packet);
  const size_t before = on_board(b.system, 2).size();
  for (const char* name : {"inbound/0d0d0d01.pkt", "inbound/0d0d0d02.pkt"}) {
    { std::ofstream(b.net(name), std::ios::binary) << bytes; }
    ASSERT_EQ(b.cycle(false, &out), 0) << out;
    EXPECT_NE(out.find("tossed 1 of 1 packets"), std::string::npos) << out;
  }
  EXPECT_EQ(on_board(b.system, 2).size(), before + 1) << b.system.syslog();
}

}  // namespace
}  // namespace marlin::e2e
