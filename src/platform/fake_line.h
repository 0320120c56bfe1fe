// A line for tests: the test puts in what the caller types, reads what the
// system sent, and sets carrier.
#pragma once

#include <string>

#include "platform/line.h"
#include "platform/line_errors.h"

namespace marlin {

class FakeLine : public Line {
 public:
  size_t read(uint8_t* buf, size_t n) override;
  void write(const uint8_t* buf, size_t n) override;
  void pump() override {}
  size_t output_pending() override { return 0; }
  void discard_input() override { input.clear(); }
  void discard_output() override {}
  bool carrier() override { return carrier_on; }
  bool ring() override { return ring_on; }
  void set_dtr(bool on) override { dtr = on; if (!on && hangup_on_dtr_drop) carrier_on = false; }
  void set_rts(bool on) override { rts = on; }
  bool set_speed(long baud) override { speed = baud; return true; }
  void send_break(int) override { ++breaks; }
  int input_fd() override { return -1; }

  // What the caller types, not yet read by the system.
  std::string input;
  // Everything the system sent.
  std::string output;
  bool carrier_on = true;
  bool ring_on = false;
  bool dtr = true;
  bool rts = true;
  bool hangup_on_dtr_drop = false;
  long speed = 0;
  int breaks = 0;
};

// A fake line that can report a receive error (a parity or framing mark),
// once each time `error` is set.
class NoisyLine : public FakeLine, public LineErrorReport {
 public:
  bool take_receive_error() override {
    bool e = error;
    error = false;
    return e;
  }
  bool error = false;
};

}  // namespace marlin
