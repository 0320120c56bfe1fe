// The modem itself: the call (none, ringing, up), command and online modes,
// rings, answering, the escape to command mode, DTR and carrier. It knows
// nothing of sockets: the event loop hands it events with the time in
// milliseconds and takes away what it wants sent and done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "at_command.h"

namespace marlin {

struct ModemConfig {
  long speed = 9600;              // reported in CONNECT
  int64_t hold_ms = 60000;        // a call the host kept for its next run is dropped after this
  int64_t ring_interval_ms = 3000;
  int64_t ring_pulse_ms = 1000;   // how long the ring bit stays up for each ring
  int64_t ring_timeout_ms = 60000;  // an unanswered caller is let go after this
  // Ways of third-party modems and bridges that hosts meet, for trying a
  // host against them:
  std::string connect_suffix;     // after the speed in CONNECT, such as "/ARQ"
  bool ignore_dtr = false;        // DTR from the host changes nothing (a bridge without it)
  int64_t connect_delay_ms = 0;   // carrier is reported this long before CONNECT
};

class Modem {
 public:
  enum class Call { NONE, RINGING, UP };

  explicit Modem(const ModemConfig& config);

  // The host's side of the line. A host that goes away without leaving a
  // call up takes its settings with it: the modem returns to its stored
  // profile. After attaching, and after every call, the modem answers by
  // itself (S0) only once the host has shown it is ready: a command line,
  // or DTR raised again after a drop.
  void host_attached(int64_t now);
  // A host that goes away hangs its call up, as dropping DTR does, unless it
  // said first that it keeps the call for its next run (host_keeps_call):
  // one killed or crashed mid-call must not hand its caller to the next
  // run, whose modem commands would reach the caller's screen.
  void host_detached(int64_t now);
  void host_keeps_call();
  void host_data(std::string_view bytes, int64_t now);
  void host_dtr(bool up, int64_t now);

  // The caller's side. A caller arriving while the line is in use is
  // refused (returns false).
  bool caller_arrived(int64_t now);
  void caller_data(std::string_view bytes, int64_t now);
  void caller_gone(int64_t now);

  // Runs what is due by `now`; the time of the next timed event, or -1.
  void tick(int64_t now);
  int64_t next_deadline() const;

  // Output. `host_out` is ip232-framed for the host's connection; it is only
  // filled while a host is attached. `caller_out` is data for the caller.
  std::string host_out;
  std::string caller_out;
  // Set when the caller is to be disconnected; the event loop clears it.
  bool hang_up_caller = false;
  // Set when the caller gave up waiting for an answer (told "no answer").
  bool caller_not_answered = false;

  Call call() const { return call_; }
  bool online() const { return call_ == Call::UP && !command_mode_; }
  bool carrier() const { return call_ == Call::UP; }
  bool host_present() const { return host_; }
  // Free, with a host attached that has shown it is ready: a line a hunt
  // group hands the next caller to.
  bool ready_for_call() const {
    return call_ == Call::NONE && host_ && answer_ready_ &&
           (dtr_ || settings_.dtr_mode == 0 || config_.ignore_dtr);
  }
  const ModemSettings& settings() const { return settings_; }
  // Bytes from the caller waiting for the host (held while not online).
  size_t caller_backlog() const { return backlog_.size(); }

  // Caller data kept while the host is not taking it, at most this much.
  static constexpr size_t BACKLOG_MAX = 4096;

 private:
  void command_char(uint8_t ch, int64_t now);
  void online_data(std::string_view bytes, int64_t now);
  void result(ModemResult r);
  void send_host_raw(std::string_view bytes);
  void report_status();
  void ring(int64_t now);
  void answer(int64_t now);
  void go_online(int64_t now);
  void connected(int64_t now);
  void drop_call(bool tell_host);
  void call_ended();
  int64_t guard_ms() const;

  ModemConfig config_;
  ModemSettings settings_;
  ModemSettings stored_;
  AtLineReader reader_;
  Call call_ = Call::NONE;
  bool host_ = false;
  bool dtr_ = false;
  bool command_mode_ = true;
  bool ring_bit_ = false;
  bool answer_ready_ = false;  // the host is ready for the modem to answer by itself
  bool keep_call_ = false;     // the host closes keeping the call for its next run
  int last_status_ = -1;
  std::string backlog_;

  int64_t next_ring_ = -1;
  int64_t ring_off_ = -1;
  int64_t ring_give_up_ = -1;
  int64_t hold_until_ = -1;
  int64_t connect_at_ = -1;  // carrier is up; CONNECT is due then
  // The escape: "+++" with the guard time of silence before and after.
  int64_t last_host_data_ = 0;
  int escape_count_ = 0;
  int64_t escape_at_ = 0;
};

}  // namespace marlin
