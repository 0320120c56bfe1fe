// A real serial device through termios (`tty:DEVICE[,nocarrier|local]`): raw
// 8N1, the speed of the port, DTR and RTS and carrier through the
// modem-control lines, break. With `nocarrier` (a cable without carrier
// detect) carrier follows the modem's messages instead: up at a CONNECT, down
// at NO CARRIER. With `local` (a terminal on a direct cable, no modem), and
// on a device without modem-control lines (a pty, some USB adapters), carrier
// counts as always present.
// Receive errors are marked in the input by the driver (PARMRK) and taken
// out here.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "platform/line_fd.h"

namespace marlin {

// Takes the driver's marks out of the input: 255 255 is a data byte 255,
// 255 0 c a byte received with a framing or parity error (c = 0: a break),
// which is dropped and reported. State is kept across calls.
class ParmrkDecoder {
 public:
  // Appends data to `out`; returns true when an error mark was seen.
  bool feed(const uint8_t* in, size_t n, std::string& out);

 private:
  int state_ = 0;  // 0 plain, 1 after 255, 2 after 255 0
};

// Carrier as a modem's messages tell it: a line "CONNECT ..." raises it, a
// line "NO CARRIER" drops it. Lines end at CR or LF; input may be split
// anywhere.
class ResultCarrier {
 public:
  void feed(const char* data, size_t n);
  bool up() const { return up_; }
  void drop() { up_ = false; }

 private:
  std::string line_;
  bool overlong_ = false;
  bool up_ = false;
};

class TtyLine : public FdLine {
 public:
  enum class CarrierFrom { lines, results, always };
  // Takes an open descriptor of a terminal device, already set raw.
  TtyLine(int fd, CarrierFrom carrier_from);
  ~TtyLine() override;

  bool carrier() override;
  bool ring() override;
  void pump() override;
  void refresh() override;
  // Carrier comes from a modem-control line, which the descriptor does not
  // signal: a waiter comes back once a tick to look.
  int status_poll_ms() override;
  void set_dtr(bool on) override;
  void set_rts(bool on) override;
  bool set_speed(long baud) override;
  void send_break(int ms) override;
  void discard_input() override;
  void discard_output() override;
  void call_ended() override {
    results_.drop();
    status_may_change();
  }
  // What the driver holds still to send; a second of characters at the
  // line's speed is all that is let under way at once.
  size_t output_in_transit() override;
  size_t output_limit() override;
  // Whether output leaves at the line's speed: a serial device does, a
  // pseudo-terminal (no speed of its own) takes it as fast as it is read.
  bool paced() const { return paced_; }
  void set_paced(bool on) { paced_ = on; }

  // Whether the device answered the modem-control requests.
  bool has_modem_lines() const { return modem_lines_; }

 protected:
  void take_in(const uint8_t* raw, size_t n) override;

 private:
  bool modem_lines(int* bits);
  // The modem-control lines as of the last look (sampled again after a
  // push or a refresh, not at every question).
  int sampled_lines();

  CarrierFrom from_;
  ResultCarrier results_;
  bool modem_lines_ = true;
  bool dtr_kept_ = false;  // DTR last asked for up: it stays up after close
  bool sample_ = true;     // the modem-control lines are to be read again
  int lines_ = 0;          // TIOCM_* bits as last read
  bool paced_ = true;
  long baud_ = 9600;       // the line's speed in bits per second
  ParmrkDecoder marks_;
  std::string decoded_;
};

// The speed constant of termios for a speed in bits per second; false for
// a speed it has none for.
bool tty_speed_constant(long baud, speed_t* out);

// Opens `device` (no controlling terminal, non-blocking), raw 8N1. `options`
// is what followed the device name ("nocarrier", "local" or empty). Null on failure,
// with the reason in `error` when given.
std::unique_ptr<Line> open_tty_line(const std::string& device, const std::string& options,
                                    std::string* error = nullptr);

}  // namespace marlin
