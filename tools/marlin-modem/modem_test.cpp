#include "modem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace marlin {
namespace {

std::string status(int bits) { return std::string{'\xff', static_cast<char>(bits)}; }
const std::string CARRIER = status(1), RINGING = status(2), IDLE = status(0);

// A modem with a host attached and echo off, its time in milliseconds.
struct Bench {
  ModemConfig config;
  Modem modem{config};
  int64_t now = 0;

  explicit Bench(ModemConfig c = {}) : config(c), modem(c) {
    modem.host_attached(now);
    send("ATE0\r");
    take();
  }
  void send(const std::string& s) { modem.host_data(s, now); }
  void advance(int64_t ms) {
    now += ms;
    modem.tick(now);
  }
  std::string take() {
    std::string s = std::move(modem.host_out);
    modem.host_out.clear();
    return s;
  }
  std::string take_caller() {
    std::string s = std::move(modem.caller_out);
    modem.caller_out.clear();
    return s;
  }
  void connect() {
    ASSERT_TRUE(modem.caller_arrived(now));
    send("ATA\r");
    take();
  }
};

TEST(Modem, ReportsStatusAtAttachAndAnswersCommands) {
  ModemConfig config;
  Modem modem(config);
  modem.host_attached(0);
  EXPECT_EQ(modem.host_out, IDLE);
  modem.host_out.clear();
  modem.host_data("AT\r", 0);
  EXPECT_EQ(modem.host_out, "AT\r\r\nOK\r\n");
  modem.host_out.clear();
  modem.host_data("ATS999=1\r", 0);
  EXPECT_EQ(modem.host_out, "ATS999=1\r\r\nERROR\r\n");
  modem.host_out.clear();
  modem.host_data("AT" + std::string(500, 'Q') + "\r", 0);
  EXPECT_NE(modem.host_out.find("\r\nERROR\r\n"), std::string::npos);
  // Echoed bytes reach the host framed: 255 is doubled.
  modem.host_out.clear();
  modem.host_data("\xff", 0);
  EXPECT_EQ(modem.host_out, "\xff\xff");
}

TEST(Modem, RingsUntilAnsweredThenConnectsWithCarrier) {
  Bench b;
  ASSERT_TRUE(b.modem.caller_arrived(b.now));
  EXPECT_EQ(b.take(), "\r\nRING\r\n" + RINGING);
  b.advance(b.config.ring_pulse_ms);
  EXPECT_EQ(b.take(), IDLE);
  b.advance(b.config.ring_interval_ms - b.config.ring_pulse_ms);
  EXPECT_EQ(b.take(), "\r\nRING\r\n" + RINGING);
  EXPECT_EQ(b.modem.settings().s[S_RING_COUNT], 2);
  // The caller's typing before the answer goes nowhere.
  b.modem.caller_data("early", b.now);
  b.send("ATA\r");
  EXPECT_EQ(b.take(), "\r\nCONNECT 9600\r\n" + CARRIER);
  EXPECT_TRUE(b.modem.online());
  b.modem.caller_data("hi\xff", b.now);
  EXPECT_EQ(b.take(), "hi\xff\xff");
  b.send("ATH\r");  // online: data for the caller, not a command
  EXPECT_EQ(b.take_caller(), "ATH\r");
  EXPECT_EQ(b.take(), "");
  // The caller hanging up drops carrier and tells the host.
  b.modem.caller_gone(b.now);
  EXPECT_EQ(b.take(), "\r\nNO CARRIER\r\n" + IDLE);
  EXPECT_FALSE(b.modem.carrier());
}

TEST(Modem, AutoAnswersAtTheRingCountOnlyWithDtrUp) {
  for (bool dtr : {true, false}) {
    Bench b;
    b.send("ATS0=2\r");
    if (!dtr) b.modem.host_dtr(false, b.now);
    b.take();
    b.modem.caller_arrived(b.now);
    b.advance(b.config.ring_interval_ms);
    EXPECT_EQ(b.modem.carrier(), dtr);
    if (dtr) {
      EXPECT_NE(b.take().find("\r\nCONNECT 9600\r\n"), std::string::npos);
    }
  }
}

TEST(Modem, SecondCallerIsRefusedAndUnansweredCallerIsLetGo) {
  Bench b;
  EXPECT_TRUE(b.modem.caller_arrived(b.now));
  EXPECT_FALSE(b.modem.caller_arrived(b.now));
  b.advance(b.config.ring_timeout_ms);
  EXPECT_TRUE(b.modem.hang_up_caller);
  EXPECT_TRUE(b.modem.caller_not_answered);
  EXPECT_EQ(b.modem.call(), Modem::Call::NONE);
  EXPECT_EQ(b.modem.next_deadline(), -1);  // nothing left to wake for
}

TEST(Modem, DtrDropFollowsAmpersandD) {
  struct Case {
    const char* setting;
    bool call_kept, command_mode;
  } cases[] = {{"AT&D0\r", true, false}, {"AT&D1\r", true, true}, {"AT&D2\r", false, true},
               {"AT&D3\r", false, true}};
  for (const Case& c : cases) {
    Bench b;
    b.send(c.setting);
    b.connect();
    b.modem.host_dtr(false, b.now);
    EXPECT_EQ(b.modem.carrier(), c.call_kept) << c.setting;
    EXPECT_EQ(b.modem.hang_up_caller, !c.call_kept) << c.setting;
    EXPECT_EQ(!b.modem.online(), c.command_mode) << c.setting;
  }
}

TEST(Modem, EscapeNeedsTheGuardTimeBeforeAndAfter) {
  struct Case {
    int64_t before;
    std::string typed;
    bool escaped;
  } cases[] = {
      {1000, "+++", true},  {999, "+++", false}, {1000, "++++", false},
      {1000, "+a++", false}, {1000, "++", false}, {5000, "+++x", false},
  };
  for (const Case& c : cases) {
    Bench b;
    b.connect();
    b.advance(c.before);
    b.send(c.typed);
    EXPECT_EQ(b.take_caller(), c.typed);  // the characters still reach the caller
    b.advance(1000);
    EXPECT_EQ(!b.modem.online(), c.escaped) << c.typed << " after " << c.before;
    EXPECT_EQ(b.take(), c.escaped ? "\r\nOK\r\n" : "");
  }
  // In command mode with the call up, O goes back online and H hangs up.
  Bench b;
  b.connect();
  b.advance(1000);
  b.send("+++");
  b.advance(1000);
  b.modem.caller_data("typed meanwhile", b.now);
  b.take();
  b.send("ATO\r");
  EXPECT_EQ(b.take(), "\r\nCONNECT 9600\r\ntyped meanwhile");
  b.advance(1000);
  b.send("+++");
  b.advance(1000);
  b.send("ATH\r");
  EXPECT_EQ(b.take(), "\r\nOK\r\n" + IDLE + "\r\nOK\r\n");
  EXPECT_TRUE(b.modem.hang_up_caller);
}

TEST(Modem, CallHeldForTheNextHostUntilTheHoldTimeOut) {
  ModemConfig config;
  config.hold_ms = 5000;
  Bench b(config);
  b.connect();
  b.modem.host_keeps_call();
  b.modem.host_detached(b.now);
  EXPECT_TRUE(b.modem.carrier());
  b.modem.caller_data("while away", b.now);
  EXPECT_EQ(b.modem.host_out, "");  // nobody to send to
  b.advance(4000);
  b.modem.host_attached(b.now);
  EXPECT_EQ(b.take(), "while away" + CARRIER);
  EXPECT_TRUE(b.modem.online());
  // Left again, and nobody comes back in time.
  b.modem.host_keeps_call();
  b.modem.host_detached(b.now);
  b.advance(4999);
  EXPECT_TRUE(b.modem.carrier());
  b.advance(1);
  EXPECT_FALSE(b.modem.carrier());
  EXPECT_TRUE(b.modem.hang_up_caller);
  // What a held caller types is kept only up to a limit.
  Bench c(config);
  c.connect();
  c.modem.host_keeps_call();
  c.modem.host_detached(c.now);
  c.modem.caller_data(std::string(Modem::BACKLOG_MAX * 2, 'x'), c.now);
  EXPECT_EQ(c.modem.caller_backlog(), Modem::BACKLOG_MAX);
}

// A host that goes without saying it keeps the call (killed, crashed) hangs
// it up, even where DTR would not: the next host's commands must never reach
// the caller. Saying so is good for the one detach only.
TEST(Modem, HostGoneWithoutKeepingTheCallHangsItUp) {
  struct Case {
    const char* name;
    ModemConfig config;
    const char* setup;
  };
  ModemConfig ignoring;
  ignoring.ignore_dtr = true;
  for (const Case& c : {Case{"&D2", {}, "AT&D2\r"}, Case{"&D0", {}, "AT&D0\r"},
                        Case{"--ignore-dtr", ignoring, "AT\r"}}) {
    SCOPED_TRACE(c.name);
    Bench b(c.config);
    b.send(c.setup);
    b.connect();
    b.modem.host_detached(b.now);
    EXPECT_FALSE(b.modem.carrier());
    EXPECT_TRUE(b.modem.hang_up_caller);
    b.modem.hang_up_caller = false;
    b.modem.host_attached(b.now);
    b.send("ATZ\r");
    EXPECT_EQ(b.take_caller(), "");
    EXPECT_FALSE(b.modem.online());
  }
  // A notice from a host that then came back and went again does not count.
  Bench b;
  b.connect();
  b.modem.host_keeps_call();
  b.modem.host_detached(b.now);
  b.modem.host_attached(b.now);
  EXPECT_TRUE(b.modem.online());
  b.modem.host_detached(b.now);
  EXPECT_FALSE(b.modem.carrier());
  EXPECT_TRUE(b.modem.hang_up_caller);
}

TEST(Modem, CarrierAlwaysReportedWithAmpersandC0AndDialRefused) {
  Bench b;
  b.send("AT&C0\r");
  EXPECT_EQ(b.take(), "\r\nOK\r\n" + CARRIER);
  b.send("ATD5551234\r");
  EXPECT_EQ(b.take(), "\r\nNO DIALTONE\r\n");
  b.send("ATA\r");
  EXPECT_EQ(b.take(), "\r\nNO CARRIER\r\n");
  b.send("ATO\r");
  EXPECT_EQ(b.take(), "\r\nNO CARRIER\r\n");
}

TEST(Modem, HostLeavingWithoutACallTakesItsSettingsAndTheNextHostMustBeReady) {
  Bench b;
  b.send("ATS0=1\r");
  b.modem.host_dtr(false, b.now);
  b.modem.host_detached(b.now);
  EXPECT_EQ(b.modem.settings().s[S_AUTO_ANSWER], 0);  // the stored profile
  ASSERT_TRUE(b.modem.caller_arrived(b.now));
  // A new host attached and DTR up is not yet a host that has set the modem up.
  b.modem.host_attached(b.now);
  b.advance(b.config.ring_interval_ms);
  EXPECT_FALSE(b.modem.carrier());
  b.send("ATS0=1\r");  // stands for the host's initialisation
  b.take();
  b.advance(b.config.ring_interval_ms);
  EXPECT_TRUE(b.modem.carrier());
  EXPECT_NE(b.take().find("\r\nRING\r\n"), std::string::npos);
}

TEST(Modem, AfterACallTheModemAnswersAgainOnlyOnceTheHostIsReady) {
  struct Case {
    const char* name;
    std::function<void(Bench&)> ready;  // what the host does; null: nothing
  } cases[] = {
      {"nothing", nullptr},
      {"a command", [](Bench& b) { b.send("AT\r"); }},
      {"DTR dropped and raised", [](Bench& b) {
         b.modem.host_dtr(false, b.now);
         b.modem.host_dtr(true, b.now);
       }},
  };
  for (const Case& c : cases) {
    Bench b;
    b.send("ATS0=1\r");
    b.modem.caller_arrived(b.now);
    ASSERT_TRUE(b.modem.carrier()) << c.name;  // answered at the first ring
    b.modem.caller_gone(b.now);
    b.take();
    // The next caller rings while the host is still ending the last call.
    ASSERT_TRUE(b.modem.caller_arrived(b.now));
    EXPECT_FALSE(b.modem.carrier()) << c.name;
    if (c.ready) c.ready(b);
    b.advance(b.config.ring_interval_ms);
    EXPECT_EQ(b.modem.carrier(), c.ready != nullptr) << c.name;
  }
}

TEST(Modem, BehavesLikeOtherModemsWhenAsked) {
  ModemConfig config;
  config.speed = 38400;
  config.connect_suffix = "/ARQ";
  config.ignore_dtr = true;
  config.connect_delay_ms = 400;
  Bench b(config);
  ASSERT_TRUE(b.modem.caller_arrived(b.now));
  b.take();
  b.send("ATA\r");
  // Carrier is reported first, the connect message comes later.
  EXPECT_EQ(b.take(), CARRIER);
  EXPECT_FALSE(b.modem.online());
  b.modem.caller_data("early", b.now);
  EXPECT_EQ(b.modem.next_deadline(), b.now + 400);
  b.advance(400);
  EXPECT_EQ(b.take(), "\r\nCONNECT 38400/ARQ\r\nearly");
  EXPECT_TRUE(b.modem.online());
  // DTR means nothing to it: only the escape and ATH hang up.
  b.modem.host_dtr(false, b.now);
  EXPECT_TRUE(b.modem.online());
  EXPECT_FALSE(b.modem.hang_up_caller);
  b.advance(1000);
  b.send("+++");
  b.advance(1000);
  b.send("ATH0\r");
  EXPECT_TRUE(b.modem.hang_up_caller);
  EXPECT_FALSE(b.modem.carrier());
}

}  // namespace
}  // namespace marlin
