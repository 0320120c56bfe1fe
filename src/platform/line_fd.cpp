#include "platform/line_fd.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace marlin {

namespace {
constexpr size_t CHUNK = 4096;
// Reads per fill: enough to empty any ordinary burst, bounded so that a
// line that never stops sending cannot hold the caller here.
constexpr int READS_PER_FILL = 16;
}  // namespace

FdLine::FdLine(int in_fd, int out_fd, bool owns) : in_fd_(in_fd), out_fd_(out_fd), owns_(owns) {
  status_generation_ = 1;
}

FdLine::~FdLine() {
  // A last push of what is queued (a control message above all), without
  // waiting for it.
  if (!ended_) pump();
  close_fds();
}

void FdLine::close_fds() {
  if (owns_) {
    if (in_fd_ >= 0) ::close(in_fd_);
    if (out_fd_ >= 0 && out_fd_ != in_fd_) ::close(out_fd_);
  }
  in_fd_ = -1;
  out_fd_ = -1;
}

void FdLine::end_line() {
  if (ended_) return;
  ended_ = true;
  in_.clear();
  in_off_ = 0;
  out_.clear();
  out_off_ = 0;
  close_fds();
  on_end();
  note_input();
  status_may_change();
}

void FdLine::append_input(const uint8_t* data, size_t n) {
  size_t have = input_held();
  if (have + n > INPUT_LIMIT) {
    receive_error_ = true;  // more than was read for: an overrun
    n = have < INPUT_LIMIT ? INPUT_LIMIT - have : 0;
  }
  if (in_off_ > CHUNK * 16) {
    in_.erase(0, in_off_);
    in_off_ = 0;
  }
  in_.append(reinterpret_cast<const char*>(data), n);
  note_input();
}

void FdLine::fill() {
  read_descriptor();
  note_input();
  status_may_change();
}

void FdLine::read_descriptor() {
  if (ended_ || in_fd_ < 0) return;
  uint8_t raw[CHUNK];
  for (int i = 0; i < READS_PER_FILL; ++i) {
    // No more is read than the buffer can keep (data is never longer than
    // the raw bytes it came in): the rest waits in the descriptor, where the
    // socket or the port's flow control holds the sender back, instead of
    // being read and lost while the reader is behind (a program slow to
    // take an upload, with the carrier asked meanwhile).
    size_t room = INPUT_LIMIT - input_held();
    if (room == 0) return;
    size_t want = room < sizeof raw ? room : sizeof raw;
    ssize_t r = ::read(in_fd_, raw, want);
    if (r > 0) {
      // Drop what has been read out of the buffer before adding to it.
      if (in_off_ > 0 && in_off_ == in_.size()) {
        in_.clear();
        in_off_ = 0;
      }
      take_in(raw, static_cast<size_t>(r));
      if (ended_) return;
      if (static_cast<size_t>(r) < want) {
        look_ = false;  // a short read took all there was
        return;
      }
      continue;
    }
    if (r == 0) {
      end_line();
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      look_ = false;
      return;
    }
    end_line();  // ECONNRESET, EIO and the like: the far end is gone
    return;
  }
}

size_t FdLine::read(uint8_t* buf, size_t n) {
  if (n == 0) return 0;
  if (in_off_ == in_.size()) {
    in_.clear();
    in_off_ = 0;
    look();
  }
  size_t have = in_.size() - in_off_;
  size_t k = have < n ? have : n;
  if (k > 0) std::memcpy(buf, in_.data() + in_off_, k);
  in_off_ += k;
  if (in_off_ == in_.size()) {
    in_.clear();
    in_off_ = 0;
  }
  note_input();
  return k;
}

void FdLine::write(const uint8_t* buf, size_t n) {
  if (ended_ || n == 0) return;
  if (out_off_ > 0 && out_off_ == out_.size()) {
    out_.clear();
    out_off_ = 0;
  }
  encode_out(buf, n, out_);
}

void FdLine::pump() {
  while (!ended_ && out_fd_ >= 0 && out_off_ < out_.size()) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(out_.data()) + out_off_;
    size_t n = out_.size() - out_off_;
    ssize_t w;
    if (is_socket_) {
      w = ::send(out_fd_, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w < 0 && errno == ENOTSOCK) {
        is_socket_ = false;
        continue;
      }
    } else {
      w = ::write(out_fd_, p, n);
    }
    if (w > 0) {
      on_sent(p, static_cast<size_t>(w));
      out_off_ += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    end_line();  // EPIPE, ECONNRESET, EIO: the far end is gone
    return;
  }
  if (out_off_ == out_.size()) {
    out_.clear();
    out_off_ = 0;
  } else if (out_off_ > CHUNK * 16) {
    out_.erase(0, out_off_);
    out_off_ = 0;
  }
  // Pushes come at least once a tick while output streams and before every
  // wait: input is looked for at each, not at every character.
  look_ = true;
  input_possible_ = true;
  status_may_change();
}

void FdLine::discard_input() {
  in_.clear();
  in_off_ = 0;
  // What has already arrived at the descriptor is received input too; it is
  // read (so that status reports in it still count) and dropped.
  fill();
  in_.clear();
  in_off_ = 0;
  note_input();
}

void FdLine::discard_output() {
  out_.clear();
  out_off_ = 0;
}

bool FdLine::carrier() {
  look();
  return !ended_;
}

bool FdLine::take_receive_error() {
  bool e = receive_error_;
  receive_error_ = false;
  note_input();
  return e;
}

}  // namespace marlin
