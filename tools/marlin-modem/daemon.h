// The event loop of marlin-modem: the listeners, and for each host line its
// caller, its host connection and the modem between them. Callers share the
// listeners; with several lines they form a hunt group. Everything waits in poll(); with
// nothing to do the loop sleeps until a socket or the modem's next timer
// wakes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "blocklist.h"
#include "call_limit.h"
#include "modem.h"
#include "options.h"
#include "platform/ip232.h"
#include "telnet_codec.h"

namespace marlin {

class ModemDaemon {
 public:
  explicit ModemDaemon(const ModemOptions& options);
  ~ModemDaemon();
  ModemDaemon(const ModemDaemon&) = delete;
  ModemDaemon& operator=(const ModemDaemon&) = delete;

  // Opens the listeners and logs where they are; false with a reason.
  bool open(std::string& error);
  // Runs until `stop_fd` becomes readable.
  void run(int stop_fd);

  // What a caller is told before being disconnected when every line is taken.
  static constexpr const char* BUSY_TEXT = "\r\nThe line is busy. Please call again later.\r\n";
  // What a caller is told when nobody answered.
  static constexpr const char* NO_ANSWER_TEXT = "\r\nNo answer. Please call again later.\r\n";

 private:
  struct Caller {
    int fd = -1;
    bool telnet = false;
    TelnetCodec codec;
    std::string wire;
    std::string peer;
  };
  struct Host {
    int fd = -1;
    Ip232Decoder decoder;
    std::string wire;
  };
  // A connection being let go: what is left to send, then it is closed.
  struct Closing {
    int fd;
    std::string wire;
    int64_t deadline;
  };

  // One host line: its socket, its modem, its caller and its host.
  struct Line {
    explicit Line(const ModemConfig& config) : modem(config) {}
    long number = 1;
    std::string path;
    int line_listener = -1;
    bool unlink_line = false;
    Modem modem;
    Caller caller;
    Host host;
  };

  void accept_caller(int listener, bool telnet, int64_t now);
  // Whether a caller from `address` may ring at all: not on the blocklist
  // (closed at once) and within the calls per address (told busy).
  bool admit(int fd, const IpAddress& address, int64_t now);
  // The line a new caller rings, or nullptr when the caller hears busy.
  Line* hunt(int64_t now);
  void accept_host(Line& line, int listener, int64_t now);
  void read_host(Line& line, int64_t now);
  void read_caller(Line& line, int64_t now);
  // Whether the attached host is still there; one that has gone is dropped.
  bool host_live(Line& line, int64_t now);
  // Whether the caller on the line is still there (one who has just hung up
  // is dropped here, so that the next caller is not told the line is busy).
  bool caller_live(Line& line, int64_t now);
  void drop_host(Line& line, int64_t now, const char* why);
  void drop_caller(Line& line, int64_t now, const char* why);
  void let_go(int fd, std::string wire, int64_t now);
  void apply_modem(Line& line, int64_t now);
  void log_line(const Line& line, const std::string& text) const;
  void close_all();

  ModemOptions options_;
  int telnet_listener_ = -1;
  int raw_listener_ = -1;
  int ip232_listener_ = -1;  // a second way to line 1
  std::vector<Line> lines_;
  std::vector<Closing> closing_;
  CallLimiter limiter_;
  Blocklist blocklist_;
};

// The modem's log: one line on standard error with the time of day.
void modem_log(const std::string& text);

}  // namespace marlin
