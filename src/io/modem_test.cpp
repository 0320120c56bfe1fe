/*
 * Runs the modem code against a scripted modem on a fake line, with a fake clock in place of real
 * waiting. What the code sends reaches ScriptedModem::write, which records a command at its CR,
 * queues the echo and arms the next reply; read() lets that reply through once the clock has
 * reached its due tick. ModemRig joins this modem to an I/O core whose log lines land in a vector.
 * A test fills in the script first, makes the call, and then checks the recorded commands, events,
 * log, bottom row and elapsed time.
 */
#include "io/modem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "io/io.h"
#include "io/serial.h"
#include "platform/console.h"
#include "platform/fake_clock.h"
#include "platform/fake_line.h"

namespace marlin {
namespace {

// A modem on the other end of a fake line: every command ending in CR is
// echoed at once and answered a few ticks later with the next scripted
// reply (none left: silence).
class ScriptedModem : public FakeLine {
 public:
  explicit ScriptedModem(FakeClock& c) : clock(c) {}
  size_t read(uint8_t* buf, size_t n) override {
    // The reply joins the input only when somebody reads at or after the due tick. With
    // reply_ticks at 0 that is the first read after the CR, so the reply stands right behind the
    // echo or in its place.
    if (!pending.empty() && clock.ticks() >= due) {
      input += pending;
      pending.clear();
    }
    return FakeLine::read(buf, n);
  }
  void write(const uint8_t* buf, size_t n) override {
    for (size_t i = 0; i < n; ++i) {
      char ch = static_cast<char>(buf[i]);
      output.push_back(ch);
      typed.push_back(ch);
      // Text without a CR stays in `typed` across writes, so a command sent in several pieces is
      // still recorded as one, with its CR: "ATZ\r".
      if (ch != '\r') continue;
      commands.push_back(typed);
      command_ms.push_back(clock_ms(clock));
      // The echo skips the delay and so comes before the reply; echo_extra adds line feeds that
      // the host does not count as part of the echo.
      if (echo) input += typed + echo_extra;
      typed.clear();
      if (!replies.empty()) {
        pending = replies.front();
        due = clock.ticks() + reply_ticks;
        replies.pop_front();
      }
    }
  }
  void set_dtr(bool on) override {
    FakeLine::set_dtr(on);
    events.push_back(std::string(on ? "dtr:1@" : "dtr:0@") + std::to_string(clock_ms(clock)));
  }
  // The pace chooses the drain in modem_exchange: 0 takes the short wait for a quiet line,
  // anything else the wait of two ticks per character.
  size_t output_limit() override { return per_second; }
  void set_rts(bool on) override {
    FakeLine::set_rts(on);
    events.push_back(on ? "rts:1" : "rts:0");
  }
  FakeClock& clock;
  bool echo = true;
  std::string echo_extra;
  uint32_t reply_ticks = 4;  // how long the modem takes to answer
  std::string pending;
  uint32_t due = 0;
  std::string typed;
  std::deque<std::string> replies;
  std::vector<std::string> commands;
  std::vector<int64_t> command_ms;  // the clock when each command's CR went out
  std::vector<std::string> events;
  size_t per_second = 0;  // the line's pace; 0 = none (a socket to the modem)
};

// The order of the members matters: the I/O core, the line and the port are built over the clock,
// and the port, declared after the line, is destroyed before it. The log hook captures this rig,
// so a rig must stay where it was made.
struct ModemRig {
  ModemRig() {
    // With a carrier up, modem_command would hang up before it sends anything.
    line.carrier_on = false;
    io.syslog = [this](const char* t) { log.push_back(t); };
  }
  std::string bottom() { return console.row_text(SCREEN_ROWS - 1); }
  FakeClock clock;
  Console console;
  Io io{clock, console};
  ScriptedModem line{clock};
  std::unique_ptr<SerialPort> port = serial_open_line(clock, line, 1);
  std::vector<std::string> log;
};

// The verbal pass comes first, so "CONNECT 1200\r" gives 5 although the digits 0, 1 and 2 are in
// it. Within a pass the later table entry wins: "RING\rOK\r" gives 2, not 0. "BUSY" without its CR
// matches no verbal text and holds no digit, so it gives -1.
TEST(ModemResultCode, DecodesRepliesWithTheThreePasses) {
  struct Case {
    const char* reply;
    int value;
  } cases[] = {
      {"OK\r", 0},
      {"\r\nOK\r\n", 0},
      {"0\r", 0},
      {"10\r", 10},
      {"CONNECT 2400\r", 10},
      {"CONNECT 1200\r", 5},
      {"CONNECT\r\n", 1},
      {"CONNECT 9600\r", 6},  // not a verbal text; "6" is in the number
      {"RING\rOK\r", 2},
      {"NO CARRIER\r", 3},
      {"ERROR\r", 4},
      {"NO DIAL TONE\r", 6},
      {"NO DIALTONE\r", 6},
      {"BUSY\r", 7},
      {"NO ANSWER\r", 8},
      {"", -1},
      {"BUSY", -1},
      {"\x01\xff\xfe garbage", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(modem_result_code(c.reply), c.value) << c.reply;
  // The length is passed because the text begins with a NUL, which would otherwise end it at once;
  // the OK behind the NUL must still be found.
  EXPECT_EQ(modem_result_code(std::string("\0OK\r", 4)), 0);
}

TEST(ModemCommand, OkAtTheFirstTry) {
  ModemRig r;
  r.line.replies = {"\r\nOK\r\n"};
  EXPECT_EQ(modem_command(r.io, r.port.get(), "ATZ", 10, true), MODEM_OK);
  EXPECT_EQ(r.line.commands, (std::vector<std::string>{"ATZ\r"}));
  ASSERT_EQ(r.log.size(), 1u);
  EXPECT_EQ(r.log[0], "MODEM INIT STRING: ATZ\n");
  EXPECT_TRUE(r.line.events.empty()) << "no carrier: DTR is left alone";
}

TEST(ModemSendCommand, TheTextGoesOutAtOnceWithItsCr) {
  ModemRig r;
  std::string text = "AT&F E1 V1 Q0 X4 &C1 &D2 S0=1 S7=45 &K3 M1 L2";
  int64_t before = clock_ms(r.clock);
  modem_send_command(r.io, r.port.get(), text.c_str());
  // A sleep or timed wait while sending would move the fake clock and show here.
  EXPECT_EQ(clock_ms(r.clock) - before, 0) << "no pause per character";
  EXPECT_EQ(r.line.commands, (std::vector<std::string>{text + "\r"}));
}

TEST(ModemCommand, NumericRepliesAndEchoesOfAnyLength) {
  struct Case {
    bool echo;
    const char* extra;
  } cases[] = {{true, ""}, {false, ""}, {true, "\n"}, {true, "\n\n\n"}};
  // For the last case the host drains the five characters of "ATV0\r" as the echo, and the three
  // line feeds start the reply. They count as empty lines, which are not final, so reading goes on
  // to the "0". With no echo, nothing is drained, and an empty text still matches the start of the
  // echo, so the reply is read the usual way.
  for (const Case& c : cases) {
    ModemRig r;
    r.line.echo = c.echo;
    r.line.echo_extra = c.extra;
    r.line.replies = {"0\r"};
    EXPECT_EQ(modem_command(r.io, r.port.get(), "ATV0", 10, false), MODEM_OK) << c.echo << c.extra;
    EXPECT_EQ(r.line.commands.size(), 1u);
    EXPECT_TRUE(r.log.empty());
  }
}

TEST(ModemCommand, AResultThatComesWhereTheEchoWasExpectedCounts) {
  // A modem with its echo off that answers at once: the result is among
  // what the host drains as the echo. An echo of digits is not a result.
  struct Case {
    bool echo;
    const char* command;
    const char* reply;
    int result;
  } cases[] = {
      {false, "ATZ", "\r\nOK\r\n", MODEM_OK},
      {false, "AT E1 V1 Q0 S0=1 &C1 &D2", "\r\nOK\r\n", MODEM_OK},
      {false, "ATZ", "0\r", MODEM_OK},
      {false, "AT&F", "\r\nERROR\r\n", MODEM_NO_OK},
      {true, "ATS0=1", "\r\nOK\r\n", MODEM_OK},
      {true, "ATS0=1", "\r\nERROR\r\n", MODEM_NO_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.echo ? " echoed" : " not echoed"));
    ModemRig r;
    r.line.echo = c.echo;
    // The reply is there at once, where the echo is expected. For "ATZ" four characters are
    // drained: CR, LF, O and K. They differ from "ATZ\r", so they become the start of the reply,
    // and the closing CR and LF are read from the line.
    r.line.reply_ticks = 0;
    r.line.replies.assign(10, c.reply);
    uint32_t start = r.clock.ticks();
    // Ten copies of the reply are ready, so a failing case is answered on both of its tries and
    // ends as MODEM_NO_OK, not as MODEM_SILENT.
    EXPECT_EQ(modem_command(r.io, r.port.get(), c.command, c.result == MODEM_OK ? 10 : 2, false), c.result);
    if (c.result == MODEM_OK) {
      EXPECT_EQ(r.line.commands.size(), 1u);
      EXPECT_LT(r.clock.ticks() - start, 10u) << "no waiting for a reply that has come";
    }
  }
}

TEST(ModemCommand, WhatTheModemSentBeforeIsThrownAwayWithoutWaitingTwoTicksOnALineWithoutAPace) {
  struct Case {
    size_t per_second;
    int64_t least_ms, most_ms;  // from the start to the command on a quiet line
  } cases[] = {{0, 0, 10}, {960, 50, 120}};  // a socket; a serial line at 9600
  for (const Case& c : cases) {
    SCOPED_TRACE(c.per_second);
    {
      ModemRig r;
      r.line.per_second = c.per_second;
      r.line.reply_ticks = 0;
      r.line.replies = {"\r\nOK\r\n"};
      int64_t start = clock_ms(r.clock);
      EXPECT_EQ(modem_command(r.io, r.port.get(), "ATZ", 10, false), MODEM_OK);
      ASSERT_EQ(r.line.command_ms.size(), 1u);
      EXPECT_GE(r.line.command_ms[0] - start, c.least_ms);
      EXPECT_LE(r.line.command_ms[0] - start, c.most_ms);
    }
    // A late result of the last call, still coming a character at a time,
    // is thrown away whole: it is not taken for the command's reply.
    ModemRig r;
    r.line.per_second = c.per_second;
    r.line.reply_ticks = 0;
    r.line.replies = {"\r\nOK\r\n"};
    const std::string late = "\r\nNO CARRIER\r\n";
    r.line.input = late.substr(0, 3);
    size_t given = 3;
    // Feeds one more character at each wait of the clock, but only until the command has gone out.
    r.clock.on_wait = [&] {
      if (r.line.commands.empty() && given < late.size()) r.line.input += late[given++];
    };
    EXPECT_EQ(modem_command(r.io, r.port.get(), "ATZ", 10, false), MODEM_OK);
    EXPECT_EQ(r.line.commands.size(), 1u) << "no retry";
    // All 14 characters came before the command; had the drain stopped early, the feeding would
    // have stopped with it and left the count short.
    EXPECT_EQ(given, late.size());
  }
}

TEST(ModemCommand, SilentModemIsGivenUpAtOnce) {
  ModemRig r;
  uint32_t start = r.clock.ticks();
  EXPECT_EQ(modem_command(r.io, r.port.get(), "ATZ", 10, false), MODEM_SILENT);
  EXPECT_EQ(r.line.commands.size(), 1u);
  // One round waits about 2 ticks for the echo and 36 for the reply; a second round would go past
  // 60.
  EXPECT_LT(r.clock.ticks() - start, 60u);  // drain, echo drain and one read
}

TEST(ModemCommand, RingDuringTheCommandIsRetried) {
  ModemRig r;
  // Reading goes on past RING and ends at OK, but the decoder meets RING first, so the code is 2
  // and the command is sent again.
  r.line.replies = {"RING\rOK\r", "OK\r"};
  EXPECT_EQ(modem_command(r.io, r.port.get(), "ATS0=1", 10, true), MODEM_OK);
  EXPECT_EQ(r.line.commands.size(), 2u);
  EXPECT_NE(r.bottom().find("MODEM COMMAND RETRY: 01"), std::string::npos) << r.bottom();
  EXPECT_EQ(r.log, (std::vector<std::string>{"MODEM INIT STRING: ATS0=1\n",
                                             "MODEM INIT REPLY #1: RING\rOK\r\n",
                                             "MODEM INIT STRING: ATS0=1\n"}));
}

TEST(ModemCommand, NoOkAfterAllTries) {
  ModemRig r;
  r.line.replies = {"ERROR\r", "ERROR\r", "ERROR\r", "OK\r"};
  EXPECT_EQ(modem_command(r.io, r.port.get(), "AT&Q9", 3, false), MODEM_NO_OK);
  EXPECT_EQ(r.line.commands.size(), 3u);
  EXPECT_NE(r.bottom().find("MODEM COMMAND RETRY: 03"), std::string::npos) << r.bottom();
  // With no tries the loop is not entered: nothing is sent, and the result is still MODEM_NO_OK.
  EXPECT_EQ(modem_command(r.io, r.port.get(), "AT", 0, false), MODEM_NO_OK);
}

TEST(ModemCommand, CarrierUpIsHungUpBeforeTheAttempt) {
  for (bool verbose : {true, false}) {
    ModemRig r;
    r.line.carrier_on = true;
    // The carrier has to fall with DTR, or modem_command gives up before it sends the command.
    r.line.hangup_on_dtr_drop = true;
    r.line.replies = {"ERROR\r", "OK\r"};
    EXPECT_EQ(modem_command(r.io, r.port.get(), "ATZ", 10, verbose), MODEM_OK);
    // One fall and one rise of both signals: the second attempt finds no carrier and does not hang
    // up again.
    ASSERT_EQ(r.line.events.size(), 4u);
    EXPECT_EQ(r.line.events[0].substr(0, 6), "dtr:0@");
    EXPECT_EQ(r.line.events[1], "rts:0");
    EXPECT_EQ(r.line.events[2].substr(0, 6), "dtr:1@");
    EXPECT_EQ(r.line.events[3], "rts:1");
    EXPECT_EQ(r.line.breaks, 1);
    EXPECT_EQ(r.line.commands.size(), 2u);
    EXPECT_NE(r.bottom().find("MODEM COMMAND RETRY: 01"), std::string::npos) << r.bottom();
    size_t notices = std::count(r.log.begin(), r.log.end(), "** CARRIER DURING MODEM COMMAND **\n");
    EXPECT_EQ(notices, verbose ? 1u : 0u);
  }
}

TEST(ModemReadReply, KeepsAtMostThirtyCharacters) {
  ModemRig r;
  r.line.input = std::string(50, 'x');
  // The 40 asked for is lowered to MODEM_REPLY_MAX. The input has no line end, so only the count
  // can stop the read.
  auto reply = modem_read_reply(r.io, r.port.get(), 40);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->size(), 30u);
  r.line.input.clear();
  EXPECT_FALSE(modem_read_reply(r.io, r.port.get(), 30));
}

TEST(ModemReadReply, AReplyInPiecesIsReadWholeAndEndsAsSoonAsItIs) {
  const std::string reply = "\r\nRING\r\n\r\nOK\r\n";
  for (size_t split = 0; split <= reply.size(); ++split) {
    ModemRig r;
    uint32_t start = r.clock.ticks();
    r.line.input = reply.substr(0, split);
    r.clock.on_wait = [&] {
      if (r.clock.ticks() - start >= 5 && split < reply.size()) {
        r.line.input += reply.substr(split);
        split = reply.size();
      }
    };
    size_t at = split;
    auto got = modem_read_reply(r.io, r.port.get(), 30);
    r.clock.on_wait = nullptr;
    ASSERT_TRUE(got) << at;
    EXPECT_EQ(*got, reply) << at;  // the line feed after OK is part of it
    EXPECT_EQ(modem_result_code(*got), 2) << at;  // RING and OK: tried again
    // The rest arrives after five ticks; fewer than nine in all shows that the OK line ended the
    // read, not the limit of 36.
    EXPECT_LT(r.clock.ticks() - start, 9u) << at;
  }
}

TEST(ModemReadReply, FinalResultsEndTheReplyAndRingDoesNot) {
  struct Case {
    const char* line;
    bool final_result;
  } cases[] = {{"OK", true},           {"0", true},         {"10", true},
               {"ERROR", true},        {"NO CARRIER", true}, {"BUSY", true},
               {"CONNECT", true},      {"CONNECT 38400/ARQ", true},
               {"CONNECT 9600 V42BIS", true},                {"RING", false},
               {"2", false},           {"", false},         {"ATZ", false},
               {"CONNECTED", false},   {"OKAY", false},     {"123", false}};
  // "2" is the number of RING, "123" is too long for a result number, and "CONNECTED" has an E
  // where a space or a slash must follow.
  for (const Case& c : cases) EXPECT_EQ(modem_final_result(c.line), c.final_result) << c.line;
  // A caller's first key right after the result is left for the session.
  ModemRig r;
  r.line.input = "\r\nOK\rx";
  // After the CR of OK one more character is read in case it is the line feed; the "x" is not, so
  // it is put back and the next serial_getc returns it.
  EXPECT_EQ(modem_read_reply(r.io, r.port.get(), 30), "\r\nOK\r");
  EXPECT_EQ(serial_getc(r.port.get()), 'x');
}

}  // namespace
}  // namespace marlin
