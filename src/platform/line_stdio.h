// The caller on standard input and output (`stdio`): the host was started
// for one caller already connected, by an SSH ForceCommand or a
// socket-activated service. End of input, a hang-up or a broken output is
// loss of carrier; dropping DTR ends the connection. A terminal on standard
// input is put in raw mode for the call and restored after.
#pragma once

#include <signal.h>
#include <termios.h>

#include <memory>
#include <string>

#include "platform/line_fd.h"

namespace marlin {

class StdioLine : public FdLine {
 public:
  StdioLine(int in_fd, int out_fd);
  ~StdioLine() override;

  void set_dtr(bool on) override;
  void set_rts(bool) override {}
  bool set_speed(long) override { return true; }
  void send_break(int) override {}

 private:
  void restore();

  int own_in_;
  int own_out_;
  int in_flags_ = -1;
  int out_flags_ = -1;
  bool restore_termios_ = false;
  termios saved_{};
  bool hup_handler_ = false;
  bool pipe_handler_ = false;
  struct sigaction old_hup_{};
  struct sigaction old_pipe_{};
};

// What the caller's terminal tells of itself when the caller came in on a
// pseudo-terminal (an SSH session): the type from TERM and the window size.
// The type is outside input: cut to 32 characters, printable ASCII only.
// A size that is not known is 0.
struct CallerTerminal {
  std::string type;
  int columns = 0;
  int rows = 0;
};
CallerTerminal stdio_caller_terminal(int fd, const std::string& term);

// The line over descriptors 0 and 1.
std::unique_ptr<Line> open_stdio_line(std::string* error = nullptr);

}  // namespace marlin
