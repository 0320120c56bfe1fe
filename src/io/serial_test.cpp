/*
 * Checks the serial port functions against fake lines and a fake clock, so modem lines, timeouts
 * and output pacing can be measured without hardware. The tests open a port on a line, feed the
 * line's input or write through the port, then compare return codes, the line's own fields and the
 * ticks that went by. A line passed by reference belongs to the test and must outlive its port,
 * while serial_open_owned and an opener hand the line over to the port. Two local line types model
 * slow output: one sends a byte per tick, the other puts a buffering driver in front of the wire.
 */
#include "io/serial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "io/io.h"
#include "platform/fake_clock.h"
#include "platform/fake_line.h"
#include "platform/line_errors.h"

namespace marlin {
namespace {

// A fake line whose output leaves one byte per tick, recording the order of
// output and DTR changes.
class SlowLine : public FakeLine {
 public:
  explicit SlowLine(Clock& c) : clock(c) {}
  void write(const uint8_t* buf, size_t n) override {
    queue.append(reinterpret_cast<const char*>(buf), n);
  }
  void pump() override {
    // The tick of the last byte is remembered, so pumping repeatedly within one tick sends nothing
    // more. As last_tick starts at 0, nothing leaves during tick 0 either.
    if (stuck || queue.empty() || clock.ticks() == last_tick) return;
    last_tick = clock.ticks();
    events.push_back(std::string("out:") + queue[0]);
    output.push_back(queue[0]);
    queue.erase(0, 1);
  }
  size_t output_pending() override { return queue.size(); }
  void discard_output() override { queue.clear(); }
  void set_dtr(bool on) override {
    // The base call keeps the dtr field current; the event adds where the change fell among the
    // bytes sent.
    FakeLine::set_dtr(on);
    events.push_back(on ? "dtr:1" : "dtr:0");
  }
  Clock& clock;
  std::string queue;
  bool stuck = false;
  uint32_t last_tick = 0;
  std::vector<std::string> events;
};

struct SerialRig {
  FakeClock clock;
  FakeLine line;
  // Declared last on purpose of order: the port is built after the clock and line it refers to,
  // and destroyed before them.
  std::unique_ptr<SerialPort> port = serial_open_line(clock, line, 1);
  uint32_t elapsed(uint32_t since) { return clock.ticks() - since; }
};

TEST(SerialOpen, RefusesPortsOtherThanOneAndTwoAndFailedLines) {
  FakeClock clock;
  std::vector<int> asked;
  LineOpener opener = [&](int n) -> std::unique_ptr<Line> {
    asked.push_back(n);
    if (n == 2) return nullptr;
    return std::make_unique<FakeLine>();
  };
  int status = -7;
  EXPECT_EQ(serial_open(clock, opener, 0, &status), nullptr);
  EXPECT_EQ(status, SERIAL_NO_PORT);
  EXPECT_EQ(serial_open(clock, opener, 3, &status), nullptr);
  EXPECT_EQ(status, SERIAL_NO_PORT);
  // Port 1 is a valid number, but with no opener to call the answer is SERIAL_NO_PORT, not
  // SERIAL_OPEN_FAILED, which is for an opener that returned null.
  EXPECT_EQ(serial_open(clock, LineOpener{}, 1, &status), nullptr);
  EXPECT_EQ(status, SERIAL_NO_PORT);
  EXPECT_EQ(serial_open(clock, opener, 2, &status), nullptr);
  EXPECT_EQ(status, SERIAL_OPEN_FAILED);
  auto port = serial_open(clock, opener, 1, &status);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(status, SERIAL_OK);
  EXPECT_EQ(port->port_number, 1);
  EXPECT_EQ(port->params.speed, 2400);
  EXPECT_EQ(port->params.break_ms, 255);
  EXPECT_EQ(asked, (std::vector<int>{2, 1}));  // bad numbers never reach the opener
  EXPECT_EQ(serial_close(port), SERIAL_OK);
  EXPECT_EQ(port, nullptr);
  // The first close set the caller's pointer to null, so a second close finds no port and reports
  // -1.
  EXPECT_EQ(serial_close(port), -1);
}

TEST(SerialSpeed, TakesTheStandardSpeedsUpTo115200Only) {
  SerialRig r;
  for (long s : {110L, 150L, 300L, 600L, 1200L, 2400L, 4800L, 9600L, 19200L, 38400L, 57600L,
                 115200L}) {
    EXPECT_EQ(serial_set_speed(r.port.get(), s), SERIAL_OK) << s;
    EXPECT_EQ(r.line.speed, s);
    EXPECT_EQ(r.port->params.speed, s);
  }
  // The last speed accepted above was 115200, so a refused value must leave both the line and the
  // stored parameters there.
  for (long s : {0L, -1L, 2401L, 14400L, 28800L, 230400L}) {
    EXPECT_EQ(serial_set_speed(r.port.get(), s), SERIAL_BAD_PARAMETER) << s;
    EXPECT_EQ(r.line.speed, 115200);
    EXPECT_EQ(r.port->params.speed, 115200);
  }
  EXPECT_EQ(serial_set_speed(nullptr, 2400), SERIAL_NO_PORT);
}

TEST(SerialControl, Register13SetsTheLinesAndRegister15WaitsForClose) {
  SerialRig r;
  // Bit 0 of the value drives DTR and bit 1 drives RTS: 0 drops both, 3 raises both, and 1 leaves
  // only DTR up.
  EXPECT_EQ(serial_set_control(r.port.get(), MODEM_CONTROL, 0), SERIAL_OK);
  EXPECT_FALSE(r.line.dtr);
  EXPECT_FALSE(r.line.rts);
  EXPECT_EQ(serial_set_control(r.port.get(), MODEM_CONTROL, 3), SERIAL_OK);
  EXPECT_TRUE(r.line.dtr);
  EXPECT_TRUE(r.line.rts);
  EXPECT_EQ(serial_set_control(r.port.get(), MODEM_CONTROL, 1), SERIAL_OK);
  EXPECT_TRUE(r.line.dtr);
  EXPECT_FALSE(r.line.rts);
  EXPECT_EQ(serial_set_control(r.port.get(), MODEM_CONTROL_AT_CLOSE, 3), SERIAL_OK);
  EXPECT_TRUE(r.line.dtr);
  EXPECT_EQ(r.port->last_control, 3);
  EXPECT_EQ(serial_set_control(r.port.get(), 7, 1), SERIAL_BAD_PARAMETER);
}

TEST(SerialClose, DropsDtrAndRtsUnlessRegister15KeepsThem) {
  {
    SerialRig r;
    serial_set_control(r.port.get(), MODEM_CONTROL, 3);
    serial_close(r.port);
    EXPECT_FALSE(r.line.dtr);
    EXPECT_FALSE(r.line.rts);
  }
  {
    SerialRig r;
    serial_set_control(r.port.get(), MODEM_CONTROL, 3);
    serial_set_control(r.port.get(), MODEM_CONTROL_AT_CLOSE, 3);
    // The line belongs to the rig, not the port, so its state can still be read after the close.
    // Raising DTR by hand makes sure that a low DTR afterwards could only come from the close.
    r.line.dtr = true;
    serial_close(r.port);
    EXPECT_TRUE(r.line.dtr);
    EXPECT_TRUE(r.line.rts);
  }
  {
    // A port dropped without serial_close (unwinding) still hangs up.
    FakeClock clock;
    bool dtr = true;
    // The port owns this line and destroys it, so the DTR state is written through a pointer to a
    // local variable that outlives both.
    struct Watched : FakeLine {
      bool* seen;
      void set_dtr(bool on) override { *seen = on; }
    };
    auto line = std::make_unique<Watched>();
    // Must be set before the port takes the line, because set_dtr writes through the pointer
    // without checking it.
    line->seen = &dtr;
    auto port = serial_open_owned(clock, std::move(line), 1);
    serial_set_control(port.get(), MODEM_CONTROL, 3);
    EXPECT_TRUE(dtr);
    port.reset();
    EXPECT_FALSE(dtr);
  }
}

TEST(SerialClose, WaitsForQueuedOutputThenDropsDtr) {
  FakeClock clock;
  SlowLine line(clock);
  auto port = serial_open_line(clock, line, 1);
  serial_puts(port.get(), "BYE");
  uint32_t start = clock.ticks();
  EXPECT_EQ(serial_close(port), SERIAL_OK);
  EXPECT_EQ(line.output, "BYE");
  EXPECT_EQ(line.events, (std::vector<std::string>{"out:B", "out:Y", "out:E", "dtr:0"}));
  // Three bytes need three different ticks, and the first to the third span at least two. The
  // upper bound of 30 shows that the close ended when the queue emptied, well before the 150 ticks
  // or more spent on a stuck line.
  EXPECT_GE(clock.ticks() - start, 2u);
  EXPECT_LT(clock.ticks() - start, 30u);
}

TEST(SerialClose, GivesUpOnOutputThatNeverMoves) {
  FakeClock clock;
  SlowLine line(clock);
  line.stuck = true;
  auto port = serial_open_line(clock, line, 1);
  serial_puts(port.get(), "STUCK");
  uint32_t start = clock.ticks();
  serial_close(port);
  uint32_t took = clock.ticks() - start;
  // At 18.2 ticks a second this is roughly 8 to 14 seconds: a blocked line delays the hang-up but
  // cannot prevent it.
  EXPECT_GE(took, 150u);
  EXPECT_LT(took, 260u);
  EXPECT_EQ(line.events.back(), "dtr:0");
}

TEST(SerialReceive, GetcRxReadyAndHeldByte) {
  SerialRig r;
  EXPECT_EQ(serial_rx_ready(r.port.get()), 0);
  EXPECT_EQ(serial_getc(r.port.get()), -1);
  EXPECT_EQ(serial_status(r.port.get()), SERIAL_NO_CHAR);
  r.line.input = "a\xff";
  EXPECT_EQ(serial_rx_ready(r.port.get()), 1);
  EXPECT_EQ(serial_rx_ready(r.port.get()), 1);  // asking twice loses nothing
  EXPECT_EQ(serial_getc(r.port.get()), 'a');
  EXPECT_EQ(serial_status(r.port.get()), SERIAL_OK);
  // Byte 0xFF must come back as 255; read as a signed char it would become -1 and look like an
  // empty line.
  EXPECT_EQ(serial_getc(r.port.get()), 255);
  EXPECT_EQ(serial_getc(r.port.get()), -1);
}

TEST(SerialReceive, ReceiveErrorEmptiesTheBufferAndAnswersNothing) {
  FakeClock clock;
  NoisyLine line;
  auto port = serial_open_line(clock, line, 1);
  line.input = "xyz";
  line.error = true;
  EXPECT_EQ(serial_rx_ready(port.get()), 0);
  EXPECT_EQ(serial_status(port.get()), SERIAL_RECEIVE_ERROR);
  EXPECT_EQ(line.input, "");
  EXPECT_EQ(serial_getc(port.get()), -1);
  // The test does not clear line.error itself, so the good byte gets through only if the error
  // ended with the read that reported it.
  line.input = "k";
  EXPECT_EQ(serial_rx_ready(port.get()), 1);
  EXPECT_EQ(serial_getc(port.get()), 'k');
}

TEST(SerialReceive, TheWaitingReadsGiveNothingForADamagedByteAndKeepTheNextGoodOne) {
  // A byte that arrives with a receive error is not data; the error is over
  // with it, so the key typed next arrives whole.
  for (int reader = 0; reader < 3; ++reader) {
    SCOPED_TRACE(reader);
    FakeClock clock;
    NoisyLine line;
    auto port = serial_open_line(clock, line, 1);
    // Brings the three reading functions to one convention, the byte or -1, so the same checks
    // serve them all. A block read of 0 bytes counts as -1.
    auto read_one = [&]() -> int {
      if (reader == 0) return serial_getc_timed(port.get(), 5);
      if (reader == 1) return serial_getc(port.get());
      uint8_t b[4];
      int n = serial_read_block(port.get(), b, 4);
      return n > 0 ? b[0] : -1;
    };
    line.input = "\xbd";
    line.error = true;
    EXPECT_EQ(read_one(), -1);
    EXPECT_EQ(serial_status(port.get()), SERIAL_RECEIVE_ERROR);
    line.input = "k";
    // This call also moves the key into the port's one-byte hold, so the read that follows must
    // look there before asking the line.
    EXPECT_EQ(serial_rx_ready(port.get()), 1) << "the good key is kept";
    EXPECT_EQ(read_one(), 'k');
  }
}

TEST(SerialWaits, DrainOnASilentLineReturnsNAfterAboutTwoTicks) {
  SerialRig r;
  uint32_t start = r.clock.ticks();
  long waits = r.clock.waits;
  EXPECT_EQ(serial_drain(r.port.get(), 40), 40);
  EXPECT_GE(r.elapsed(start), 2u);
  EXPECT_LE(r.elapsed(start), 3u);
  EXPECT_LE(r.clock.waits - waits, 4);  // it blocked, it did not spin
}

TEST(SerialWaits, DrainCountsWhatDidNotCome) {
  SerialRig r;
  r.line.input = "AT";
  // The result is the shortfall: 5 wanted less the 2 that came gives 3. Below, the drain stops at
  // its count of 3 and leaves the carriage return unread.
  EXPECT_EQ(serial_drain(r.port.get(), 5), 3);
  r.line.input = "ATZ\r";
  EXPECT_EQ(serial_drain(r.port.get(), 3), 0);
  EXPECT_EQ(r.line.input, "\r");
  EXPECT_EQ(serial_drain(r.port.get(), 0), 0);
}

TEST(SerialWaits, AQuietDrainWaitsOnlyItsQuietTimeForTheNextCharacter) {
  SerialRig r;
  r.line.input = "AT";
  int64_t start = clock_ms(r.clock);
  EXPECT_EQ(serial_drain_quiet(r.port.get(), 5, 5), 3);
  // The quiet time is in milliseconds. The plain drain's two ticks would take about 110 ms, so a
  // bound of 10 tells the two apart.
  EXPECT_LE(clock_ms(r.clock) - start, 10);
  EXPECT_EQ(r.clock.last_wait_ms, 5);
  r.line.input = "ATZ\r";
  EXPECT_EQ(serial_drain_quiet(r.port.get(), 3, 5), 0);
  EXPECT_EQ(r.line.input, "\r");
}

TEST(SerialWaits, GetcTimedTakesALateCharacterOrTimesOut) {
  SerialRig r;
  int calls = 0;
  // The hook runs when the port waits on the clock, so the character turns up on the third wait,
  // while the read is already blocked.
  r.clock.on_wait = [&] {
    if (++calls == 3) r.line.input = "Q";
  };
  EXPECT_EQ(serial_getc_timed(r.port.get(), 10), 'Q');
  r.clock.on_wait = nullptr;
  uint32_t start = r.clock.ticks();
  EXPECT_EQ(serial_getc_timed(r.port.get(), 5), -1);
  EXPECT_GE(r.elapsed(start), 5u);
  EXPECT_LE(r.elapsed(start), 6u);
}

TEST(SerialWaits, ReadBlockReturnsWhatCameOrZeroAfter18Ticks) {
  SerialRig r;
  uint8_t buf[8];
  uint32_t start = r.clock.ticks();
  EXPECT_EQ(serial_read_block(r.port.get(), buf, 8), 0);
  EXPECT_EQ(serial_status(r.port.get()), SERIAL_NO_CHAR);
  EXPECT_GE(r.elapsed(start), 18u);
  EXPECT_LE(r.elapsed(start), 19u);

  r.line.input = "CONNECT 2400\r\n";
  start = r.clock.ticks();
  EXPECT_EQ(serial_read_block(r.port.get(), buf, 8), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "CONNECT ");
  // Input that is already there is returned at once; the wait of 18 ticks, about a second, applies
  // only when nothing has come.
  EXPECT_EQ(r.elapsed(start), 0u);
  // A byte held by serial_rx_ready comes first.
  EXPECT_EQ(serial_rx_ready(r.port.get()), 1);
  EXPECT_EQ(serial_read_block(r.port.get(), buf, 8), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "2400\r\n");
  EXPECT_EQ(serial_read_block(r.port.get(), buf, 0), 0);
}

TEST(SerialFlush, DropsHeldAndQueuedInput) {
  SerialRig r;
  r.line.input = "junk";
  // Moves the first byte into the port's hold and leaves the rest on the line, so the flush has
  // two places to empty.
  serial_rx_ready(r.port.get());
  serial_flush(r.port.get());
  EXPECT_EQ(serial_rx_ready(r.port.get()), 0);
}

// A line with a driver in front of it: a push hands the driver up to 4 KiB
// at once, as a serial driver does, and the driver sends `per_second`
// characters a second of the clock's time.
class DriverLine : public FakeLine {
 public:
  DriverLine(Clock& c, size_t per_second, size_t limit) : clock(c), rate(per_second), limit(limit) {}
  void write(const uint8_t* buf, size_t n) override {
    queue.append(reinterpret_cast<const char*>(buf), n);
    // The peak is taken here alone, since only a write raises the total: pump just moves bytes
    // from queue to driver, and send removes them.
    note();
  }
  void pump() override {
    send();
    // Takes only what fits: with 4000 bytes in the driver, at most 96 more. The inner min keeps
    // the unsigned subtraction from wrapping.
    size_t take = std::min(queue.size(), 4096 - std::min<size_t>(driver.size(), 4096));
    driver += queue.substr(0, take);
    queue.erase(0, take);
  }
  size_t output_pending() override { return queue.size(); }
  size_t output_in_transit() override {
    send();
    return driver.size();
  }
  size_t output_limit() override { return limit; }
  void send() {
    uint64_t now = clock.ticks();
    // Characters due since the last send, rounded down: at 240 a second one tick gives 13. When
    // none is due, since stays put, so slow rates add up over several ticks instead of losing
    // their fractions for good.
    size_t n = static_cast<size_t>((now - since) * rate / 18.2);
    if (n == 0) return;
    since = now;
    n = std::min(n, driver.size());
    output += driver.substr(0, n);
    driver.erase(0, n);
  }
  void note() { most_under_way = std::max(most_under_way, queue.size() + driver.size()); }
  Clock& clock;
  size_t rate, limit;
  std::string queue, driver;
  uint64_t since = 0;
  size_t most_under_way = 0;
};

TEST(SerialOutput, APacedLineHasAboutASecondUnderWayASocketLargeBatches) {
  struct Case {
    size_t limit;  // what the line asks for (0: none, a socket)
    size_t most;   // the most that may be under way at any time
    bool waits;    // whether the sender was held back
  } cases[] = {
      {240, 240 + 64, true},      // 2400 bps: a second and one look's worth
      {30, 30 + 16, true},        // 300 bps: looked at more often
      {0, 16384 + 64, false},     // a socket: large batches, no hold-back for 6,000
  };
  // One character at a time, and in runs of text longer than a look's worth.
  for (size_t run : {1, 50}) {
    for (const Case& c : cases) {
      FakeClock clock;
      DriverLine line(clock, c.limit ? c.limit : 1'000'000, c.limit);
      // Starts the sending time now; otherwise ticks from before the test would count as time in
      // which characters could have left.
      line.since = clock.ticks();
      auto port = serial_open_line(clock, line, 1);
      long waits = clock.waits;
      const std::string text(run, 'x');
      for (int i = 0; i < 6000; i += static_cast<int>(run)) {
        if (run == 1) serial_putc(port.get(), 'x');
        else serial_write(port.get(), reinterpret_cast<const uint8_t*>(text.data()), run);
      }
      // At 300 bps the bound is 46, less than the run of 50, so serial_write has to split the run
      // rather than hand it to the line whole.
      EXPECT_LE(line.most_under_way, c.most) << c.limit << " " << run;
      // At 240 characters a second, 6000 take about 25 seconds, so the sender has to wait. With no
      // limit, 6000 stays below the 16384 batch and no wait is expected.
      EXPECT_EQ(clock.waits > waits, c.waits) << c.limit << " " << run;
      serial_close(port);
      // Bytes may still sit in the driver after the close, so the three places are added up to
      // show that nothing was lost or sent twice.
      EXPECT_EQ(line.output.size() + line.driver.size() + line.queue.size(), 6000u);
    }
  }
}

TEST(SerialOutput, NullPortsAndTextAreHarmless) {
  serial_putc(nullptr, 'x');
  serial_puts(nullptr, "x");
  serial_flush(nullptr);
  serial_send_break(nullptr);
  EXPECT_EQ(serial_carrier(nullptr), 0);
  EXPECT_EQ(serial_rx_ready(nullptr), 0);
  EXPECT_EQ(serial_getc_timed(nullptr, 5), -1);
  SerialRig r;
  serial_puts(r.port.get(), nullptr);
  serial_puts(r.port.get(), "hi");
  serial_send_break(r.port.get());
  EXPECT_EQ(r.line.output, "hi");
  EXPECT_EQ(r.line.breaks, 1);
  // Carrier present is reported as -1 and absent as 0, so callers should test for nonzero, not for
  // 1.
  EXPECT_EQ(serial_carrier(r.port.get()), -1);
  r.line.carrier_on = false;
  EXPECT_EQ(serial_carrier(r.port.get()), 0);
}

}  // namespace
}  // namespace marlin
