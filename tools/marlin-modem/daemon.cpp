/*
 * Runs the modem between its sockets in one poll loop. Bytes read from the host or the caller are
 * decoded and handed to modem_, which only queues output and raises flags; apply_modem then moves
 * that output into the wire buffer of each connection, and the loop flushes the buffers as far as
 * the sockets take them. open comes before run, since run polls the listeners it made. A
 * connection that still has a last message to receive moves to closing_, where it no longer counts
 * as the caller.
 */
#include "daemon.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "net.h"

namespace marlin {

namespace {

// Above this much unsent output toward one side, the other side is not read
// until it drains, so a slow reader holds the sender back instead of
// growing the buffers.
constexpr size_t HIGH_WATER = 256 * 1024;
constexpr size_t READ_CHUNK = 64 * 1024;
constexpr int64_t LINGER_MS = 2000;

// Deadlines use this clock because it does not jump when the time of day is set. 12 s and
// 345678901 ns give 12345.
int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

ModemConfig config_from(const ModemOptions& o) {
  ModemConfig c;
  c.speed = o.speed;
  c.hold_ms = int64_t{o.hold_seconds} * 1000;
  c.connect_suffix = o.connect_suffix;
  c.ignore_dtr = o.ignore_dtr;
  c.connect_delay_ms = o.connect_delay_ms;
  return c;
}

}  // namespace

void modem_log(const std::string& text) {
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  std::fprintf(stderr, "%02d:%02d:%02d marlin-modem: %s\n", local.tm_hour, local.tm_min,
               local.tm_sec, text.c_str());
  std::fflush(stderr);
}

ModemDaemon::ModemDaemon(const ModemOptions& options)
    : options_(options), modem_(config_from(options)) {}

ModemDaemon::~ModemDaemon() { close_all(); }

// Stops at the first listener that fails; those already open are left to the destructor. An empty
// option means no such listener.
bool ModemDaemon::open(std::string& error) {
  std::string bound;
  if (!options_.telnet.empty()) {
    telnet_listener_ = tcp_listen(options_.telnet, bound, error);
    if (telnet_listener_ < 0) return false;
    modem_log("telnet callers on " + bound);
  }
  if (!options_.raw.empty()) {
    raw_listener_ = tcp_listen(options_.raw, bound, error);
    if (raw_listener_ < 0) return false;
    modem_log("raw callers on " + bound);
  }
  if (!options_.line.empty()) {
    line_listener_ = unix_listen(options_.line, error);
    if (line_listener_ < 0) return false;
    // Set only once the socket has been made, so close_all does not unlink a path that this daemon
    // never bound.
    unlink_line_ = true;
    modem_log("host line on " + options_.line);
  }
  if (!options_.ip232.empty()) {
    ip232_listener_ = tcp_listen(options_.ip232, bound, error);
    if (ip232_listener_ < 0) return false;
    modem_log("ip232 host line on " + bound);
  }
  return true;
}

void ModemDaemon::close_all() {
  for (int* fd : {&telnet_listener_, &raw_listener_, &line_listener_, &ip232_listener_, &caller_.fd,
                  &host_.fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  for (Closing& c : closing_) close(c.fd);
  closing_.clear();
  if (unlink_line_) {
    unlink(options_.line.c_str());
    unlink_line_ = false;
  }
}

// Takes over fd: the connection can still be written to, but its input is ignored from here on.
// The code that hands it over forgets its own copy of the descriptor without closing it.
void ModemDaemon::let_go(int fd, std::string wire, int64_t now) {
  shutdown(fd, SHUT_RD);
  closing_.push_back(Closing{fd, std::move(wire), now + LINGER_MS});
}

void ModemDaemon::accept_caller(int listener, bool telnet, int64_t now) {
  std::string peer;
  int fd = accept_nonblocking(listener, peer);
  if (fd < 0) return;
  set_nodelay(fd);
  // When the old caller turns out to be gone, apply_modem runs with no caller attached and
  // discards output or a hang-up still queued for it, so that neither can reach the new one.
  if (caller_.fd >= 0 && !caller_live(now)) apply_modem(now);
  // The order of the tests matters: caller_arrived starts the ringing, so it is asked only when
  // the line is free here.
  if (caller_.fd >= 0 || !modem_.caller_arrived(now)) {
    modem_log("caller " + peer + " refused: line busy");
    let_go(fd, BUSY_TEXT, now);
    return;
  }
  caller_ = Caller{};
  caller_.fd = fd;
  caller_.telnet = telnet;
  caller_.peer = peer;
  if (telnet) caller_.wire = caller_.codec.start();
  modem_log(std::string(telnet ? "telnet" : "raw") + " caller " + peer + " ringing");
}

void ModemDaemon::accept_host(int listener, int64_t now) {
  std::string peer;
  int fd = accept_nonblocking(listener, peer);
  if (fd < 0) return;
  // A new host replaces one that has gone away, never a live one.
  if (host_.fd >= 0 && host_live(now)) {
    modem_log("host connection from " + peer + " refused: the line is in use");
    close(fd);
    return;
  }
  host_ = Host{};
  host_.fd = fd;
  modem_.host_attached(now);
  modem_log("host attached (" + peer + ")" + (modem_.carrier() ? ", call held" : ""));
}

bool ModemDaemon::host_live(int64_t now) {
  // What the old host sent before it went is taken in first (its last DTR
  // change above all); then its end of the connection tells.
  for (int reads = 0; reads < 64 && host_.fd >= 0; ++reads) {
    pollfd p{host_.fd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) <= 0) return true;
    if (p.revents & POLLIN) {
      read_host(now);
      continue;
    }
    drop_host(now, "gone");
  }
  // A host that still has input after 64 reads is taken as alive; the bound keeps a fast sender
  // from holding up the loop.
  return host_.fd >= 0;
}

bool ModemDaemon::caller_live(int64_t now) {
  // The caller's last keys are taken in first; then the end of the
  // connection tells, as for the host.
  for (int reads = 0; reads < 64 && caller_.fd >= 0; ++reads) {
    pollfd p{caller_.fd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) <= 0) return true;
    if (p.revents & POLLIN) {
      read_caller(now);
      continue;
    }
    drop_caller(now, "hung up");
  }
  return caller_.fd >= 0;
}

// Unsent output goes with the connection. carrier() is asked after host_detached, so the log tells
// whether the call was kept.
void ModemDaemon::drop_host(int64_t now, const char* why) {
  close(host_.fd);
  host_ = Host{};
  modem_.host_detached(now);
  modem_log(std::string("host detached: ") + why +
            (modem_.carrier() ? ", holding the call" : ""));
}

// Closes at once, dropping unsent output; let_go is the way out when there is still something to
// send. The peer is logged before the reset clears it.
void ModemDaemon::drop_caller(int64_t now, const char* why) {
  close(caller_.fd);
  modem_log("caller " + caller_.peer + " " + why);
  caller_ = Caller{};
  modem_.caller_gone(now);
}

void ModemDaemon::read_host(int64_t now) {
  char buf[READ_CHUNK];
  long n = read_some(host_.fd, buf, sizeof buf);
  if (n == -2) return;
  if (n <= 0) {
    drop_host(now, n == 0 ? "closed" : "error");
    return;
  }
  // Data and DTR changes take effect in the order they were sent.
  std::string data;
  data.reserve(static_cast<size_t>(n));
  host_.decoder.feed(reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n), data,
                     [&](uint8_t control) {
                       if (control != IP232_DTR_DOWN && control != IP232_DTR_UP) return;
                       // For ATH, DTR down, AT in one chunk the modem gets ATH, then the DTR
                       // change, then AT from the call after the decoder returns.
                       if (!data.empty()) modem_.host_data(data, now);
                       data.clear();
                       bool was_up = modem_.carrier();
                       modem_.host_dtr(control == IP232_DTR_UP, now);
                       if (was_up && !modem_.carrier()) modem_log("DTR dropped: hanging up");
                     });
  if (!data.empty()) modem_.host_data(data, now);
}

void ModemDaemon::read_caller(int64_t now) {
  char buf[READ_CHUNK];
  long n = read_some(caller_.fd, buf, sizeof buf);
  if (n == -2) return;
  if (n <= 0) {
    drop_caller(now, n == 0 ? "hung up" : "lost");
    return;
  }
  if (!caller_.telnet) {
    modem_.caller_data(std::string_view(buf, static_cast<size_t>(n)), now);
    return;
  }
  std::string data;
  caller_.codec.decode(reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n), data,
                       caller_.wire);
  if (!data.empty()) modem_.caller_data(data, now);
}

// Data comes before the hang-up, so what the modem queued for the caller up to that point still
// goes along to let_go. Output for a side that is not connected is thrown away.
void ModemDaemon::apply_modem(int64_t now) {
  if (!modem_.host_out.empty()) {
    if (host_.fd >= 0) host_.wire += modem_.host_out;
    modem_.host_out.clear();
  }
  if (!modem_.caller_out.empty()) {
    if (caller_.fd >= 0) {
      const auto* p = reinterpret_cast<const uint8_t*>(modem_.caller_out.data());
      if (caller_.telnet) {
        caller_.codec.encode(p, modem_.caller_out.size(), caller_.wire);
      } else {
        caller_.wire += modem_.caller_out;
      }
    }
    modem_.caller_out.clear();
  }
  if (modem_.hang_up_caller) {
    modem_.hang_up_caller = false;
    if (caller_.fd >= 0) {
      std::string wire = std::move(caller_.wire);
      if (modem_.caller_not_answered) wire += NO_ANSWER_TEXT;
      modem_log("caller " + caller_.peer +
                (modem_.caller_not_answered ? " not answered" : " hung up by the modem"));
      let_go(caller_.fd, std::move(wire), now);
      caller_ = Caller{};
    }
    // Cleared even when no caller was left, or the next hang-up would be announced as an
    // unanswered call.
    modem_.caller_not_answered = false;
  }
}

// Each pass fires timers, moves and flushes output, then sleeps and reads; what was read is acted
// on at the top of the next pass. Returns on stop_fd or when poll fails for a reason other than a
// signal.
void ModemDaemon::run(int stop_fd) {
  std::vector<pollfd> fds;
  for (;;) {
    int64_t now = monotonic_ms();
    modem_.tick(now);
    apply_modem(now);
    if (host_.fd >= 0 && !host_.wire.empty() && !flush_some(host_.fd, host_.wire)) {
      drop_host(now, "write failed");
      apply_modem(now);
    }
    if (caller_.fd >= 0 && !caller_.wire.empty() && !flush_some(caller_.fd, caller_.wire)) {
      drop_caller(now, "lost");
      // Moves a NO CARRIER for the host into its wire buffer. The host was flushed above already,
      // so the POLLOUT asked for below gets it sent.
      apply_modem(now);
    }

    int64_t deadline = modem_.next_deadline();
    for (size_t i = 0; i < closing_.size();) {
      Closing& c = closing_[i];
      bool ok = flush_some(c.fd, c.wire);
      // Ends on a write error, when all is sent, or 2000 ms after let_go, so a peer that reads
      // nothing cannot keep a descriptor forever.
      if (!ok || c.wire.empty() || now >= c.deadline) {
        close(c.fd);
        closing_.erase(closing_.begin() + static_cast<long>(i));
        continue;
      }
      if (deadline < 0 || c.deadline < deadline) deadline = c.deadline;
      ++i;
    }

    fds.clear();
    auto add = [&](int fd, short events) {
      if (fd >= 0) fds.push_back(pollfd{fd, events, 0});
    };
    add(stop_fd, POLLIN);
    add(telnet_listener_, POLLIN);
    add(raw_listener_, POLLIN);
    add(line_listener_, POLLIN);
    add(ip232_listener_, POLLIN);
    // Closed listeners are skipped by add, so positions vary; host_at, caller_at and closing_at
    // mark where each group starts, and two equal marks mean that the connection between them was
    // not polled.
    size_t host_at = fds.size();
    if (host_.fd >= 0) {
      // A host that closes is noticed at once, even while its input waits.
      short ev = POLLRDHUP;
      if (caller_.wire.size() < HIGH_WATER) ev |= POLLIN;
      if (!host_.wire.empty()) ev |= POLLOUT;
      add(host_.fd, ev);
    }
    size_t caller_at = fds.size();
    if (caller_.fd >= 0) {
      short ev = POLLRDHUP;
      if (host_.wire.size() < HIGH_WATER) ev |= POLLIN;
      if (!caller_.wire.empty()) ev |= POLLOUT;
      add(caller_.fd, ev);
    }
    size_t closing_at = fds.size();
    for (Closing& c : closing_) add(c.fd, POLLOUT);

    int timeout = -1;
    // A deadline of 10250 at 10000 sleeps 250 ms, one already past does not sleep, and -1 waits
    // without limit.
    if (deadline >= 0) timeout = static_cast<int>(deadline > now ? deadline - now : 0);
    int rc = poll(fds.data(), fds.size(), timeout);
    if (rc < 0 && errno != EINTR) {
      modem_log(std::string("poll failed: ") + std::strerror(errno));
      return;
    }
    now = monotonic_ms();
    if (rc <= 0) continue;
    if (fds[0].revents) return;
    for (size_t i = 1; i < host_at; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      int fd = fds[i].fd;
      if (fd == telnet_listener_) accept_caller(fd, true, now);
      if (fd == raw_listener_) accept_caller(fd, false, now);
      if (fd == line_listener_ || fd == ip232_listener_) accept_host(fd, now);
    }
    // The host and the caller may have changed during the accepts; act only
    // on the connections that were polled.
    if (host_at < caller_at && host_.fd == fds[host_at].fd) {
      short re = fds[host_at].revents;
      // A hang-up or error is also handled by reading: the read reports it and read_host drops the
      // connection. This goes ahead even when POLLIN was held back by HIGH_WATER.
      if (re & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) read_host(now);
    }
    if (caller_at < closing_at && caller_.fd == fds[caller_at].fd) {
      short re = fds[caller_at].revents;
      if (re & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) read_caller(now);
    }
  }
}

}  // namespace marlin
