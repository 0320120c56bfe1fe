#include "io/hang_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/modem.h"
#include "platform/console.h"
#include "platform/fake_clock.h"
#include "platform/fake_line.h"

namespace marlin {
namespace {

// A modem with a call up, as different modems treat DTR and the escape:
// it drops the call some time after DTR falls (or never), and with the
// escape enabled goes to command mode after "+++" with a second of silence
// before and after it, where ATH0 hangs up. What reaches the caller while
// the call is online is kept.
class CallLine : public FakeLine {
 public:
  explicit CallLine(FakeClock& c) : clock(c) { carrier_on = true; }
  int64_t dtr_drop_ms = 0;     // DTR low this long drops the call; < 0: never
  bool escape_enabled = true;
  std::string caller_saw;      // what went to the caller while online
  std::string commands;        // what the modem took as commands
  int64_t dtr_down_at = -1;
  std::vector<int64_t> dtr_low_spans;

  // A new call, online.
  void call_again() {
    carrier_on = true;
    online = true;
  }
  bool carrier() override {
    settle();
    return carrier_on;
  }
  size_t read(uint8_t* buf, size_t n) override {
    settle();
    return FakeLine::read(buf, n);
  }
  void set_dtr(bool on) override {
    settle();
    int64_t now = clock_ms(clock);
    if (!on && dtr_down_at < 0) dtr_down_at = now;
    if (on && dtr_down_at >= 0) {
      dtr_low_spans.push_back(now - dtr_down_at);
      dtr_down_at = -1;
    }
    dtr = on;
  }
  void write(const uint8_t* buf, size_t n) override {
    settle();
    int64_t now = clock_ms(clock);
    for (size_t i = 0; i < n; ++i) {
      char c = static_cast<char>(buf[i]);
      if (online) {
        caller_saw.push_back(c);
        if (c == '+' && (pluses > 0 || now - last_write >= 1000)) {
          ++pluses;
        } else {
          pluses = 0;
        }
        plus_at = now;
      } else {
        commands.push_back(c);
        if (c == '\r') {
          if (commands.find("ATH0\r") != std::string::npos) {
            carrier_on = false;
            input += "\r\nOK\r\n";
          }
        }
      }
      last_write = now;
    }
  }

 private:
  void settle() {
    int64_t now = clock_ms(clock);
    if (dtr_down_at >= 0 && dtr_drop_ms >= 0 && now - dtr_down_at >= dtr_drop_ms) {
      carrier_on = false;
      online = false;
    }
    if (online && escape_enabled && pluses == 3 && now - plus_at >= 1000) {
      online = false;
      pluses = 0;
      input += "\r\nOK\r\n";
    }
  }

  FakeClock& clock;
  bool online = true;
  int pluses = 0;
  int64_t plus_at = 0;
  int64_t last_write = -100000;
};

struct HangUpRig {
  HangUpRig() { io.syslog = [this](const char* t) { log.push_back(t); }; }
  FakeClock clock;
  Console console;
  Io io{clock, console};
  CallLine line{clock};
  std::unique_ptr<SerialPort> port = serial_open_line(clock, line, 1);
  std::vector<std::string> log;
};

TEST(HangUp, DtrIsHeldDownUntilTheModemLetsGoThenTheEscapeAndAth0) {
  struct Case {
    const char* name;
    int64_t dtr_drop_ms;
    bool escape_enabled;
    HangUp result;
    const char* caller_saw;
    size_t log_lines;
  } cases[] = {
      {"drops at once", 0, true, HangUp::dtr, "", 0},
      {"looks at DTR every 300 ms", 300, true, HangUp::dtr, "", 0},
      {"ignores DTR", -1, true, HangUp::escape, "+++", 1},
      {"ignores DTR and the escape", -1, false, HangUp::failed, "+++", 2},
  };
  for (const Case& c : cases) {
    HangUpRig r;
    r.line.dtr_drop_ms = c.dtr_drop_ms;
    r.line.escape_enabled = c.escape_enabled;
    serial_set_control(r.port.get(), MODEM_CONTROL, CONTROL_DTR | CONTROL_RTS);
    serial_puts(r.port.get(), "Goodbye");
    r.line.caller_saw.clear();
    int64_t start = clock_ms(r.clock);
    EXPECT_EQ(modem_hang_up(r.io, r.port.get()), c.result) << c.name;
    EXPECT_EQ(r.line.breaks, 1) << c.name;
    EXPECT_FALSE(r.line.dtr) << c.name << ": DTR is left down";
    EXPECT_EQ(r.line.caller_saw, c.caller_saw) << c.name << ": nothing but the escape";
    EXPECT_EQ(r.log.size(), c.log_lines) << c.name;
    if (c.dtr_drop_ms >= 0) {
      EXPECT_LT(clock_ms(r.clock) - start, c.dtr_drop_ms + 120) << c.name;
    } else {
      // DTR was held down for half a second before the escape was tried.
      ASSERT_FALSE(r.line.dtr_low_spans.empty()) << c.name;
      EXPECT_GE(r.line.dtr_low_spans[0], 490) << c.name;
    }
    if (c.result == HangUp::escape) {
      EXPECT_EQ(r.line.commands, "ATH0\r");
    } else {
      EXPECT_EQ(r.line.commands, "") << c.name << ": no command the caller would read";
    }
    // Logged once a port, however often it happens.
    if (c.result != HangUp::dtr) {
      r.line.call_again();
      modem_hang_up(r.io, r.port.get());
      EXPECT_EQ(r.log.size(), c.log_lines) << c.name;
    }
  }
}

TEST(HangUp, NoCallNoWait) {
  HangUpRig r;
  r.line.carrier_on = false;
  serial_set_control(r.port.get(), MODEM_CONTROL, CONTROL_DTR | CONTROL_RTS);
  uint32_t start = r.clock.ticks();
  EXPECT_EQ(modem_hang_up(r.io, r.port.get()), HangUp::idle);
  EXPECT_FALSE(r.line.dtr);
  EXPECT_EQ(r.clock.ticks(), start);
  EXPECT_EQ(modem_hang_up(r.io, nullptr), HangUp::idle);
}

TEST(ModemCommandCarrier, TheCallIsHungUpFirstAndOneThatStaysIsNeverSentTheCommand) {
  for (bool drops : {true, false}) {
    HangUpRig r;
    r.line.dtr_drop_ms = drops ? 100 : -1;
    r.line.escape_enabled = false;
    int result = modem_command(r.io, r.port.get(), "ATZ", 10, true);
    EXPECT_EQ(result, drops ? MODEM_SILENT : MODEM_NO_OK) << drops;
    EXPECT_EQ(r.line.caller_saw, drops ? "" : "+++") << drops;
    EXPECT_EQ(r.line.commands, drops ? "ATZ\r" : "") << drops;
    EXPECT_NE(r.console.row_text(SCREEN_ROWS - 1).find("CARRIER DURING MODEM COMMAND"), std::string::npos);
    EXPECT_EQ(r.log.front(), "** CARRIER DURING MODEM COMMAND **\n");
  }
}

}  // namespace
}  // namespace marlin
