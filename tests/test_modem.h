// The test modem: marlin-modem's own call state machine (tools/marlin-modem/
// modem.h) run inside the test, with the host on the production `modem:`
// line (Ip232Line) over one end of a socket pair. The test pumps it from the
// host's waits (the fake clock's on_wait): what the host sent goes into the
// modem, the modem's timers run on the fake clock, and what the modem sends
// goes back. A caller rings with call(), types with type(), and hangs up
// with hang_up(); what the host sent the caller collects in caller_saw.
#pragma once

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "modem.h"
#include "platform/clock.h"
#include "platform/ip232.h"
#include "platform/line_ip232.h"
#include "platform/unique_fd.h"

namespace marlin {

class TestModem {
 public:
  explicit TestModem(Clock& clock, const ModemConfig& config = {}) : modem(config), clock_(clock) {}
  TestModem(const TestModem&) = delete;
  TestModem& operator=(const TestModem&) = delete;

  // The host's line, as the host's line opener returns it; null when no
  // socket pair can be made. Opening again replaces the earlier connection.
  std::unique_ptr<Line> open_line() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
    if (host_end_.get() >= 0) detach();
    host_end_ = UniqueFd(fds[1]);
    decoder_ = Ip232Decoder{};
    wire_.clear();
    modem.host_attached(now());
    return std::make_unique<Ip232Line>(fds[0]);
  }

  // One step: the host's bytes and DTR into the modem, its timers, its
  // bytes back to the host and to the caller.
  void pump() {
    const int64_t t = now();
    if (host_end_.get() >= 0) {
      char buf[4096];
      for (;;) {
        ssize_t n = ::read(host_end_.get(), buf, sizeof buf);
        if (n > 0) {
          std::string data;
          decoder_.feed(reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n), data, [&](uint8_t c) {
            if (!data.empty()) host_sent(data, t);
            data.clear();
            if (c == IP232_KEEP_CALL) modem.host_keeps_call();
            if (c == IP232_DTR_UP || c == IP232_DTR_DOWN) {
              dtr = c == IP232_DTR_UP;
              modem.host_dtr(dtr, t);
            }
          });
          if (!data.empty()) host_sent(data, t);
          continue;
        }
        if (n == 0) detach();  // the host closed its line
        else if (errno == EINTR) continue;
        break;
      }
    }
    modem.tick(t);
    if (host_end_.get() >= 0) {
      wire_ += modem.host_out;
      while (!wire_.empty()) {
        ssize_t n = ::write(host_end_.get(), wire_.data(), wire_.size());
        if (n > 0) {
          wire_.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          break;
        }
      }
    }
    modem.host_out.clear();
    caller_saw += modem.caller_out;
    modem.caller_out.clear();
  }

  // The caller's side.
  bool call() { return modem.caller_arrived(now()); }
  void type(std::string_view keys) { modem.caller_data(keys, now()); }
  void hang_up() { modem.caller_gone(now()); }

  // Bytes on their way to the host that it has not read yet.
  size_t host_backlog() const {
    int queued = 0;
    if (host_end_.get() >= 0 && ::ioctl(host_end_.get(), TIOCOUTQ, &queued) != 0) queued = 0;
    return wire_.size() + static_cast<size_t>(queued > 0 ? queued : 0) + modem.caller_backlog();
  }
  bool host_attached() const { return host_end_.get() >= 0; }

  Modem modem;
  std::string from_host;    // everything the host sent: commands, and data for the caller
  std::string caller_saw;   // what reached the caller
  int commands = 0;         // command lines the host sent in command mode
  bool dtr = false;

 private:
  // Milliseconds on the test's clock (its ticks, 18.2 a second).
  int64_t now() const { return static_cast<int64_t>(clock_.ticks()) * 10000 / 182; }

  void host_sent(const std::string& data, int64_t t) {
    from_host += data;
    if (!modem.online())
      for (char c : data) commands += c == '\r';
    modem.host_data(data, t);
  }
  void detach() {
    host_end_ = UniqueFd();
    modem.host_detached(now());
  }

  Clock& clock_;
  UniqueFd host_end_;
  Ip232Decoder decoder_;
  std::string wire_;  // framed bytes for the host not yet written
};

}  // namespace marlin
