// The caller's side of the system: one serial line, whatever carries it (a
// line of the virtual modem, a real serial device, standard input/output).
// Every operation is non-blocking; waiting is done by the caller through
// Clock::wait_for_input on input_fd().
//
// Questions asked once a character (carrier, a key waiting) are answered
// from what the line has already taken in: a line looks at its descriptor
// again only after pump() or refresh(), so that output costs no system call
// per character, and a key typed meanwhile is still seen at the next push.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace marlin {

class Line {
 public:
  virtual ~Line() = default;
  // Reads what has arrived, up to n bytes; 0 when nothing waits. Status
  // reports of the line (carrier, ring) are taken in on the way.
  virtual size_t read(uint8_t* buf, size_t n) = 0;
  // Queues bytes for sending; they leave as the line takes them.
  virtual void write(const uint8_t* buf, size_t n) = 0;
  // Pushes queued output as far as the line takes it now, without blocking;
  // the next question looks at the descriptor again.
  virtual void pump() = 0;
  // Input or a status change may have come (a wait on input_fd() ended, or
  // time passed): the next question looks at the descriptor again.
  virtual void refresh() {}
  // How often a waiter must come back to look at the line, in milliseconds,
  // for changes that input_fd() does not signal (a carrier line sampled by
  // ioctl); -1 when every change makes input_fd() readable.
  virtual int status_poll_ms() { return -1; }
  // Bytes queued and not yet sent.
  virtual size_t output_pending() = 0;
  // Bytes sent on into the line's driver that have not left it yet.
  virtual size_t output_in_transit() { return 0; }
  // How much output is worth having under way, in bytes: about a second at
  // the line's speed on a line that sends at a pace, so that a key that
  // stops or pauses output acts within a second; 0 for a line that takes
  // output as fast as it comes (a socket), which is given large batches.
  virtual size_t output_limit() { return 0; }
  // Drops queued input and output.
  virtual void discard_input() = 0;
  virtual void discard_output() = 0;
  // Data carrier detect, as of the last look. A line that has ended (end of
  // file, reset, EIO) reports no carrier.
  virtual bool carrier() = 0;
  // Ring indicator, where the line has one.
  virtual bool ring() { return false; }
  // The far end of a line that can be reached again (a modem over a socket)
  // has gone, or was not there when the line was opened: opening the line
  // anew may bring it back.
  virtual bool lost() { return false; }
  // The host has ended the call with the modem's own commands: a line that
  // learns of carrier from the modem's messages takes it as down.
  virtual void call_ended() {}
  virtual void set_dtr(bool on) = 0;
  // The line is about to be closed with DTR kept up, the caller staying for
  // the next run: a modem that cannot tell a close from a crash is told.
  virtual void keep_call_at_close() {}
  virtual void set_rts(bool on) = 0;
  virtual bool set_speed(long baud) = 0;
  virtual void send_break(int ms) = 0;
  // Readable when input or a status change arrives; -1 when none.
  virtual int input_fd() = 0;

  // False only when the line knows that no input and no receive error can
  // be waiting (nothing taken in, and the descriptor found empty since the
  // last push or wait): the key check at every character of output asks
  // this first, without a call into the backend.
  bool input_possible() const { return input_possible_; }
  // Counts the moments at which what carrier() answers may have changed
  // (the line looked at its descriptor, pushed, or was told to look
  // again), so that the port can ask carrier() once between them; 0 for a
  // line that keeps no count, whose carrier() is asked every time.
  uint32_t status_generation() const { return status_generation_; }

  // Writable when queued output can move on; -1 when none.
  virtual int output_fd() { return -1; }

 protected:
  void status_may_change() {
    if (++status_generation_ == 0) status_generation_ = 1;
  }
  bool input_possible_ = true;
  uint32_t status_generation_ = 0;
};

}  // namespace marlin
