// A benchmark caller's side of a byte stream: reads big chunks, keeps only
// what the expectations need, and notes when the host's first byte came and
// how many bytes it sent. The plain stream takes the bytes as they come (a
// pty); `TelnetStream` takes the modem's telnet out of them; a subclass may
// wrap and unwrap other framings (a WebSocket).
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "../tests/e2e_support.h"

namespace marlin::e2e {

class Stream {
 public:
  explicit Stream(int fd = -1) : fd_(fd) {}
  virtual ~Stream() {
    if (fd_ >= 0) ::close(fd_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  int fd() const { return fd_; }
  bool connected() const { return fd_ >= 0; }
  void hang_up() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void send(const std::string& keys) { write_all(wrap(keys)); }

  // Reads until `text` has arrived; `on_chunk` sees every chunk of the
  // host's bytes. False on time-out or end of stream.
  bool expect(const std::string& text, int ms = DEADLINE_MS,
              const std::function<void(const std::string&)>& on_chunk = nullptr) {
    auto end = Steady::now() + std::chrono::milliseconds(ms);
    // What arrived with the last expectation's text counts too.
    if (on_chunk && !window_.empty()) on_chunk(window_);
    for (;;) {
      size_t at = window_.find(text);
      if (at != std::string::npos) {
        window_.erase(0, at + text.size());
        return true;
      }
      // Keep a tail long enough for a text split across reads.
      if (window_.size() > 4096) window_.erase(0, window_.size() - 256);
      if (ms_left(end) == 0 || fd_ < 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, ms_left(end)) <= 0) continue;
      ssize_t n = ::read(fd_, buf_, sizeof buf_);
      if (n <= 0) return false;
      std::string chunk;
      if (!unwrap(buf_, static_cast<size_t>(n), chunk)) return false;
      // Negotiation and framing are not the host's; its first byte is.
      if (!chunk.empty() && first_byte_at_ == Steady::time_point{}) first_byte_at_ = Steady::now();
      bytes_ += chunk.size();
      if (on_chunk) on_chunk(chunk);
      window_ += chunk;
    }
  }

  size_t bytes() const { return bytes_; }
  Steady::time_point first_byte_at() const { return first_byte_at_; }
  // The last of what arrived, for reports of what went wrong.
  std::string tail() const { return window_.substr(window_.size() > 200 ? window_.size() - 200 : 0); }

 protected:
  // The caller's keys as they go on the wire.
  virtual std::string wrap(const std::string& keys) { return keys; }
  // The host's bytes in what came off the wire; false once the other side
  // has closed.
  virtual bool unwrap(const char* data, size_t n, std::string& out) {
    out.assign(data, n);
    return true;
  }

  void write_all(const std::string& bytes) {
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  int fd_ = -1;

 private:
  std::string window_;
  size_t bytes_ = 0;
  Steady::time_point first_byte_at_{};
  char buf_[1 << 16];
};

// A telnet caller through marlin-modem: the negotiation is the modem's.
class TelnetStream : public Stream {
 public:
  explicit TelnetStream(int fd) : Stream(fd) {}

 private:
  bool unwrap(const char* data, size_t n, std::string& out) override {
    screen_.feed(data, n, out);
    return true;
  }
  TelnetScreen screen_;
};

// The first "SYSTEM READY" at or after `from` in the system log, looked for
// every half millisecond (hang-up to ready is measured with it).
inline bool ready_after(const System& system, size_t from, int ms) {
  auto end = Steady::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (system.syslog().find("SYSTEM READY FOR ACCESS ON", from) != std::string::npos) return true;
    if (ms_left(end) == 0) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

}  // namespace marlin::e2e
