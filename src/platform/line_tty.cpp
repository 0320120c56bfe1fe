/*
 * Runs a line over a terminal device. Raw input goes through take_in, which strips the driver's
 * error marks, scans the result for modem messages when carrier is taken from them, and then
 * buffers it. Modem-control lines are sampled at most once between one pump or refresh and the
 * next, and carrier and ring share that sample. open_tty_line must set the device raw with PARMRK
 * before the line is built, because the decoder relies on that encoding.
 */
#include "platform/line_tty.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

namespace marlin {

// Appends to `out` without clearing it. For example 41 FF FF FF 00 07 42 (hex) yields 41 FF 42 and
// returns true: the first pair is a data byte, and the mark takes the 07 with it. A mark cut off
// by the end of a chunk is finished by the next call.
bool ParmrkDecoder::feed(const uint8_t* in, size_t n, std::string& out) {
  bool error = false;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    switch (state_) {
      case 0:
        if (b == 0xFF) {
          state_ = 1;
        } else {
          out.push_back(static_cast<char>(b));
        }
        break;
      case 1:
        if (b == 0xFF) {
          out.push_back(static_cast<char>(0xFF));
          state_ = 0;
        } else if (b == 0) {
          state_ = 2;
        } else {
          // Not a mark the driver makes: keep both bytes as data.
          out.push_back(static_cast<char>(0xFF));
          out.push_back(static_cast<char>(b));
          state_ = 0;
        }
        break;
      // State 2: the byte is dropped whatever its value, so even a 255 here does not begin a new
      // mark.
      default:
        error = true;  // the byte itself arrived damaged (or a break)
        state_ = 0;
        break;
    }
  }
  return error;
}

// Leaves `*out` untouched when the speed is not in the table.
bool tty_speed_constant(long baud, speed_t* out) {
  static const struct {
    long baud;
    speed_t constant;
  } table[] = {{110, B110},     {150, B150},     {300, B300},       {600, B600},
               {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
               {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200}};
  for (const auto& e : table) {
    if (e.baud == baud) {
      *out = e.constant;
      return true;
    }
  }
  return false;
}

// A message counts only once its CR or LF has come. The LF of a CR LF pair ends an empty line,
// which matches nothing and leaves the state alone.
void ResultCarrier::feed(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = data[i];
    if (c != '\r' && c != '\n') {
      // Bounds the memory a stream without line ends can take. A 41st character makes the whole
      // line ignored, even if it began with CONNECT.
      if (line_.size() < 40) {
        line_.push_back(c);
      } else {
        overlong_ = true;
      }
      continue;
    }
    if (!overlong_) {
      if (line_ == "NO CARRIER") {
        // NO CARRIER must be the entire line, whereas CONNECT may be followed by a space or slash
        // and more text: "CONNECT 2400" raises carrier, "CONNECTED" does not.
        up_ = false;
      } else if (line_.rfind("CONNECT", 0) == 0 &&
                 (line_.size() == 7 || line_[7] == ' ' || line_[7] == '/')) {
        up_ = true;
      }
    }
    line_.clear();
    overlong_ = false;
  }
}

namespace {

// The speed of a termios speed constant; 0 for one not in the table.
long speed_of_constant(speed_t constant) {
  // Keep in step with the table in tty_speed_constant: a speed missing here is reported as 0 even
  // if it can be set.
  static const long speeds[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  for (long baud : speeds) {
    speed_t c;
    if (tty_speed_constant(baud, &c) && c == constant) return baud;
  }
  return 0;
}

// A pseudo-terminal's slave side (Unix 98 or the older BSD kind).
bool is_pseudo_terminal(int fd) {
  struct stat st;
  // A descriptor that cannot be examined counts as a real device, so its output is paced.
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  unsigned m = major(st.st_rdev);
  return (m >= 136 && m <= 143) || m == 3;
}

}  // namespace

TtyLine::TtyLine(int fd, CarrierFrom carrier_from) : FdLine(fd, fd, true), from_(carrier_from) {
  int bits;
  // Probes the device once; if the request fails, carrier() treats carrier as present unless it
  // comes from modem messages.
  modem_lines_ = modem_lines(&bits);
  paced_ = !is_pseudo_terminal(fd);
  termios t;
  if (::tcgetattr(fd, &t) == 0) {
    // An unlisted speed keeps the default of 9600, so output_limit() still has a figure to work
    // with.
    if (long baud = speed_of_constant(::cfgetospeed(&t))) baud_ = baud;
  }
}

size_t TtyLine::output_in_transit() {
  if (ended()) return 0;
  int n = 0;
  if (::ioctl(in_fd_, TIOCOUTQ, &n) != 0 || n < 0) return 0;
  return static_cast<size_t>(n);
}

size_t TtyLine::output_limit() {
  if (!paced_) return 0;
  // Ten bits a character (start, eight data, stop).
  size_t per_second = static_cast<size_t>(baud_ / 10);
  // The floor of 1 keeps a paced line distinct from the 0 of an unpaced one. At 2400 bits per
  // second the result is 240.
  return per_second > 0 ? per_second : 1;
}

// Runs before the base destructor closes the descriptor, so HUPCL is settled in time for that
// close to act on it.
TtyLine::~TtyLine() {
  if (in_fd_ < 0) return;
  // Closing drops DTR (and so hangs up) unless it was last asked to stay up.
  termios t;
  if (::tcgetattr(in_fd_, &t) == 0) {
    if (dtr_kept_) {
      t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    } else {
      t.c_cflag |= HUPCL;
    }
    ::tcsetattr(in_fd_, TCSANOW, &t);
  }
}

bool TtyLine::modem_lines(int* bits) {
  if (in_fd_ < 0) return false;
  return ::ioctl(in_fd_, TIOCMGET, bits) == 0;
}

// The message scanner gets decoded bytes, so marks and damaged bytes never reach it. Messages it
// recognises still go to the reader as input.
void TtyLine::take_in(const uint8_t* raw, size_t n) {
  decoded_.clear();
  if (marks_.feed(raw, n, decoded_)) flag_receive_error();
  if (from_ == CarrierFrom::results) results_.feed(decoded_.data(), decoded_.size());
  append_input(reinterpret_cast<const uint8_t*>(decoded_.data()), decoded_.size());
}

// A failed request turns modem_lines_ off for good, so callers must test that flag again after
// this returns.
int TtyLine::sampled_lines() {
  if (sample_ && modem_lines_) {
    sample_ = false;
    int bits = 0;
    if (modem_lines(&bits)) {
      lines_ = bits;
    } else {
      modem_lines_ = false;  // a device without modem-control lines
    }
  }
  return lines_;
}

bool TtyLine::carrier() {
  // Comes first because reading may discover that the line has ended or bring in the message that
  // changes carrier.
  look();
  if (ended()) return false;
  if (from_ == CarrierFrom::results) return results_.up();
  if (from_ == CarrierFrom::always || !modem_lines_) return true;
  int bits = sampled_lines();
  if (!modem_lines_) return true;
  return (bits & TIOCM_CD) != 0;
}

bool TtyLine::ring() {
  if (ended() || !modem_lines_) return false;
  int bits = sampled_lines();
  return modem_lines_ && (bits & TIOCM_RI) != 0;
}

void TtyLine::pump() {
  FdLine::pump();
  sample_ = true;
}

void TtyLine::refresh() {
  FdLine::refresh();
  sample_ = true;
}

int TtyLine::status_poll_ms() {
  // Only carrier from the modem-control lines needs a timed look; message carrier arrives as input
  // on the descriptor.
  if (ended() || from_ != CarrierFrom::lines || !modem_lines_) return -1;
  return 55;  // one tick
}

void TtyLine::set_dtr(bool on) {
  if (ended()) return;
  // Remembered for the destructor, which decides by it whether closing hangs up.
  dtr_kept_ = on;
  int bit = TIOCM_DTR;
  ::ioctl(in_fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void TtyLine::set_rts(bool on) {
  if (ended()) return;
  int bit = TIOCM_RTS;
  ::ioctl(in_fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

bool TtyLine::set_speed(long baud) {
  if (ended()) return false;
  speed_t s;
  if (!tty_speed_constant(baud, &s)) return false;
  termios t;
  if (::tcgetattr(in_fd_, &t) != 0) return false;
  if (::cfsetispeed(&t, s) != 0 || ::cfsetospeed(&t, s) != 0) return false;
  if (::tcsetattr(in_fd_, TCSANOW, &t) != 0) return false;
  // Updated only after the device took the speed, so a refused change leaves output_limit() as it
  // was.
  baud_ = baud;
  return true;
}

void TtyLine::send_break(int ms) {
  if (ended()) return;
  // The driver counts a break in tenths of a second (0 = its own length).
  ::tcsendbreak(in_fd_, ms > 0 ? ms : 0);
}

void TtyLine::discard_input() {
  if (!ended()) ::tcflush(in_fd_, TCIFLUSH);
  FdLine::discard_input();
  // The flush may have thrown away the rest of a mark. A decoder left in state 2 would drop the
  // next good byte as damaged.
  marks_ = ParmrkDecoder();
}

void TtyLine::discard_output() {
  // Clears what the driver holds as well as the line's own queue; either alone would let old
  // output still go out.
  if (!ended()) ::tcflush(in_fd_, TCOFLUSH);
  FdLine::discard_output();
}

std::unique_ptr<Line> open_tty_line(const std::string& device, const std::string& options,
                                    std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Line> {
    if (error) *error = why;
    return nullptr;
  };
  TtyLine::CarrierFrom from = TtyLine::CarrierFrom::lines;
  if (options == "nocarrier") {
    from = TtyLine::CarrierFrom::results;
  } else if (options == "local") {
    from = TtyLine::CarrierFrom::always;
  } else if (!options.empty()) {
    return fail("unknown tty option: " + options);
  }
  if (device.empty()) return fail("tty needs a device");
  // O_NONBLOCK also keeps the open itself from waiting for carrier on a modem port.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(device + ": " + std::strerror(errno));
  termios t;
  if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
    ::close(fd);
    return fail(device + ": not a terminal device");
  }
  ::cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CLOCAL makes the driver ignore the modem status lines, so loss of carrier does not hang up the
  // descriptor; the line samples carrier itself.
  t.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL;
  // Damaged bytes and breaks come marked in the input rather than as NULs.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | IGNBRK | BRKINT | INPCK | ISTRIP | IXON | IXOFF);
  // With ISTRIP off, PARMRK also doubles a data byte 255, which the decoder undoes. With IGNBRK
  // and BRKINT off, a break reads as 255 0 0.
  t.c_iflag |= PARMRK;
  // With VMIN 1 a read with nothing waiting fails with EAGAIN, so that a
  // read of 0 bytes can only mean the device has hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    // The text is built before close, which may change errno.
    std::string why = device + ": " + std::strerror(errno);
    ::close(fd);
    return fail(why);
  }
  // The line owns the descriptor from here and closes it.
  return std::make_unique<TtyLine>(fd, from);
}

}  // namespace marlin
