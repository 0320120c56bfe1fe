// The event loop of marlin-modem: the listeners, and for each host line its
// caller, its host connection and the modem between them. Callers share the
// listeners; with several lines they form a hunt group. Everything waits in
// epoll; with nothing to do a loop sleeps until a socket or a modem's next
// timer wakes it.
//
// A bank of lines is served by a few threads, each with the lines it owns:
// a line's work never waits for another line's sends. The first thread also
// has the listeners; when it gives a line a caller or a host it holds that
// line's lock and wakes the line's thread. Within one wake-up everything
// waiting is read first and each connection is then sent what it has in one
// send, so bursts from one side leave as one write toward the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
  // Lines each thread of a bank serves.
  static constexpr long LINES_PER_THREAD = 2;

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
  // A descriptor as its loop's epoll set has it (-1: not in it).
  struct Watch {
    int fd = -1;
    uint32_t events = 0;
  };
  struct Loop;

  // One host line: its socket, its modem, its caller and its host. Only the
  // holder of `mutex` touches the rest.
  struct Line {
    explicit Line(const ModemConfig& config) : modem(config) {}
    long number = 1;
    std::string path;
    int line_listener = -1;
    bool unlink_line = false;
    Modem modem;
    Caller caller;
    Host host;
    Loop* loop = nullptr;
    Watch host_watch, caller_watch;
    std::mutex mutex;
  };

  // One thread's share: its epoll set, its lines and what it is letting go.
  struct Loop {
    int epoll_fd = -1;
    int wake_fd = -1;  // written to when another thread changed one of its lines
    std::vector<Line*> lines;
    std::mutex closing_mutex;
    std::vector<Closing> closing;
    std::thread thread;
  };

  void serve(Loop& loop, int stop_fd);
  // Ticks the line's modem, sends what waits and updates what is watched;
  // the time of its next timer, or -1. The caller holds the line's lock.
  int64_t service(Line& line, int64_t now);
  // Sends what the let-go connections still have; the nearest deadline or -1.
  int64_t service_closing(Loop& loop, int64_t now);
  void watch(Loop& loop, Watch& w, int fd, uint32_t events, uint64_t tag);
  void unwatch(Loop& loop, Watch& w);
  void wake(Loop& loop);
  // After the listeners' thread changed a line another thread serves.
  void changed(Line& line);

  void accept_caller(int listener, bool telnet, int64_t now);
  // Whether a caller from `address` may ring at all: not on the blocklist
  // (closed at once) and within the calls per address (told busy).
  bool admit(int fd, const IpAddress& address, int64_t now);
  // The line a new caller rings, locked in `held`, or nullptr when the
  // caller hears busy.
  Line* hunt(int64_t now, std::unique_lock<std::mutex>& held);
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
  void let_go(Loop& loop, int fd, std::string wire, int64_t now);
  void apply_modem(Line& line, int64_t now);
  void log_line(const Line& line, const std::string& text) const;
  void close_all();

  ModemOptions options_;
  int telnet_listener_ = -1;
  int raw_listener_ = -1;
  int ip232_listener_ = -1;  // a second way to line 1
  std::vector<std::unique_ptr<Line>> lines_;
  std::vector<std::unique_ptr<Loop>> loops_;
  std::atomic<bool> stopping_{false};
  // The listeners' thread alone uses these.
  CallLimiter limiter_;
  Blocklist blocklist_;
};

// The modem's log: one line on standard error with the time of day.
void modem_log(const std::string& text);

}  // namespace marlin
