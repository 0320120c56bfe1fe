/*
 * Runs a bank of modem lines, joining network callers to hosts through one or more epoll threads.
 * Bytes read from either side go into the line's modem, apply_modem moves its output to the wire
 * buffers, and service flushes those and sets what epoll watches. The first loop also takes the
 * shared listeners, so it alone places callers and must wake a line's own thread after touching
 * it. A line's mutex guards its modem and both connections, a loop's closing_mutex its farewells.
 * Call open before run, and let run return before close_all, which takes no locks.
 */
#include "daemon.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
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

// What an epoll event is about: the kind in the upper half, a line's index
// in the lower.
enum class Kind : uint32_t { STOP = 1, WAKE, TELNET, RAW, IP232, LINE_LISTENER, HOST, CALLER, CLOSING };

// Kinds start at 1 and HOST is 7, so tag(Kind::HOST, 2) is 0x0000000700000002; serve takes it
// apart with a shift by 32 and a mask.
uint64_t tag(Kind kind, size_t index) { return (uint64_t{static_cast<uint32_t>(kind)} << 32) | index; }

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

// The lines are held by pointer, so a Line& stays good for the loops and threads. Numbers start at
// 1, and service gets the index back as number - 1.
ModemDaemon::ModemDaemon(const ModemOptions& options)
    : options_(options),
      limiter_({.calls = static_cast<int>(options.call_limit),
                .window_ms = int64_t{options.call_window_seconds} * 1000,
                .loopback = options.limit_loopback}),
      blocklist_(options.blocklist) {
  lines_.reserve(static_cast<size_t>(options.lines));
  for (long n = 1; n <= options.lines; ++n) {
    lines_.push_back(std::make_unique<Line>(config_from(options)));
    lines_.back()->number = n;
    lines_.back()->path = line_path(options, n);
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
    for (auto& l : lines_) {
      Line& line = *l;
      line.line_listener = unix_listen(line.path, error);
      if (line.line_listener < 0) return false;
      // Set only once the socket is ours, so close_all does not unlink a path that unix_listen
      // failed to take.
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

// Takes over the descriptor when it returns false: it is then closed or handed to let_go, and
// accept_caller must not use it again. The caller listeners belong to the first loop, so while run
// is active one thread uses blocklist_ and limiter_ and they need no lock. The blocklist comes
// first, so a blocked call does not use up the address's allowance.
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
  let_go(*loops_[0], fd, BUSY_TEXT, now);
  return false;
}

void ModemDaemon::close_all() {
  for (int* fd : {&telnet_listener_, &raw_listener_, &ip232_listener_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  for (auto& l : lines_) {
    Line& line = *l;
    for (int* fd : {&line.line_listener, &line.caller.fd, &line.host.fd}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    if (line.unlink_line) {
      unlink(line.path.c_str());
      line.unlink_line = false;
    }
  }
  for (auto& loop : loops_) {
    for (Closing& c : loop->closing) close(c.fd);
    loop->closing.clear();
    for (int* fd : {&loop->epoll_fd, &loop->wake_fd}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }
}

void ModemDaemon::wake(Loop& loop) {
  uint64_t one = 1;
  ssize_t r = write(loop.wake_fd, &one, sizeof one);
  (void)r;  // a counter already set wakes it as well
}

// Called on the first loop's thread. Its own lines are serviced at the start of its next pass,
// before it sleeps; a line of another loop would wait until that thread's next event or deadline,
// so that thread is woken.
void ModemDaemon::changed(Line& line) {
  if (line.loop != loops_[0].get()) wake(*line.loop);
}

// Brings the epoll registration in line with fd and events. The Watch remembers what is
// registered, so service can call this on every pass and a system call is made only on a change. A
// negative fd removes the registration.
void ModemDaemon::watch(Loop& loop, Watch& w, int fd, uint32_t events, uint64_t tag) {
  if (fd < 0) {
    unwatch(loop, w);
    return;
  }
  if (w.fd == fd && w.events == events) return;
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = tag;
  if (w.fd == fd) {
    epoll_ctl(loop.epoll_fd, EPOLL_CTL_MOD, fd, &ev);
  } else {
    unwatch(loop, w);
    epoll_ctl(loop.epoll_fd, EPOLL_CTL_ADD, fd, &ev);
  }
  w = Watch{fd, events};
}

void ModemDaemon::unwatch(Loop& loop, Watch& w) {
  // Called before the descriptor is closed or handed on, so the number is
  // still this connection's.
  if (w.fd >= 0) epoll_ctl(loop.epoll_fd, EPOLL_CTL_DEL, w.fd, nullptr);
  w = Watch{};
}

// Sends a last text and closes the descriptor, which belongs to this function from here on. What
// the socket does not take at once is left to service_closing of the given loop, until LINGER_MS
// have passed.
void ModemDaemon::let_go(Loop& loop, int fd, std::string wire, int64_t now) {
  shutdown(fd, SHUT_RD);
  // A short farewell usually leaves at once; only what the socket does not
  // take now waits.
  if (!flush_some(fd, wire) || wire.empty()) {
    close(fd);
    return;
  }
  {
    // Held across the epoll_ctl too: once the entry is listed, the loop's thread could otherwise
    // close the descriptor before it is registered.
    std::lock_guard<std::mutex> lock(loop.closing_mutex);
    loop.closing.push_back(Closing{fd, std::move(wire), now + LINGER_MS});
    epoll_event ev{};
    ev.events = EPOLLOUT;
    ev.data.u64 = tag(Kind::CLOSING, 0);
    epoll_ctl(loop.epoll_fd, EPOLL_CTL_ADD, fd, &ev);
  }
  wake(loop);  // its deadline counts now
}

// Finds a line for a caller and makes its modem ring, or returns null. The line comes back with
// its mutex locked in held, so its thread cannot see a ringing modem before accept_caller has
// stored the connection.
ModemDaemon::Line* ModemDaemon::hunt(int64_t now, std::unique_lock<std::mutex>& held) {
  // Callers that have gone are found first, so that their lines can count as free for this call.
  for (auto& l : lines_) {
    Line& line = *l;
    std::lock_guard<std::mutex> lock(line.mutex);
    if (line.caller.fd < 0) continue;
    if (!caller_live(line, now)) apply_modem(line, now);
    changed(line);  // what was read or dropped is its thread's to send
  }
  // One line rings whenever it is free, host or not, as a lone modem does.
  if (lines_.size() == 1) {
    Line& line = *lines_[0];
    std::unique_lock<std::mutex> lock(line.mutex);
    if (line.caller.fd >= 0 || !line.modem.caller_arrived(now)) return nullptr;
    held = std::move(lock);
    return &line;
  }
  // A hunt group: the first free line whose host is there and ready.
  for (auto& l : lines_) {
    Line& line = *l;
    std::unique_lock<std::mutex> lock(line.mutex);
    if (line.caller.fd >= 0 || !line.modem.ready_for_call()) continue;
    bool live = line.host.fd >= 0 && host_live(line, now);
    changed(line);
    // Asked a second time because host_live may have read input or dropped the host, and either
    // can change the modem's state.
    if (!live || !line.modem.ready_for_call()) continue;
    if (line.modem.caller_arrived(now)) {
      held = std::move(lock);
      return &line;
    }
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
  std::unique_lock<std::mutex> held;
  Line* line = hunt(now, held);
  if (line == nullptr) {
    modem_log("caller " + peer + " refused: " + (lines_.size() == 1 ? "line busy" : "all lines busy"));
    let_go(*loops_[0], fd, BUSY_TEXT, now);
    return;
  }
  Caller& caller = line->caller;
  caller = Caller{};
  caller.fd = fd;
  caller.telnet = telnet;
  caller.peer = peer;
  if (telnet) caller.wire = caller.codec.start();
  log_line(*line, std::string(telnet ? "telnet" : "raw") + " caller " + peer + " ringing");
  changed(*line);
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
    // A zero timeout makes this a check without waiting. POLLIN is tried before a hang-up, so
    // buffered input is read out; 64 reads of at most 64 KiB bound the work at 4 MiB, after which
    // a host still connected counts as live.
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
  unwatch(*line.loop, line.host_watch);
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

// Unlike drop_host, this leaves the modem's resulting output where it is: hunt and service call
// apply_modem afterwards, and a drop during a read in serve is followed by the next service pass.
void ModemDaemon::drop_caller(Line& line, int64_t now, const char* why) {
  unwatch(*line.loop, line.caller_watch);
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
                           // With "abc", DTR down, "def" in one read, the modem gets abc, then the
                           // drop, then def by the call after feed; clearing the buffer keeps abc
                           // from being handed over twice.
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

// Carries out what the modem asked for: moves its output to the wires, then hangs up the caller if
// told to. Output for a side that is not connected is discarded, so a later connection does not
// get it. Nothing is sent here except a farewell through let_go.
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
  // Comes after the caller's output was moved, so that what the modem wrote before hanging up
  // leaves with the farewell.
  if (modem.hang_up_caller) {
    modem.hang_up_caller = false;
    if (caller.fd >= 0) {
      std::string wire = std::move(caller.wire);
      if (modem.caller_not_answered) wire += NO_ANSWER_TEXT;
      log_line(line, "caller " + caller.peer +
                         (modem.caller_not_answered ? " not answered" : " hung up by the modem"));
      unwatch(*line.loop, line.caller_watch);
      let_go(*line.loop, caller.fd, std::move(wire), now);
      caller = Caller{};
    }
    modem.caller_not_answered = false;
  }
}

// One pass over a line, with its mutex held: advance the modem's timers, move and send output,
// then set the epoll interest. Returns the modem's next deadline; serve takes a negative one as
// none. A dropped connection changes the modem, so apply_modem runs again after a drop.
int64_t ModemDaemon::service(Line& line, int64_t now) {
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
  Loop& loop = *line.loop;
  size_t at = static_cast<size_t>(line.number - 1);
  // A host that closes is noticed at once, even while its input waits.
  uint32_t ev = EPOLLRDHUP;
  // Back pressure crosses over: the host is read while less than 256 KiB waits for the caller, and
  // the reverse below. A read begun just under the mark may still pass it.
  if (line.caller.wire.size() < HIGH_WATER) ev |= EPOLLIN;
  // Asked for only with output waiting; a writable socket would otherwise end every epoll_wait at
  // once.
  if (!line.host.wire.empty()) ev |= EPOLLOUT;
  watch(loop, line.host_watch, line.host.fd, ev, tag(Kind::HOST, at));
  ev = EPOLLRDHUP;
  if (line.host.wire.size() < HIGH_WATER) ev |= EPOLLIN;
  if (!line.caller.wire.empty()) ev |= EPOLLOUT;
  watch(loop, line.caller_watch, line.caller.fd, ev, tag(Kind::CALLER, at));
  return line.modem.next_deadline();
}

// Retries the farewells and closes those sent, failed or past their deadline. Returns the earliest
// deadline left, or -1 with none. An erased entry moves the next one into its place, so i advances
// only past entries that stay.
int64_t ModemDaemon::service_closing(Loop& loop, int64_t now) {
  std::lock_guard<std::mutex> lock(loop.closing_mutex);
  int64_t deadline = -1;
  for (size_t i = 0; i < loop.closing.size();) {
    Closing& c = loop.closing[i];
    bool ok = flush_some(c.fd, c.wire);
    if (!ok || c.wire.empty() || now >= c.deadline) {
      close(c.fd);
      loop.closing.erase(loop.closing.begin() + static_cast<long>(i));
      continue;
    }
    if (deadline < 0 || c.deadline < deadline) deadline = c.deadline;
    ++i;
  }
  return deadline;
}

void ModemDaemon::run(int stop_fd) {
  // Each thread of a bank serves a few lines; lines are dealt out in turn,
  // so that the first callers the hunt places land on different threads.
  size_t lines = lines_.size();
  // Rounded up: if a thread took 8 lines, 9 lines would ask for (9 + 7) / 8 = 2 threads. A
  // hardware_concurrency of 0 means unknown and sets no cap.
  size_t threads = (lines + LINES_PER_THREAD - 1) / LINES_PER_THREAD;
  unsigned cpus = std::thread::hardware_concurrency();
  if (cpus > 0 && threads > cpus) threads = cpus;
  if (threads < 1) threads = 1;
  for (size_t t = 0; t < threads; ++t) {
    auto loop = std::make_unique<Loop>();
    loop->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    loop->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (loop->epoll_fd < 0 || loop->wake_fd < 0) {
      modem_log(std::string("epoll failed: ") + std::strerror(errno));
      // Kept even though it failed, so that close_all closes whichever descriptor was created.
      loops_.push_back(std::move(loop));
      return;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = tag(Kind::WAKE, 0);
    epoll_ctl(loop->epoll_fd, EPOLL_CTL_ADD, loop->wake_fd, &ev);
    loops_.push_back(std::move(loop));
  }
  for (size_t n = 0; n < lines; ++n) {
    Line& line = *lines_[n];
    line.loop = loops_[n % threads].get();
    line.loop->lines.push_back(&line);
    if (line.line_listener >= 0) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = tag(Kind::LINE_LISTENER, n);
      epoll_ctl(line.loop->epoll_fd, EPOLL_CTL_ADD, line.line_listener, &ev);
    }
  }
  Loop& first = *loops_[0];
  auto listen_on = [&](int fd, Kind kind) {
    if (fd < 0) return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = tag(kind, 0);
    epoll_ctl(first.epoll_fd, EPOLL_CTL_ADD, fd, &ev);
  };
  listen_on(stop_fd, Kind::STOP);
  listen_on(telnet_listener_, Kind::TELNET);
  listen_on(raw_listener_, Kind::RAW);
  listen_on(ip232_listener_, Kind::IP232);

  for (size_t t = 1; t < threads; ++t) {
    Loop& loop = *loops_[t];
    loop.thread = std::thread([this, &loop] { serve(loop, -1); });
  }
  serve(first, stop_fd);
  // Set before the wakes, so a woken thread finds it after epoll_wait; the eventfd keeps its
  // count, so a wake sent before the thread sleeps is not lost.
  stopping_ = true;
  for (size_t t = 1; t < threads; ++t) {
    wake(*loops_[t]);
    loops_[t]->thread.join();
  }
}

// Loops until stopped: service the lines, sleep until an event or the earliest deadline, then take
// what is ready. Input is only handed to the modems here; the service step of the next pass sends
// what comes of it. No line mutex is held while sleeping. The stop_fd is -1 on the loops after the
// first.
void ModemDaemon::serve(Loop& loop, int stop_fd) {
  constexpr int MAX_EVENTS = 64;
  epoll_event events[MAX_EVENTS];
  for (;;) {
    int64_t now = monotonic_ms();
    int64_t deadline = -1;
    auto consider = [&](int64_t due) {
      if (due >= 0 && (deadline < 0 || due < deadline)) deadline = due;
    };
    for (Line* line : loop.lines) {
      std::lock_guard<std::mutex> lock(line->mutex);
      consider(service(*line, now));
    }
    consider(service_closing(loop, now));

    int timeout = -1;
    // Due at 1500 with now at 1000 gives 500 ms; a deadline already past gives 0, a check without
    // waiting. With no deadline the wait has no time limit.
    if (deadline >= 0) timeout = static_cast<int>(deadline > now ? deadline - now : 0);
    int rc = epoll_wait(loop.epoll_fd, events, MAX_EVENTS, timeout);
    if (rc < 0 && errno != EINTR) {
      modem_log(std::string("epoll failed: ") + std::strerror(errno));
      stopping_ = true;
      // The first loop must return for run to join the others, so a failing thread wakes it.
      if (stop_fd < 0) wake(*loops_[0]);
      return;
    }
    if (stopping_) return;
    now = monotonic_ms();
    if (rc <= 0) continue;
    // New connections first, then what the connections of the lines say.
    for (int i = 0; i < rc; ++i) {
      uint64_t t = events[i].data.u64;
      auto kind = static_cast<Kind>(t >> 32);
      size_t at = static_cast<size_t>(t & 0xffffffffu);
      switch (kind) {
        case Kind::STOP:
          return;
        case Kind::WAKE: {
          uint64_t count;
          // Empties the counter, or epoll would report it again at once; the work itself is done
          // by service in the next pass.
          ssize_t r = read(loop.wake_fd, &count, sizeof count);
          (void)r;
          break;
        }
        case Kind::TELNET:
          accept_caller(telnet_listener_, true, now);
          break;
        case Kind::RAW:
          accept_caller(raw_listener_, false, now);
          break;
        case Kind::IP232: {
          std::lock_guard<std::mutex> lock(lines_[0]->mutex);
          accept_host(*lines_[0], ip232_listener_, now);
          changed(*lines_[0]);
          break;
        }
        case Kind::LINE_LISTENER: {
          Line& line = *lines_[at];
          std::lock_guard<std::mutex> lock(line.mutex);
          accept_host(line, line.line_listener, now);
          break;
        }
        default:
          break;
      }
    }
    constexpr uint32_t READY = EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP;
    for (int i = 0; i < rc; ++i) {
      uint64_t t = events[i].data.u64;
      auto kind = static_cast<Kind>(t >> 32);
      // Events with EPOLLOUT alone are skipped, since the next service pass flushes anyway.
      if ((kind != Kind::HOST && kind != Kind::CALLER) || !(events[i].events & READY)) continue;
      Line& line = *lines_[static_cast<size_t>(t & 0xffffffffu)];
      std::lock_guard<std::mutex> lock(line.mutex);
      // The connection may have changed since it was reported; a read of
      // its successor finds nothing or what is really there.
      if (kind == Kind::HOST && line.host.fd >= 0) read_host(line, now);
      if (kind == Kind::CALLER && line.caller.fd >= 0) read_caller(line, now);
    }
  }
}

}  // namespace marlin
