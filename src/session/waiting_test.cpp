/*
 * Runs wait_for_call and wait_and_logon against a simulated modem and a fake clock. The clock
 * calls the fixture's script each time the code under test waits, and the script rings, presses
 * keys or takes the modem away once a tick or a number of commands is reached. ModemLine joins the
 * host's port to the Modem, which outlives the port, so that a test can still read what was sent,
 * opened and dropped after the port is closed.
 */
#include "session/waiting.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "io/io.h"
#include "io/serial.h"
#include "data/config.h"
#include "session/port.h"
#include "session/tasks.h"
#include "session/testing.h"
#include "data/user_record.h"

namespace marlin {
namespace {

// A Hayes modem as the host sees it: it answers every AT command, raises
// carrier for a call only while DTR is up, and drops the call when DTR falls.
struct Modem {
  std::string to_host;     // what the modem has sent and the host not yet read
  std::string from_host;   // everything the host sent
  std::string command;     // the command being typed
  std::vector<std::string> commands;
  std::string answer = "\r\nOK\r\n";  // reply to every command; empty = silent
  bool carrier = false;
  bool dtr = false;
  // Counts falls from up to down only; dropping DTR that is already down adds nothing.
  int dtr_drops = 0;
  int breaks = 0;
  long speed = 0;
  int opens = 0;
  // Follows the life of the ModemLine: set when one is made, cleared when it is destroyed.
  bool open = false;
  bool gone = false;  // the modem has gone away (its line is lost)

  // A caller rings: answered only with DTR up.
  bool ring(const std::string& connect_reply) {
    // A refused ring changes nothing, so a script may simply ring again at a later wait.
    if (!dtr) return false;
    carrier = true;
    to_host += connect_reply;
    return true;
  }
};

// The host's end of the line. It keeps no modem state of its own but the lost mark, so closing and
// opening the port again carries on with the same Modem.
class ModemLine : public Line {
 public:
  explicit ModemLine(Modem& m) : m_(m) { m_.open = true; }
  ~ModemLine() override { m_.open = false; }
  size_t read(uint8_t* buf, size_t n) override {
    // Hands over what fits and takes it off the queue; 0 means that nothing has arrived.
    size_t k = std::min(n, m_.to_host.size());
    m_.to_host.copy(reinterpret_cast<char*>(buf), k);
    m_.to_host.erase(0, k);
    return k;
  }
  void write(const uint8_t* buf, size_t n) override {
    for (size_t i = 0; i < n; ++i) {
      char c = static_cast<char>(buf[i]);
      m_.from_host += c;
      // A modem with an empty answer does not even echo, so the host sees a silent line and not a
      // wrong reply.
      if (!m_.answer.empty()) m_.to_host += c;  // echo
      // The carriage return ends a command and is not kept: "ATZ\r" is stored as "ATZ", and the
      // answer is queued right behind the echo.
      if (c != '\r') {
        m_.command += c;
        continue;
      }
      m_.commands.push_back(m_.command);
      m_.command.clear();
      m_.to_host += m_.answer;
    }
  }
  void pump() override {}
  size_t output_pending() override { return 0; }
  void discard_input() override { m_.to_host.clear(); }
  void discard_output() override {}
  bool carrier() override { return m_.carrier && !lost(); }
  // Once gone, this line stays lost, as a socket whose far end closed does.
  bool lost() override {
    // The mark is latched here: clearing `gone` does not bring this object back, and only a line
    // opened afterwards works. A test that recovers has therefore seen the port opened again.
    if (m_.gone) lost_ = true;
    return lost_;
  }
  void set_dtr(bool on) override {
    if (!on) {
      if (m_.dtr) ++m_.dtr_drops;
      // Carrier falls even if DTR was down before, which lets a hang-up at start-up end a call
      // that came before DTR was ever raised.
      m_.carrier = false;
    }
    m_.dtr = on;
  }
  void set_rts(bool) override {}
  bool set_speed(long baud) override {
    m_.speed = baud;
    return true;
  }
  void send_break(int) override { ++m_.breaks; }
  // There is no descriptor to wait on; whatever the modem does comes from the script run by the
  // clock.
  int input_fd() override { return -1; }

 private:
  Modem& m_;
  bool lost_ = false;
};

// A test system with the Modem on its port. Tests set `script`, run one wait or the whole loop,
// then look at the modem, the console and the log.
struct Waiting : ::testing::Test {
  Waiting() {
    // wait_and_logon writes its chosen task here, so the schedule is emptied before and after each
    // test to keep one from reaching the next.
    task_schedule(ts.bbs) = TaskSchedule{};
    ts.bbs.config.system.log_flags = LOG_TO_FILE;
    ts.bbs.config.system.modem_init_string = "ATZ";
    // Grey 7 on blue 1 makes the local attribute 0x17, which the screen test looks for inside a
    // box.
    ts.bbs.config.system.local_foreground = 7;
    ts.bbs.config.system.local_background = 1;
    // Each attempt is counted before a refusal is considered, so `opens` holds tries and not
    // successes.
    ts.bbs.open_line = [this](int n) -> std::unique_ptr<Line> {
      ++modem.opens;
      last_port = n;
      if (refuse_open) return nullptr;
      return std::make_unique<ModemLine>(modem);
    };
    // The script is looked up at each wait, so a test can replace it, or set it to null, between
    // runs.
    ts.clock.on_wait = [this] {
      if (script) script();
    };
  }

  ~Waiting() override {
    // The hook uses members that are destroyed before `ts`, so it is taken off while they still
    // exist.
    ts.clock.on_wait = nullptr;
    task_schedule(ts.bbs) = TaskSchedule{};
  }

  // Runs the waiting loop; the program exit code, or -1 when it returned
  // through a logon.
  int run_loop() {
    try {
      logon_result = wait_and_logon(ts.bbs, [this](Bbs&, int kind) {
        logon_kinds.push_back(kind);
        return 5;
      });
      return -1;
    } catch (const ProgramExit& e) {
      // The end of the program arrives as an exception here, for the sysop's key, a due task and a
      // fatal error alike.
      return e.code;
    }
  }
  // Minutes since the test started, on the fake clock.
  int minutes() { return (ts.clock.now().hour * 60 + ts.clock.now().minute) - start; }
  // Pushes a key once the modem has been initialised `inits` times and the
  // wait has had time to begin.
  void key_after_init(size_t inits, char key) {
    // Calls add to one queue and only its front is looked at, so keys must be given in rising
    // order of `inits`.
    keys.push_back({inits, key});
    script = [this] {
      // Any change of the count restarts the quiet time. The key is held until more than 60 ticks
      // have passed since the last command, because wait_for_call throws away keys pressed before
      // its loop starts.
      if (modem.commands.size() != seen_commands) {
        seen_commands = modem.commands.size();
        last_command_tick = ts.clock.ticks();
      }
      if (!keys.empty() && modem.commands.size() >= keys.front().first && ts.bbs.io.port != nullptr &&
          ts.clock.ticks() - last_command_tick > 60) {
        ts.console.push_text(std::string(1, keys.front().second));
        keys.erase(keys.begin());
      }
    };
  }
  // The log is read afresh at each call and grows through the whole test, so counts taken from it
  // cover all the cases run so far.
  std::string syslog() { return unix_line_ends(ts.dir.read("SYSLOG.TXT")); }
  bool logged(const std::string& text) { return syslog().find(text) != std::string::npos; }

  TestSystem ts;
  Modem modem;
  bool refuse_open = false;
  int last_port = 0;
  std::function<void()> script;
  std::vector<std::pair<size_t, char>> keys;
  size_t seen_commands = 0;
  uint32_t last_command_tick = 0;
  std::vector<int> logon_kinds;
  int logon_result = 0;
  // In minutes after midnight, noon unless a test sets it. A test that moves the clock and uses
  // minutes() must move this too: 01:30 is 90.
  int start = 12 * 60;
};

// Covers the digit rule from both sides: "CONNECT 96000" holds "CONNECT 9600", but the 0 behind it
// rejects the match, while "CONNECT 9600" at the very end of the reply counts. A bare "CONNECT"
// gives 0, since 300 needs the carriage return.
TEST(ConnectSpeed, RecognisesTheConnectRepliesUpTo115200) {
  const std::pair<const char*, int> cases[] = {
      {"CONNECT\r\n", 300},            {"\r\nCONNECT 1200\r", 1200},
      {"CONNECT 2400\r\n", 2400},       {"CONNECT 9600", 9600},
      {"CONNECT 4800\r\n", 0},          {"NO CARRIER\r\n", 0},
      {"CONNECT", 0},                   {"", 0},
      {"RING\r\nCONNECT\r\n", 300},     {"CONNECT 12000\r\n", 12000},
      {"CONNECT 14400/REL\r\n", 14400}, {"CONNECT 19200\r\n", 19200},
      {"CONNECT 28800\r", 28800},       {"CONNECT 33600/V42BIS\r", 33600},
      {"CONNECT 38400/ARQ\r\n", 38400}, {"CONNECT 57600\r\n", 57600},
      {"CONNECT 115200\r\n", 115200},   {"CONNECT 1200/ARQ\r", 1200},
      {"CONNECT 96000\r", 0},           {"CONNECT 11520\r", 0},
      {"CONNECT 2400 V42BIS\r", 2400}};
  for (const auto& [reply, speed] : cases) EXPECT_EQ(connect_speed(reply), speed) << reply;
}

// Takes the replies through a whole wait, to see that the speed reaches both the session and the
// port, and that a reply without one leaves the port closed.
TEST_F(Waiting, CallSpeedComesFromTheConnectReply) {
  const std::pair<const char*, int> cases[] = {
      {"CONNECT\r\n", 300}, {"CONNECT 1200\r", 1200}, {"CONNECT 2400\r\n", 2400},
      {"CONNECT 9600\r\n", 9600}, {"CONNECT 4800\r\n", 0}, {"NO CARRIER\r\n", 0}, {"", 0}};
  for (const auto& [reply, speed] : cases) {
    SCOPED_TRACE(reply);
    modem = Modem{};
    ts.bbs.session.session_baud = 0;
    std::string r = reply;
    bool rang = false;
    script = [&] {
      // Rings once the set-up command has gone out and its answer has been read, so that the
      // connect reply cannot be taken for part of the answer to ATZ.
      if (!rang && modem.commands.size() == 1 && modem.to_host.empty()) rang = modem.ring(r);
    };
    WaitResult w = wait_for_call(ts.bbs);
    ASSERT_TRUE(rang);
    if (speed) {
      EXPECT_EQ(w.end, WaitEnd::connected);
      EXPECT_EQ(ts.bbs.session.session_baud, speed);
      EXPECT_EQ(modem.speed, speed);
      EXPECT_NE(input_option(ts.bbs.io, OPTION_GET, IN_CHECK_CARRIER, 0), 0);
      EXPECT_TRUE(modem.open);  // the port stays open into the call
    } else {
      EXPECT_EQ(w.end, WaitEnd::no_link);
      EXPECT_EQ(ts.bbs.session.session_baud, 0);
      EXPECT_FALSE(modem.open);
      EXPECT_EQ(ts.bbs.io.port, nullptr);
      EXPECT_GE(modem.dtr_drops, 1);
      EXPECT_EQ(ts.console.row_text(24), " CONNECT WITH NO LINKUP");
    }
    // A connected wait leaves the port open, so it is closed before the Modem is replaced for the
    // next case.
    port_close(ts.bbs);
  }
  script = nullptr;
  std::string log = syslog();
  size_t n = 0;
  for (size_t p = 0; (p = log.find("** CONNECT WITH NO LINKUP **\n", p)) != std::string::npos; ++p) ++n;
  // The three cases with speed 0 each log the line once.
  EXPECT_EQ(n, 3u);
}

// Cuts the reply at every position, from carrier with no text at all to the whole text at once.
TEST_F(Waiting, AConnectMessageInPiecesAndAfterTheCarrierIsStillRecognised) {
  // Rings, then carrier raised at any point of the reply, the rest coming
  // some ticks later, as a modem bridged over a network sends it.
  const std::string reply = "\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 38400/ARQ\r\n";
  for (size_t split = 0; split <= reply.size(); ++split) {
    SCOPED_TRACE(split);
    modem = Modem{};
    ts.bbs.session.session_baud = 0;
    bool rang = false;
    uint32_t rang_at = 0;
    script = [&] {
      if (!rang && modem.commands.size() == 1 && modem.to_host.empty()) {
        rang = modem.ring(reply.substr(0, split));
        rang_at = ts.clock.ticks();
      } else if (rang && split < reply.size() && ts.clock.ticks() - rang_at >= 12) {
        // The second piece follows 12 ticks after the ring.
        modem.to_host += reply.substr(split);
        // Marks the rest as sent, so that this branch does not run again at the next wait.
        split = reply.size();
      }
    };
    // The script changes the loop variable, so its value is kept here and put back at the end of
    // the round; otherwise the loop would stop after the first cut.
    size_t at = split;
    WaitResult w = wait_for_call(ts.bbs);
    ASSERT_EQ(w.end, WaitEnd::connected) << at;
    EXPECT_EQ(ts.bbs.session.session_baud, 38400);
    EXPECT_EQ(modem.to_host, "");  // the whole message was taken, the line feed too
    // With the last piece at 12 ticks, this allows fewer than 8 more before the answer is given.
    EXPECT_LT(ts.clock.ticks() - rang_at, 20u) << "no fixed wait once the message is whole";
    split = at;
    port_close(ts.bbs);
  }
  script = nullptr;
}

// Plays two outages in phases: 0 away from the start, 1 set up and then lost, 2 away again, 3 set
// up again and called, 4 in the call.
TEST_F(Waiting, ALostModemLineIsOpenedAgainWithBackOffAndTheModemSetUpAgain) {
  // Gone at the start; back after a few seconds; gone again once set up;
  // back again, then a call.
  modem.gone = true;
  std::vector<uint32_t> open_ticks;
  int phase = 0;
  uint32_t start = ts.clock.ticks();
  // Replaces the fixture's opener to note when each try is made. `start` is set anew at the second
  // outage, so later entries count from there.
  ts.bbs.open_line = [&](int) -> std::unique_ptr<Line> {
    ++modem.opens;
    open_ticks.push_back(ts.clock.ticks() - start);
    return std::make_unique<ModemLine>(modem);
  };
  script = [&] {
    uint32_t t = ts.clock.ticks() - start;
    // The spaces 5, 10, 20, 36 and 36 put the tries at about ticks 5, 15, 35, 71 and 107. The
    // modem is back after 100, so the one near 107 succeeds.
    if (phase == 0 && t > 100) {
      modem.gone = false;
      phase = 1;
    } else if (phase == 1 && modem.commands.size() == 1 && modem.to_host.empty()) {
      // Waits for the first set-up to be finished, so that this loss happens in the waiting loop
      // and not during the command.
      modem.gone = true;
      modem.to_host.clear();
      phase = 2;
      start = ts.clock.ticks();
    } else if (phase == 2 && ts.clock.ticks() - start > 20) {
      modem.gone = false;
      phase = 3;
    } else if (phase == 3 && modem.commands.size() == 2 && modem.to_host.empty()) {
      modem.ring("\r\nCONNECT 2400\r\n");
      phase = 4;
    }
  };
  WaitResult w = wait_for_call(ts.bbs);
  script = nullptr;
  EXPECT_EQ(w.end, WaitEnd::connected);
  EXPECT_EQ(ts.bbs.session.session_baud, 2400);
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"ATZ", "ATZ"}));  // set up at each return
  // The spaces between tries grow from a quarter of a second to two seconds.
  ASSERT_GE(open_ticks.size(), 6u);
  // The first space is 5 ticks; 2 more are allowed for the clock's steps.
  EXPECT_LE(open_ticks[1] - open_ticks[0], 7u);
  // Only the first outage is measured: the try that ends it lies past tick 100 and stops the loop.
  // The limit is the longest space, 36, and 2 ticks.
  for (size_t i = 2; i < open_ticks.size() && open_ticks[i] < 100; ++i)
    EXPECT_LE(open_ticks[i] - open_ticks[i - 1], 38u);
  std::string log = syslog();
  size_t n = 0;
  for (size_t p = 0; (p = log.find("** MODEM LINE LOST, RECONNECTING **", p)) != std::string::npos; ++p) ++n;
  // The failed tries within an outage add no line of their own.
  EXPECT_EQ(n, 2u) << "once for each time the line was lost";
  port_close(ts.bbs);
}

TEST_F(Waiting, AModemThatGoesAwayDuringItsSetUpIsNotReportedAsNotResponding) {
  int phase = 0;
  uint32_t gone_at = 0;
  // Silent at first, so that the set-up is still waiting for its answer when the modem goes.
  modem.answer = "";
  script = [&] {
    if (phase == 0 && modem.commands.size() == 1) {
      // Gone before it could answer the command.
      modem.gone = true;
      // Answers from now on, for the set-up that follows the reconnection.
      modem.answer = "\r\nOK\r\n";
      gone_at = ts.clock.ticks();
      phase = 1;
    } else if (phase == 1 && modem.opens >= 3 && ts.clock.ticks() - gone_at > 20) {
      // Needs two tries after the first opening, so the modem is still away when the line is first
      // opened again.
      modem.gone = false;
      phase = 2;
    } else if (phase == 2 && modem.commands.size() == 2 && modem.to_host.empty()) {
      modem.ring("\r\nCONNECT 9600\r\n");
      phase = 3;
    }
  };
  WaitResult w = wait_for_call(ts.bbs);
  script = nullptr;
  EXPECT_EQ(w.end, WaitEnd::connected);
  std::string log = syslog();
  EXPECT_EQ(log.find("NOT RESPONDING"), std::string::npos) << log;
  EXPECT_NE(log.find("** MODEM LINE LOST, RECONNECTING **"), std::string::npos) << log;
  size_t ready = 0;
  for (size_t p = 0; (p = log.find("SYSTEM READY FOR ACCESS", p)) != std::string::npos; ++p) ++ready;
  // The set-up that was cut short returns before the ready line is written; only the second one
  // reaches it.
  EXPECT_EQ(ready, 1u) << "ready once, when the modem was set up\n" << log;
  port_close(ts.bbs);
}

// Keys are looked at in each pass of the waiting loop, before the lost line is tried again.
TEST_F(Waiting, TheSysopsKeysWorkWhileTheModemIsAway) {
  modem.gone = true;
  script = [&] {
    // Two further tries mean that the loop is running, past the point where earlier keys are
    // thrown away.
    if (modem.opens >= 3) ts.console.push_text("E");
  };
  EXPECT_EQ(run_loop(), 0);
  script = nullptr;
  EXPECT_TRUE(modem.commands.empty()) << "nothing is sent to a modem that is not there";
  EXPECT_FALSE(modem.open);
}

TEST_F(Waiting, ConnectedCallIsLoggedOnRemotely) {
  script = [&] {
    // The carrier check keeps the modem from ringing again into a call that is already up.
    if (modem.commands.size() == 1 && modem.to_host.empty() && !modem.carrier)
      modem.ring("\r\nCONNECT 2400\r\n");
  };
  // The reply is logged only with this set.
  ts.bbs.session.verbose_modem = true;
  EXPECT_EQ(run_loop(), -1);
  EXPECT_EQ(logon_result, 5);
  EXPECT_EQ(logon_kinds, std::vector<int>{LOGON_REMOTE});
  EXPECT_EQ(ts.bbs.session.session_baud, 2400);
  EXPECT_FALSE(ts.bbs.session.caller_online);  // logon sets it, the wait does not
  // The reply as the modem sent it (the log is read back with its CR LF as LF).
  EXPECT_TRUE(logged("MODEM CONNECT REPLY: \nCONNECT 2400\n\n"));
}

// With a caller already on the line, an ATZ could cut the call, so the speed is set and not one
// byte is sent.
TEST_F(Waiting, PresetSpeedSkipsTheModem) {
  ts.bbs.session.session_baud = 2400;
  ts.dir.write("TASK.LST", "");
  EXPECT_EQ(run_loop(), -1);
  EXPECT_EQ(logon_kinds, std::vector<int>{LOGON_REMOTE});
  EXPECT_EQ(modem.speed, 2400);
  EXPECT_EQ(modem.from_host, "");
  EXPECT_EQ(modem.breaks, 0);
  EXPECT_NE(input_option(ts.bbs.io, OPTION_GET, IN_CHECK_CARRIER, 0), 0);
  EXPECT_NE(input_option(ts.bbs.io, OPTION_GET, IN_UPPER_CASE, 0), 0);

  // Any other speed does not count as a caller on the line.
  modem = Modem{};
  // 4800 is not among the preset speeds, so this run goes through the modem's set-up and needs a
  // key to end it.
  ts.bbs.session.session_baud = 4800;
  // The small letter also checks that keys are compared in upper case.
  key_after_init(1, 'e');
  EXPECT_EQ(run_loop(), 0);
  EXPECT_EQ(modem.commands, std::vector<std::string>{"ATZ"});
}

TEST_F(Waiting, OtherKeysWaitAgainWithTheModemInitialisedAgain) {
  // Ctrl-F and Ctrl-G are keys like any other here; 'E' ends the run with 0.
  key_after_init(1, 'x');
  key_after_init(2, '\x06');
  key_after_init(3, '\x07');
  key_after_init(4, 'E');
  EXPECT_EQ(run_loop(), 0);
  // Each key closes the port, so four waits mean four openings, the last one ended by 'E'.
  EXPECT_EQ(modem.opens, 4);
  EXPECT_EQ(modem.commands, (std::vector<std::string>{"ATZ", "ATZ", "ATZ", "ATZ"}));
  EXPECT_TRUE(logon_kinds.empty());
  EXPECT_FALSE(modem.open);
  EXPECT_EQ(ts.console.row_text(1), "");  // the screen is cleared at the exit
  EXPECT_TRUE(logged("** EXIT WITH CODE 0 BY SYSOP **\n")) << syslog();
}

TEST_F(Waiting, KeyLLogsTheSysopOnLocally) {
  ts.bbs.session.session_baud = 0;
  key_after_init(1, 'l');
  EXPECT_EQ(run_loop(), -1);
  EXPECT_EQ(logon_kinds, std::vector<int>{LOGON_LOCAL});
  EXPECT_EQ(ts.bbs.session.session_baud, 0);
  // The port is closed before the local logon begins, and DTR is down, so that no caller can be
  // answered during it.
  EXPECT_EQ(ts.bbs.io.port, nullptr);
  EXPECT_FALSE(modem.open);
  EXPECT_FALSE(modem.dtr);
}

// Of the two tasks the nearer one must win: from 01:30 it is 30 minutes to 02:00, which gives code
// 10 and not 11.
TEST_F(Waiting, TaskDueEndsTheRunWithItsCode) {
  ts.clock.set(2026, 12, 22, 1, 30);
  start = 90;
  ts.dir.write("TASK.LST", "02:00 ALL 10\r\n03:00 ALL 11\r\n");
  EXPECT_EQ(run_loop(), 10);
  DateTime now = ts.clock.now();
  // The run ends at the very second the minute turns, not a wait later.
  EXPECT_EQ(now.hour * 3600 + now.minute * 60 + now.second, 2 * 3600);
  EXPECT_EQ(ts.bbs.session.task_minutes, 30);
  EXPECT_FALSE(modem.open);
  EXPECT_TRUE(logged("** EXIT WITH CODE 10 FOR SCHEDULED TASK **\n")) << syslog();
}

TEST_F(Waiting, AnIdleWaitSleepsFromOneThingDueToTheNextAndKeepsTheTaskTime) {
  ts.clock.set(2026, 12, 22, 1, 30);
  // Lifts the fake clock's limit on a single wait, so that the number of waits shows how long the
  // code asked to sleep.
  ts.clock.max_wait_ms = 1 << 30;
  start = 90;
  ts.bbs.config.system.option_flags = OPT_BLANK_IDLE;
  ts.dir.write("TASK.LST", "02:00 ALL 10\r\n");
  EXPECT_EQ(run_loop(), 10);
  DateTime now = ts.clock.now();
  EXPECT_EQ(now.hour * 3600 + now.minute * 60 + now.second, 2 * 3600);
  // Half an hour: a wake at each minute of the countdown and each blanking
  // of the screen, where one a tick would be 32760.
  EXPECT_LT(ts.clock.waits, 100);
}

// Five minutes to the task is below the quiet limit of 6 from the start, so the line is dropped in
// each pass of the loop.
TEST_F(Waiting, LastMinutesBeforeATaskKeepTheLineDropped) {
  // A count that is not 0 keeps the task list from being read, so the 12:03 entry must not shorten
  // the run.
  ts.bbs.session.task_minutes = 5;  // as -T5: exit code 0
  ts.dir.write("TASK.LST", "12:03 ALL 9\r\n");  // not read with -T
  int answered = 0, tries = 0;
  script = [&] {
    // A caller rings again and again from the first minute on.
    if (minutes() >= 1 && !modem.carrier && ++tries % 100 == 0) answered += modem.ring("CONNECT 2400\r\n");
  };
  EXPECT_EQ(run_loop(), 0);
  EXPECT_EQ(minutes(), 5);
  // At least one ring was really tried; without this, 0 answered calls would prove nothing.
  EXPECT_GT(tries, 100);
  EXPECT_EQ(answered, 0);
  EXPECT_TRUE(logon_kinds.empty());
  // Each hang-up sends one break, so the count shows that the line is dropped again and again, not
  // once.
  EXPECT_GT(modem.breaks, 100);

  // The sysop can still log on.
  modem = Modem{};
  ts.bbs.session.task_minutes = 5;
  // The clock has run on through the first part, so minutes() needs a new starting point.
  start = ts.clock.now().hour * 60 + ts.clock.now().minute;
  script = [&] {
    // Presses the key once only: not while one is waiting, and not after the logon has been
    // reached.
    if (minutes() >= 2 && ts.console.key_waiting(nullptr) == false && logon_kinds.empty() && modem.open)
      ts.console.push_text("L");
  };
  EXPECT_EQ(run_loop(), -1);
  EXPECT_EQ(logon_kinds, std::vector<int>{LOGON_LOCAL});
}

// One bad line spoils the whole list, although the line before it is good.
TEST_F(Waiting, BadTaskListIsFatal) {
  ts.dir.write("TASK.LST", "02:00 ALL 10\r\n03:00 NOWHEN 11\r\n");
  EXPECT_EQ(run_loop(), 0);
  EXPECT_TRUE(logged("Fatal Error: Can't read task control file\n"));
  // The list is read before the first wait, so the port is never touched.
  EXPECT_EQ(modem.opens, 0);
}

TEST_F(Waiting, ScreenShowsTheCountersAndTheReadyLine) {
  ts.clock.set(2026, 1, 2, 1, 30, 5);
  ts.bbs.session.calls_to_date = 1234;
  // With "LAST CALLER: " in front the text is 93 characters long, too long for the row, so it has
  // to be cut.
  ts.bbs.session.last_caller_line = std::string("JOHN SMITH") + std::string(70, '.');
  ts.bbs.msgbase.low_msg = 3;
  ts.bbs.msgbase.high_msg = 77;
  ts.bbs.msgbase.msg_count = 70;
  // Three whole records and 10 bytes of a fourth; the incomplete one must not be counted.
  ts.dir.write("USERLOG.DAT", std::string(3 * USER_RECORD_SIZE + 10, '\0'));
  key_after_init(1, 'E');
  // Calls the single wait and not the loop, which would clear the screen after the key.
  ASSERT_EQ(wait_for_call(ts.bbs).end, WaitEnd::key);

  Console& c = ts.console;
  auto text_at = [&](int row, int col) { return c.row_text(row).substr(static_cast<size_t>(col)); };
  EXPECT_EQ(text_at(1, 13).substr(0, 34), "Professional Marlin - Version 3.0a");
  EXPECT_EQ(text_at(1, 66).substr(0, 6), "NODE 1");
  EXPECT_EQ(text_at(5, 2).substr(0, 19), "CALLS TO DATE: 1234");
  EXPECT_EQ(text_at(5, 41).substr(0, 15), "ACTIVE USERS: 3");
  EXPECT_EQ(text_at(8, 2).substr(0, 14), "LOW MESSAGE: 3");
  EXPECT_EQ(text_at(8, 26).substr(0, 16), "HIGH MESSAGE: 77");
  EXPECT_EQ(text_at(8, 53).substr(0, 18), "TOTAL MESSAGES: 70");
  EXPECT_EQ(text_at(11, 2).substr(0, 23), "LAST CALLER: JOHN SMITH");
  EXPECT_EQ(c.row_text(11).size(), 80u);  // cut before the frame, which stays
  // The date part is fixed, but the minutes and seconds depend on how long the set-up took. The 8
  // characters of the time start at 39 and are compared with the log instead.
  std::string ready = text_at(18, 15);
  ASSERT_EQ(ready.substr(0, 42), "System ready for access on 01/02/26 at 01:");
  // The time at which the modem was ready, on the screen and in the log.
  EXPECT_TRUE(logged("SYSTEM READY FOR ACCESS ON 01/02/26 AT " + ready.substr(39, 8) + "\n"));
  EXPECT_EQ(c.cell(18, 15).attr, 0x1F);
  EXPECT_EQ(c.cell(5, 2).attr, 0x1F);
  EXPECT_EQ(c.cell(20, 40).attr, 0x17);  // box inside in the local colours
  EXPECT_NE(c.cell(13, 0).ch, ' ');      // frames
  EXPECT_NE(c.cell(23, 79).ch, ' ');
  EXPECT_EQ(c.cell(23, 79).attr & 0x0F, 15);
  EXPECT_EQ(c.row_text(24), " MODEM READY");
  EXPECT_EQ(text_at(21, 6).rfind("L = log on locally   E = end   any other key = set up the modem again", 0), 0u);
}

// Trouble with the modem must not end the wait: each case still gets as far as the sysop's key.
TEST_F(Waiting, ModemTroubleIsReportedAndTheWaitGoesOn) {
  struct Case {
    const char* answer;
    bool carrier_at_start;
    const char* bottom;
    const char* log;
  };
  const Case cases[] = {
      {"", false, " MODEM NOT RESPONDING", "** MODEM NOT RESPONDING **\n"},
      {"\r\nERROR\r\n", false, " MODEM INITIALIZATION FAILED", "** MODEM INIT FAILED **\n"},
      {"\r\nOK\r\n", true, " MODEM READY", "** CONNECT DURING START UP **\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.log);
    modem = Modem{};
    modem.answer = k.answer;
    modem.carrier = k.carrier_at_start;
    keys.clear();
    // The new Modem counts its commands from 0, so the count seen before must start there too.
    seen_commands = 0;
    // A wrong answer is tried 10 times, the number prepare_line passes; silence or OK ends the
    // set-up after one command.
    size_t expected_commands = std::string(k.answer).find("ERROR") != std::string::npos ? 10 : 1;
    key_after_init(expected_commands, 'x');
    WaitResult w = wait_for_call(ts.bbs);
    EXPECT_EQ(w.end, WaitEnd::key);
    EXPECT_EQ(w.key, 'x');
    EXPECT_EQ(ts.console.row_text(24), k.bottom);
    EXPECT_EQ(modem.commands.size(), expected_commands);
    EXPECT_TRUE(logged(k.log));
    if (k.carrier_at_start) {
      EXPECT_EQ(modem.breaks, 2);  // at start-up, and at the key
    }
  }
}

TEST_F(Waiting, IdleScreenIsBlankedOnlyWhenConfigured) {
  for (bool blank : {false, true}) {
    SCOPED_TRACE(blank);
    modem = Modem{};
    ts.bbs.config.system.option_flags = blank ? OPT_BLANK_IDLE : 0;
    bool seen_before = false;
    uint32_t began = ts.clock.ticks();
    script = [&] {
      uint32_t t = ts.clock.ticks() - began;
      // Looks shortly before the first blanking at 4320 ticks, when the title must still be there
      // in both runs.
      if (t > 4000 && t < 4100) seen_before = ts.console.row_text(1).find("Marlin") != std::string::npos;
      // By 9000 ticks the idle time has run out twice, at 4320 and 8640.
      if (t > 9000 && !ts.console.key_waiting(nullptr)) ts.console.push_text("x");
    };
    ASSERT_EQ(wait_for_call(ts.bbs).end, WaitEnd::key);
    EXPECT_TRUE(seen_before);
    // The title is gone exactly when blanking is configured.
    EXPECT_EQ(ts.console.row_text(1).find("Marlin") == std::string::npos, blank);
  }
}

TEST_F(Waiting, PortFaultsEndTheRunWithZero) {
  ts.bbs.session.com_port = 3;
  EXPECT_EQ(run_loop(), 0);
  EXPECT_TRUE(logged("Fatal Error: Communications port must be COM1 or COM2\n"));
  // The port number is checked before the opener is called.
  EXPECT_EQ(modem.opens, 0);

  ts.bbs.session.com_port = 2;
  refuse_open = true;
  EXPECT_EQ(run_loop(), 0);
  EXPECT_EQ(last_port, 2);
  EXPECT_TRUE(logged("Fatal Error: 3: Can't open communications port\n"));
}

TEST_F(Waiting, HangUpSendsABreakAndDropsDtr) {
  // Hanging up and closing are both allowed without a port.
  hang_up(ts.bbs);  // no port: nothing happens
  port_close(ts.bbs);
  port_open(ts.bbs);
  ASSERT_NE(ts.bbs.io.port, nullptr);
  // DTR has to be up first, or its fall could not be seen.
  serial_set_control(ts.bbs.io.port.get(), MODEM_CONTROL, CONTROL_DTR | CONTROL_RTS);
  hang_up(ts.bbs);
  EXPECT_EQ(modem.breaks, 1);
  EXPECT_FALSE(modem.dtr);
  // RTS is dropped together with DTR.
  EXPECT_EQ(ts.bbs.io.port->last_control, 0);
  port_close(ts.bbs);
  EXPECT_EQ(ts.bbs.io.port, nullptr);
  EXPECT_FALSE(modem.open);
}

}  // namespace
}  // namespace marlin
