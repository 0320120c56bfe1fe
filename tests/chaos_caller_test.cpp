// Hostile callers through the whole host: whatever they type and whenever
// they hang up, the call ends through the host's own exits and the data
// files stay whole (checked by run_call after every call).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "chaos_call.h"
#include "io/end_call.h"

namespace marlin {
namespace {

using chaos::Outcome;
using chaos::run_call;
using chaos::Script;

// A new caller who answers every question of the registration.
const std::string REGISTER = "JOE\rBLOW\rYN\rY\rC123 MAIN ST\rSPRINGFIELD, IL\r555-123-4567\rPASS1\r\r\rN\r";

bool sent(const Outcome& out, const std::string& text) { return out.sent.find(text) != std::string::npos; }

std::string random_bytes(unsigned seed, size_t n, int lo = 0, int hi = 255) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(lo, hi);
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(byte(rng));
  return s;
}

std::string every_byte() {
  std::string s;
  for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

struct Case {
  const char* what;
  std::string keys;
  bool local = false;
};

// Each of these runs as a remote call and as the sysop at the keyboard; the
// caller's bytes are typed one to a few at a time, then carrier falls.
TEST(ChaosCaller, HostileSessionsEndCleanly) {
  const Case cases[] = {
      {"plain registration", REGISTER},
      {"long first name", std::string(5000, 'A') + "\r" + std::string(5000, 'B') + "\rY\r"},
      {"every byte at the name prompt", every_byte() + "\r" + every_byte() + "\rY\r"},
      {"every byte through the registration", "JOE\rBLOW\rY\r" + every_byte() + every_byte() + every_byte()},
      {"control characters", "J\bO\x7f\x03\x13\x11\x0b\x18\tE\r\x01\x02\x04\x05\x06\x07\r\x1a\x1c\x1d\x1e\x1fY\r"},
      {"ANSI sequences at prompts",
       "\x1b[2J\x1b[31mJOE\r\x1b[1;1H\x1b[0mBLOW\r\x1b[6nY\r\x1b[?25l\r\x1b]0;title\x07\r"},
      {"percent and semicolons", "%S%D%%;;%;\r%T;%U\rY\rN\rY\r\r1\r%%%%;;;%s%n%x\r%;%;\r%P;\r%P;\r\r\r"},
      {"semicolon password typed ahead", "SYSOP;;WRONG\rN\rSYSOP;;SECRET\r\rN\r;;;;\r;\r\r"},
      {"wrong sysop passwords", "SYSOP\r\rY\rNOPE\rNOPE2\r%%%%%%%%\r"},
      {"ESC storm", std::string(3000, '\x1b') + "JOE\r" + std::string(3000, '\x1b') + "\r"},
      {"high bit garbage", random_bytes(1, 4000, 128, 255)},
      {"random bytes", random_bytes(2, 6000)},
      {"random printable lines", random_bytes(3, 6000, 32, 126)},
      {"sysop walks every menu",
       "SYSOP;;SECRET\r\rN\rMRSECPLDXQUUFXLCTQSLFQCLTYGN" + random_bytes(4, 500, 32, 126) + "\rG\rY\r"},
  };
  for (const Case& c : cases) {
    for (bool local : {false, true}) {
      Script s;
      s.keys = c.keys;
      s.local = local;
      s.chunks = {1, 3, 1, 7};
      Outcome out = run_call(s);
      EXPECT_EQ(out.problem, "") << c.what << (local ? " (local)" : " (remote)");
    }
  }
}

// Carrier lost at every moment of a registration, one wait apart: no moment
// leaves a half-written record or takes record 1's place.
TEST(ChaosCaller, CarrierLostAtEveryMomentOfRegistration) {
  Script whole;
  whole.keys = REGISTER;
  Outcome full = run_call(whole);
  ASSERT_EQ(full.problem, "");
  ASSERT_TRUE(sent(full, "** USER REGISTRATION **")) << full.sent;
  for (long drop = 40; drop <= full.waits; ++drop) {
    Script s = whole;
    s.drop_after = drop;
    Outcome out = run_call(s);
    EXPECT_EQ(out.problem, "") << "carrier lost after " << drop << " waits";
    EXPECT_EQ(out.exit_code, END_LOST_CARRIER) << "carrier lost after " << drop << " waits";
  }
}

// A caller (or a sysop) who connects and never types is timed out: warned
// after five minutes, cut off a minute later.
TEST(ChaosCaller, SilentCallerIsTimedOut) {
  for (bool local : {false, true}) {
    Script s;
    s.local = local;
    s.silent_after = true;
    Outcome out = run_call(s);
    EXPECT_EQ(out.problem, "") << (local ? "local" : "remote");
    EXPECT_EQ(out.exit_code, END_INPUT_TIMEOUT) << (local ? "local" : "remote");
    if (!local) {
      EXPECT_TRUE(sent(out, "** WARNING: DISCONNECT IN ONE MINUTE IF NO INPUT RECEIVED **"));
      EXPECT_TRUE(sent(out, "** INPUT TIME OUT - NO KEYBOARD ACTIVITY **"));
    }
  }
}

// A caller who registers and then sits silent at the main menu is timed out
// there too, and is on file as the second user.
TEST(ChaosCaller, SilentAfterRegistrationIsTimedOut) {
  Script s;
  s.keys = REGISTER;
  s.silent_after = true;
  Outcome out = run_call(s);
  EXPECT_EQ(out.problem, "");
  EXPECT_EQ(out.exit_code, END_INPUT_TIMEOUT) << out.sent;
  EXPECT_EQ(out.user_records, 2u);
  EXPECT_NE(out.syslog.find("NEW USER: JOE BLOW SPRINGFIELD, IL"), std::string::npos) << out.syslog;
}

const char* const SEARCH_KEYS = "SYSOP;;SECRET\r\rN\rUFAAA\r";
const char* const CALLERS_KEYS = "SYSOP;;SECRET\r\rN\rL";

// A caller who walks away at a page pause is warned and then timed out like
// at any other prompt.
TEST(ChaosCaller, SilentAtPagePauseIsTimedOut) {
  for (const char* keys : {SEARCH_KEYS, CALLERS_KEYS}) {
    Script s;
    s.keys = keys;
    s.silent_after = true;
    s.prepare = chaos::add_listing_fixture;
    Outcome out = run_call(s);
    EXPECT_EQ(out.problem, "") << keys;
    EXPECT_TRUE(sent(out, INIT_MORE_PROMPT)) << keys;
    EXPECT_EQ(out.exit_code, END_INPUT_TIMEOUT) << keys;
    EXPECT_TRUE(sent(out, "** INPUT TIME OUT - NO KEYBOARD ACTIVITY **")) << keys;
  }
}

// A caller who hangs up at a page pause of a listing: the call ends at once
// with the end-of-call sequence, not after the idle time-out of a pause
// nobody can answer.
TEST(ChaosCaller, HangUpAtPagePauseEndsAtOnce) {
  struct Listing {
    const char* what;
    const char* keys;
  };
  const Listing listings[] = {{"user search", SEARCH_KEYS}, {"callers list", CALLERS_KEYS}};
  for (const Listing& l : listings) {
    Script s;
    s.keys = l.keys;
    s.drop_when_sent = INIT_MORE_PROMPT;
    s.prepare = chaos::add_listing_fixture;
    Outcome out = run_call(s);
    EXPECT_EQ(out.problem, "") << l.what;
    EXPECT_TRUE(sent(out, INIT_MORE_PROMPT)) << l.what << ": " << out.sent;
    EXPECT_EQ(out.exit_code, END_LOST_CARRIER) << l.what;
    EXPECT_LT(out.waits_after_drop, 200) << l.what;
    EXPECT_NE(out.syslog.find("** CALL TERMINATED **"), std::string::npos) << l.what << ": " << out.syslog;
  }
}


// The sysop at the message commands over a base with a reply chain, private
// mail and a password: writing, editing, reading, replying, forwarding,
// deleting, and keys at random. Checked after every call: whole headers,
// every text inside MSGTXT.MSG, no ED.MSG left.
const std::string SYSOP_IN = "SYSOP;;SECRET\r\r";
const std::string NO_MAIL = "N\r";  // as the other sysop scripts answer the mail question
const std::string MESSAGE_KEYS = "RSEPCLDQ*-AFNS\rYN0123456789";

TEST(ChaosCaller, HostileCallersAtTheMessageCommands) {
  struct MessageCase {
    const char* what;
    std::string keys;
    const char* reached;  // a text that shows the script got where it meant to
  };
  const MessageCase cases[] = {
      {"write, list and change a message",
       SYSOP_IN + NO_MAIL + "ME2\rALL\rHello\rN\r\rYfirst line\r" + std::string(200, 'w') + "\r" +
           std::string(30, 'x') + " " + std::string(60, 'y') + "\r\rL\r\rEC1\rfirst\rFIRST\rD2\rI1\rnew\r\rSN", "#6 saved."},
      {"mail check, reply, forward, delete",
       SYSOP_IN + "YYYR" "N\r" "reply text\r\rS" "YJOE BLOW\rN" "DY" "NNNNN" "MRF\r*NNN-NS" "GY", "Forwarding message..."},
      {"paste into the editor", SYSOP_IN + NO_MAIL + "ME2\rALL\rX\rN\r\rY" + random_bytes(5, 20000, 32, 126) + "\rS", "Enter text."},
      {"backspace and ctrl-x storms in the editor",
       SYSOP_IN + NO_MAIL + "ME2\rALL\rX\rN\r\rY" + std::string(3000, '\b') + "abc" + std::string(500, '\x18') + "def\r\rS", "Saving message..."},
      {"every byte in the editor", SYSOP_IN + NO_MAIL + "ME2\rALL\rX\rN\r\rY" + every_byte() + every_byte() + "\r\rS", "Enter text."},
      {"random keys at the message menu", SYSOP_IN + NO_MAIL + "M" + [] {
         std::mt19937 rng(11);
         std::string k;
         for (int i = 0; i < 3000; ++i) k += MESSAGE_KEYS[rng() % MESSAGE_KEYS.size()];
         return k;
       }(), "Selection? "},
      {"a registered caller at the message menu", REGISTER + "M" + random_bytes(6, 2000, 32, 126), "MESSAGE BOARDS"},
  };
  for (const MessageCase& c : cases) {
    for (bool local : {false, true}) {
      Script s;
      s.keys = c.keys;
      s.local = local;
      s.chunks = {1};
      s.prepare = chaos::add_message_fixture;
      Outcome out = run_call(s);
      EXPECT_EQ(out.problem, "") << c.what << (local ? " (local)" : " (remote)");
      if (!local) {
        EXPECT_TRUE(sent(out, c.reached)) << c.what << ": " << out.sent.substr(0, 6000);
      }
    }
  }
}

// Carrier lost at every moment of writing a message in the editor: nothing
// half written, and the next call finds no work file in its way.
TEST(ChaosCaller, CarrierLostAtEveryMomentOfWritingAMessage) {
  Script whole;
  whole.keys = SYSOP_IN + NO_MAIL + "ME2\rALL\rHello\rN\r\rYone\rtwo\r\rSN";
  whole.prepare = chaos::add_message_fixture;
  Outcome full = run_call(whole);
  ASSERT_EQ(full.problem, "");
  ASSERT_TRUE(sent(full, "#6 saved.")) << full.sent;
  for (long drop = 20; drop <= full.waits; drop += 2) {
    Script s = whole;
    s.drop_after = drop;
    Outcome out = run_call(s);
    EXPECT_EQ(out.problem, "") << "carrier lost after " << drop << " waits";
  }
}

}  // namespace
}  // namespace marlin
