// The common body of the real line backends: a line over file descriptors,
// read and written without blocking, with an input buffer and an output
// queue. Whatever way the far end goes away (end of file, reset, EIO) the
// line ends: it reports no carrier from then on, drops its buffers and stops
// offering a descriptor to wait on, so that no wait spins on a dead line.
// The descriptor is read only when something may have come since it was
// last found empty (after a push of output or a refresh), never once per
// question.
#pragma once

#include <cstdint>
#include <string>

#include "platform/line.h"
#include "platform/line_errors.h"

namespace marlin {

class FdLine : public Line, public LineErrorReport {
 public:
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  size_t read(uint8_t* buf, size_t n) override;
  void write(const uint8_t* buf, size_t n) override;
  void pump() override;
  void refresh() override {
    look_ = true;
    input_possible_ = true;
    status_may_change();
  }
  size_t output_pending() override { return out_.size() - out_off_; }
  void discard_input() override;
  void discard_output() override;
  bool carrier() override;
  // None while the buffer is full: what waits there is not read until the
  // reader has made room, so a wait is not woken by it.
  int input_fd() override { return ended_ || input_held() >= INPUT_LIMIT ? -1 : in_fd_; }
  int output_fd() override { return ended_ ? -1 : out_fd_; }
  bool take_receive_error() override;

  bool ended() const { return ended_; }

  // The most input taken in and not yet read; the descriptor is not read
  // while this much is held.
  static constexpr size_t INPUT_LIMIT = 65536;

 protected:
  // `owns` closes the descriptors with the line.
  FdLine(int in_fd, int out_fd, bool owns);

  // Turns raw bytes from the descriptor into data (append_input) and status.
  virtual void take_in(const uint8_t* raw, size_t n) { append_input(raw, n); }
  // Turns data into the bytes that go on the descriptor.
  virtual void encode_out(const uint8_t* data, size_t n, std::string& queue) {
    queue.append(reinterpret_cast<const char*>(data), n);
  }
  // Told of every stretch of bytes that left.
  virtual void on_sent(const uint8_t*, size_t) {}
  // The far end went away.
  virtual void on_end() {}

  // Takes in what the descriptor has now (bounded); status arrives with it.
  void fill();
  // fill(), when something may have come since the descriptor was last
  // found empty.
  void look() {
    if (look_) fill();
  }
  void append_input(const uint8_t* data, size_t n);
  // Queues bytes as they are (control messages of the backend).
  void queue_raw(const std::string& bytes) {
    if (!ended_) out_.append(bytes);
  }
  void flag_receive_error() {
    receive_error_ = true;
    input_possible_ = true;
  }
  // Ends the line now.
  void end_line();

  int in_fd_;
  int out_fd_;
  std::string out_;
  size_t out_off_ = 0;

 private:
  void close_fds();
  void read_descriptor();
  // input_possible() from what is known now.
  void note_input() { input_possible_ = look_ || in_off_ < in_.size() || receive_error_; }
  size_t input_held() const { return in_.size() - in_off_; }

  bool owns_;
  bool is_socket_ = true;  // until a send says otherwise
  bool ended_ = false;
  bool look_ = true;  // the descriptor may hold what has not been taken in
  bool receive_error_ = false;
  std::string in_;
  size_t in_off_ = 0;
};

}  // namespace marlin
