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
    : options_(options),
      limiter_({.calls = static_cast<int>(options.call_limit),
                .window_ms = int64_t{options.call_window_seconds} * 1000,
                .loopback = options.limit_loopback}),
      blocklist_(options.blocklist) {
  lines_.reserve(static_cast<size_t>(options.lines));
  for (long n = 1; n <= options.lines; ++n) {
    lines_.emplace_back(config_from(options));
    lines_.back().number = n;
    lines_.back().path = line_path(options, n);
  }
}

ModemDaemon::~ModemDaemon() { close_all(); }

void ModemDaemon::log_line(const Line& line, const std::string& text) const {
  if (lines_.size() == 1) {
    modem_log(text);
  } else {
    modem_log("line " + std::to_string(line.number) + ": " + text);
  }
}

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
    for (Line& line : lines_) {
      line.line_listener = unix_listen(line.path, error);
      if (line.line_listener < 0) return false;
      line.unlink_line = true;
      modem_log("host line on " + line.path);
    }
  }
  if (!options_.ip232.empty()) {
    ip232_listener_ = tcp_listen(options_.ip232, bound, error);
    if (ip232_listener_ < 0) return false;
    modem_log("ip232 host line on " + bound);
  }
  if (options_.call_limit > 0) {
    modem_log("at most " + std::to_string(options_.call_limit) + " calls in " +
              std::to_string(options_.call_window_seconds) + " seconds from one address" +
              (options_.limit_loopback ? ", loopback too" : ", loopback exempt"));
  }
  std::vector<std::string> log;
  blocklist_.refresh(monotonic_ms(), log);
  for (const std::string& l : log) modem_log(l);
  return true;
}

bool ModemDaemon::admit(int fd, const IpAddress& address, int64_t now) {
  std::vector<std::string> log;
  blocklist_.refresh(now, log);
  for (const std::string& l : log) modem_log(l);
  if (blocklist_.blocks(address)) {
    if (limiter_.log_refusal(address, now))
      modem_log("caller " + address.text() + " refused: on the blocklist (logged once a window)");
    close(fd);
    return false;
  }
  CallLimiter::Decision d = limiter_.call(address, now);
  if (d.allowed) return true;
  if (d.log)
    modem_log("caller " + address.text() + " refused: more than " +
              std::to_string(options_.call_limit) + " calls in " +
              std::to_string(options_.call_window_seconds) +
              " seconds, told busy (logged once a window)");
  let_go(fd, BUSY_TEXT, now);
  return false;
}

void ModemDaemon::close_all() {
  for (int* fd : {&telnet_listener_, &raw_listener_, &ip232_listener_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  for (Line& line : lines_) {
    for (int* fd : {&line.line_listener, &line.caller.fd, &line.host.fd}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    if (line.unlink_line) {
      unlink(line.path.c_str());
      line.unlink_line = false;
    }
  }
  for (Closing& c : closing_) close(c.fd);
  closing_.clear();
}

void ModemDaemon::let_go(int fd, std::string wire, int64_t now) {
  shutdown(fd, SHUT_RD);
  closing_.push_back(Closing{fd, std::move(wire), now + LINGER_MS});
}

ModemDaemon::Line* ModemDaemon::hunt(int64_t now) {
  for (Line& line : lines_) {
    if (line.caller.fd >= 0 && !caller_live(line, now)) apply_modem(line, now);
  }
  // One line rings whenever it is free, host or not, as a lone modem does.
  if (lines_.size() == 1) {
    Line& line = lines_[0];
    if (line.caller.fd >= 0 || !line.modem.caller_arrived(now)) return nullptr;
    return &line;
  }
  // A hunt group: the first free line whose host is there and ready.
  for (Line& line : lines_) {
    if (line.caller.fd >= 0 || !line.modem.ready_for_call()) continue;
    if (line.host.fd < 0 || !host_live(line, now) || !line.modem.ready_for_call()) continue;
    if (line.modem.caller_arrived(now)) return &line;
  }
  return nullptr;
}

void ModemDaemon::accept_caller(int listener, bool telnet, int64_t now) {
  std::string peer;
  std::optional<IpAddress> address;
  int fd = accept_nonblocking(listener, peer, &address);
  if (fd < 0) return;
  if (address && !admit(fd, *address, now)) return;
  set_nodelay(fd);
  Line* line = hunt(now);
  if (line == nullptr) {
    modem_log("caller " + peer + " refused: " + (lines_.size() == 1 ? "line busy" : "all lines busy"));
    let_go(fd, BUSY_TEXT, now);
    return;
  }
  Caller& caller = line->caller;
  caller = Caller{};
  caller.fd = fd;
  caller.telnet = telnet;
  caller.peer = peer;
  if (telnet) caller.wire = caller.codec.start();
  log_line(*line, std::string(telnet ? "telnet" : "raw") + " caller " + peer + " ringing");
}

void ModemDaemon::accept_host(Line& line, int listener, int64_t now) {
  std::string peer;
  int fd = accept_nonblocking(listener, peer);
  if (fd < 0) return;
  // A new host replaces one that has gone away, never a live one.
  if (line.host.fd >= 0 && host_live(line, now)) {
    log_line(line, "host connection from " + peer + " refused: the line is in use");
    close(fd);
    return;
  }
  line.host = Host{};
  line.host.fd = fd;
  line.modem.host_attached(now);
  log_line(line, "host attached (" + peer + ")" + (line.modem.carrier() ? ", call held" : ""));
}

bool ModemDaemon::host_live(Line& line, int64_t now) {
  // What the old host sent before it went is taken in first (its last DTR
  // change above all); then its end of the connection tells.
  for (int reads = 0; reads < 64 && line.host.fd >= 0; ++reads) {
    pollfd p{line.host.fd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) <= 0) return true;
    if (p.revents & POLLIN) {
      read_host(line, now);
      continue;
    }
    drop_host(line, now, "gone");
  }
  return line.host.fd >= 0;
}

bool ModemDaemon::caller_live(Line& line, int64_t now) {
  // The caller's last keys are taken in first; then the end of the
  // connection tells, as for the host.
  for (int reads = 0; reads < 64 && line.caller.fd >= 0; ++reads) {
    pollfd p{line.caller.fd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) <= 0) return true;
    if (p.revents & POLLIN) {
      read_caller(line, now);
      continue;
    }
    drop_caller(line, now, "hung up");
  }
  return line.caller.fd >= 0;
}

void ModemDaemon::drop_host(Line& line, int64_t now, const char* why) {
  close(line.host.fd);
  line.host = Host{};
  bool had_call = line.modem.carrier();
  line.modem.host_detached(now);
  const char* call = "";
  if (line.modem.carrier()) {
    call = ", holding the call";
  } else if (had_call) {
    call = " without keeping the call: hanging up";
  }
  log_line(line, std::string("host detached: ") + why + call);
  // The caller of a call that ended goes now, before another host attaches.
  apply_modem(line, now);
}

void ModemDaemon::drop_caller(Line& line, int64_t now, const char* why) {
  close(line.caller.fd);
  log_line(line, "caller " + line.caller.peer + " " + why);
  line.caller = Caller{};
  line.modem.caller_gone(now);
}

void ModemDaemon::read_host(Line& line, int64_t now) {
  char buf[READ_CHUNK];
  long n = read_some(line.host.fd, buf, sizeof buf);
  if (n == -2) return;
  if (n <= 0) {
    drop_host(line, now, n == 0 ? "closed" : "error");
    return;
  }
  // Data and DTR changes take effect in the order they were sent.
  Modem& modem = line.modem;
  std::string data;
  data.reserve(static_cast<size_t>(n));
  line.host.decoder.feed(reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n), data,
                         [&](uint8_t control) {
                           if (control == IP232_KEEP_CALL) modem.host_keeps_call();
                           if (control != IP232_DTR_DOWN && control != IP232_DTR_UP) return;
                           if (!data.empty()) modem.host_data(data, now);
                           data.clear();
                           bool was_up = modem.carrier();
                           modem.host_dtr(control == IP232_DTR_UP, now);
                           if (was_up && !modem.carrier()) log_line(line, "DTR dropped: hanging up");
                         });
  if (!data.empty()) modem.host_data(data, now);
}

void ModemDaemon::read_caller(Line& line, int64_t now) {
  char buf[READ_CHUNK];
  Caller& caller = line.caller;
  long n = read_some(caller.fd, buf, sizeof buf);
  if (n == -2) return;
  if (n <= 0) {
    drop_caller(line, now, n == 0 ? "hung up" : "lost");
    return;
  }
  if (!caller.telnet) {
    line.modem.caller_data(std::string_view(buf, static_cast<size_t>(n)), now);
    return;
  }
  std::string data;
  caller.codec.decode(reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(n), data,
                      caller.wire);
  if (!data.empty()) line.modem.caller_data(data, now);
}

void ModemDaemon::apply_modem(Line& line, int64_t now) {
  Modem& modem = line.modem;
  Caller& caller = line.caller;
  if (!modem.host_out.empty()) {
    if (line.host.fd >= 0) line.host.wire += modem.host_out;
    modem.host_out.clear();
  }
  if (!modem.caller_out.empty()) {
    if (caller.fd >= 0) {
      const auto* p = reinterpret_cast<const uint8_t*>(modem.caller_out.data());
      if (caller.telnet) {
        caller.codec.encode(p, modem.caller_out.size(), caller.wire);
      } else {
        caller.wire += modem.caller_out;
      }
    }
    modem.caller_out.clear();
  }
  if (modem.hang_up_caller) {
    modem.hang_up_caller = false;
    if (caller.fd >= 0) {
      std::string wire = std::move(caller.wire);
      if (modem.caller_not_answered) wire += NO_ANSWER_TEXT;
      log_line(line, "caller " + caller.peer +
                         (modem.caller_not_answered ? " not answered" : " hung up by the modem"));
      let_go(caller.fd, std::move(wire), now);
      caller = Caller{};
    }
    modem.caller_not_answered = false;
  }
}

void ModemDaemon::run(int stop_fd) {
  std::vector<pollfd> fds;
  // Where each line's host and caller sit in `fds` (or -1), and which
  // descriptor was polled there.
  std::vector<long> host_at(lines_.size()), caller_at(lines_.size());
  for (;;) {
    int64_t now = monotonic_ms();
    int64_t deadline = -1;
    for (Line& line : lines_) {
      line.modem.tick(now);
      apply_modem(line, now);
      if (line.host.fd >= 0 && !line.host.wire.empty() && !flush_some(line.host.fd, line.host.wire)) {
        drop_host(line, now, "write failed");
        apply_modem(line, now);
      }
      if (line.caller.fd >= 0 && !line.caller.wire.empty() &&
          !flush_some(line.caller.fd, line.caller.wire)) {
        drop_caller(line, now, "lost");
        apply_modem(line, now);
      }
      int64_t due = line.modem.next_deadline();
      if (due >= 0 && (deadline < 0 || due < deadline)) deadline = due;
    }

    for (size_t i = 0; i < closing_.size();) {
      Closing& c = closing_[i];
      bool ok = flush_some(c.fd, c.wire);
      if (!ok || c.wire.empty() || now >= c.deadline) {
        close(c.fd);
        closing_.erase(closing_.begin() + static_cast<long>(i));
        continue;
      }
      if (deadline < 0 || c.deadline < deadline) deadline = c.deadline;
      ++i;
    }

    fds.clear();
    auto add = [&](int fd, short events) -> long {
      if (fd < 0) return -1;
      fds.push_back(pollfd{fd, events, 0});
      return static_cast<long>(fds.size() - 1);
    };
    add(stop_fd, POLLIN);
    add(telnet_listener_, POLLIN);
    add(raw_listener_, POLLIN);
    add(ip232_listener_, POLLIN);
    for (Line& line : lines_) add(line.line_listener, POLLIN);
    size_t listeners_end = fds.size();
    for (size_t n = 0; n < lines_.size(); ++n) {
      Line& line = lines_[n];
      // A host that closes is noticed at once, even while its input waits.
      short ev = POLLRDHUP;
      if (line.caller.wire.size() < HIGH_WATER) ev |= POLLIN;
      if (!line.host.wire.empty()) ev |= POLLOUT;
      host_at[n] = add(line.host.fd, ev);
      ev = POLLRDHUP;
      if (line.host.wire.size() < HIGH_WATER) ev |= POLLIN;
      if (!line.caller.wire.empty()) ev |= POLLOUT;
      caller_at[n] = add(line.caller.fd, ev);
    }
    for (Closing& c : closing_) add(c.fd, POLLOUT);

    int timeout = -1;
    if (deadline >= 0) timeout = static_cast<int>(deadline > now ? deadline - now : 0);
    int rc = poll(fds.data(), fds.size(), timeout);
    if (rc < 0 && errno != EINTR) {
      modem_log(std::string("poll failed: ") + std::strerror(errno));
      return;
    }
    now = monotonic_ms();
    if (rc <= 0) continue;
    if (fds[0].revents) return;
    for (size_t i = 1; i < listeners_end; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      int fd = fds[i].fd;
      if (fd == telnet_listener_) accept_caller(fd, true, now);
      if (fd == raw_listener_) accept_caller(fd, false, now);
      if (fd == ip232_listener_) accept_host(lines_[0], fd, now);
      for (Line& line : lines_) {
        if (fd == line.line_listener) accept_host(line, fd, now);
      }
    }
    // Hosts and callers may have changed during the accepts; act only on
    // the connections that were polled.
    constexpr short READY = POLLIN | POLLHUP | POLLERR | POLLRDHUP;
    for (size_t n = 0; n < lines_.size(); ++n) {
      Line& line = lines_[n];
      long h = host_at[n];
      if (h >= 0 && line.host.fd == fds[static_cast<size_t>(h)].fd &&
          (fds[static_cast<size_t>(h)].revents & READY))
        read_host(line, now);
      long c = caller_at[n];
      if (c >= 0 && line.caller.fd == fds[static_cast<size_t>(c)].fd &&
          (fds[static_cast<size_t>(c)].revents & READY))
        read_caller(line, now);
    }
  }
}

}  // namespace marlin
