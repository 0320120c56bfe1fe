// End to end through a message network on one machine: two Marlin systems,
// each joined by marlin-sysop ftn setup with its own binkd (a daemon on a
// loopback port) and crashmail, A a leaf whose hub is B, linked with a
// session password. Mail goes A -> B when A's cycle has packed it (A's binkd
// calls its uplink by itself) and B -> A when A's cycle polls; the side that
// receives runs its cycle from binkd's hook after the session.
#include <gtest/gtest.h>

#include "e2e_ftn_support.h"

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

}  // namespace
}  // namespace marlin::e2e
