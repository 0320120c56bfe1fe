// A line of a modem reached over a stream socket: the virtual modem's Unix
// socket (`modem:PATH`) or a modem emulator over TCP (`ip232:HOST:PORT`).
// The bytes on the socket follow the ip232 framing (platform/ip232.h): data
// with 255 doubled, status reports from the modem (carrier, ring), DTR from
// the host. The modem has no RTS and no break on this framing; those are
// accepted and do nothing.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/ip232.h"
#include "platform/line_fd.h"

namespace marlin {

class Ip232Line : public FdLine {
 public:
  // Takes a connected stream socket.
  explicit Ip232Line(int fd);

  bool carrier() override;
  bool ring() override;
  bool lost() override {
    look();  // the end of the connection may be waiting to be read
    return ended();
  }
  void set_dtr(bool on) override;
  void keep_call_at_close() override;
  void set_rts(bool) override {}
  bool set_speed(long) override { return true; }  // the modem keeps its own speed
  void send_break(int) override {}
  void discard_output() override;

  // The modem's last status report (carrier and ring bits).
  uint8_t modem_status() const { return status_; }

 protected:
  void take_in(const uint8_t* raw, size_t n) override;
  void encode_out(const uint8_t* data, size_t n, std::string& queue) override;
  void on_sent(const uint8_t* p, size_t n) override;

 private:
  Ip232Decoder decoder_;
  std::string decoded_;
  uint8_t status_ = 0;
  bool dtr_ = false;
  uint64_t queued_ = 0;        // bytes ever queued
  uint64_t sent_ = 0;          // bytes ever sent
  uint64_t control_end_ = 0;   // queued_ just after the latest control message
  bool sent_mid_escape_ = false;  // the bytes sent end inside a 255 pair
};

// The line of a modem that could not be reached: no carrier, nothing in or
// out, and lost(), so that the waiting loop tries again.
class UnreachableLine : public Line {
 public:
  explicit UnreachableLine(std::string why) : why_(std::move(why)) {}
  size_t read(uint8_t*, size_t) override { return 0; }
  void write(const uint8_t*, size_t) override {}
  void pump() override {}
  size_t output_pending() override { return 0; }
  void discard_input() override {}
  void discard_output() override {}
  bool carrier() override { return false; }
  bool lost() override { return true; }
  void set_dtr(bool) override {}
  void set_rts(bool) override {}
  bool set_speed(long) override { return true; }
  void send_break(int) override {}
  int input_fd() override { return -1; }
  const std::string& why() const { return why_; }

 private:
  std::string why_;
};

// Connects to the modem's Unix socket; `path` relative to `base_dir` unless
// absolute. Null on failure, with the reason in `error` when given.
std::unique_ptr<Line> open_modem_line(const std::string& path, const std::string& base_dir,
                                      std::string* error = nullptr);
// Connects over TCP to HOST:PORT (an IPv6 address in brackets). Null on
// failure, with the reason in `error` when given.
std::unique_ptr<Line> open_ip232_line(const std::string& host_port, std::string* error = nullptr);

}  // namespace marlin
