#include "platform/line_ip232.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace marlin {

Ip232Line::Ip232Line(int fd) : FdLine(fd, fd, true) {}

void Ip232Line::take_in(const uint8_t* raw, size_t n) {
  decoded_.clear();
  decoder_.feed(raw, n, decoded_, [this](uint8_t b) {
    // Bits other than carrier and ring carry nothing we know of.
    status_ = static_cast<uint8_t>(b & (IP232_CARRIER | IP232_RING));
  });
  append_input(reinterpret_cast<const uint8_t*>(decoded_.data()), decoded_.size());
}

void Ip232Line::encode_out(const uint8_t* data, size_t n, std::string& queue) {
  // Output comes a character at a time: the plain byte goes straight in.
  if (n == 1 && data[0] != IP232_ESCAPE) {
    queue.push_back(static_cast<char>(data[0]));
    ++queued_;
    return;
  }
  size_t before = queue.size();
  ip232_encode(data, n, queue);
  queued_ += queue.size() - before;
}

void Ip232Line::on_sent(const uint8_t* p, size_t n) {
  // Whether the bytes sent now end inside a 255 pair depends only on the run
  // of 255s they end with: any other byte ends a pair (data or control) or
  // stands alone, so the run starts outside one and each 255 flips it.
  size_t run = 0;
  while (run < n && p[n - 1 - run] == IP232_ESCAPE) ++run;
  bool odd = (run & 1) != 0;
  sent_mid_escape_ = run == n ? (sent_mid_escape_ != odd) : odd;
  sent_ += n;
}

bool Ip232Line::carrier() {
  look();
  return !ended() && (status_ & IP232_CARRIER) != 0;
}

bool Ip232Line::ring() {
  look();
  return !ended() && (status_ & IP232_RING) != 0;
}

void Ip232Line::set_dtr(bool on) {
  if (ended()) return;
  dtr_ = on;
  std::string c = ip232_control(on ? IP232_DTR_UP : IP232_DTR_DOWN);
  queue_raw(c);
  queued_ += c.size();
  control_end_ = queued_;
  pump();
}

void Ip232Line::keep_call_at_close() {
  if (ended()) return;
  std::string c = ip232_control(IP232_KEEP_CALL);
  queue_raw(c);
  queued_ += c.size();
  pump();
}

void Ip232Line::discard_output() {
  // The modem must never see half an escape pair, and a DTR change that has
  // not gone out yet is not data: it still goes.
  bool resend_control = control_end_ > sent_;
  std::string keep;
  if (sent_mid_escape_ && out_off_ < out_.size()) keep.push_back(out_[out_off_]);
  FdLine::discard_output();
  queued_ = sent_;
  if (!keep.empty()) {
    queue_raw(keep);
    queued_ += keep.size();
  }
  if (resend_control) {
    std::string c = ip232_control(dtr_ ? IP232_DTR_UP : IP232_DTR_DOWN);
    queue_raw(c);
    queued_ += c.size();
    control_end_ = queued_;
  }
}

namespace {

void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<Line> open_modem_line(const std::string& path, const std::string& base_dir,
                                      std::string* error) {
  std::string full = path;
  if (!full.empty() && full[0] != '/' && !base_dir.empty()) full = base_dir + "/" + full;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (full.empty() || full.size() >= sizeof addr.sun_path) {
    set_error(error, "modem socket path is empty or too long: " + full);
    return nullptr;
  }
  std::memcpy(addr.sun_path, full.c_str(), full.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    set_error(error, errno_text("socket"));
    return nullptr;
  }
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    set_error(error, errno_text("cannot reach the modem at " + full));
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return std::make_unique<Ip232Line>(fd);
}

std::unique_ptr<Line> open_ip232_line(const std::string& host_port, std::string* error) {
  std::string host, port;
  size_t colon = host_port.rfind(':');
  if (colon == std::string::npos || colon + 1 >= host_port.size()) {
    set_error(error, "ip232 needs HOST:PORT: " + host_port);
    return nullptr;
  }
  host = host_port.substr(0, colon);
  port = host_port.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) {
    set_error(error, "ip232 needs HOST:PORT: " + host_port);
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int g = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  if (g != 0) {
    set_error(error, "ip232 " + host_port + ": " + ::gai_strerror(g));
    return nullptr;
  }
  std::string why = "ip232 " + host_port + ": no address";
  int fd = -1;
  for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) continue;
    int r = ::connect(s, a->ai_addr, a->ai_addrlen);
    if (r < 0 && errno == EINPROGRESS) {
      // A modem that does not answer within a few seconds is not there.
      pollfd p{s, POLLOUT, 0};
      int k;
      do {
        k = ::poll(&p, 1, 5000);
      } while (k < 0 && errno == EINTR);
      int soerr = 0;
      socklen_t len = sizeof soerr;
      if (k == 1 && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0 && soerr == 0) {
        r = 0;
      } else {
        errno = k == 0 ? ETIMEDOUT : (soerr ? soerr : errno);
      }
    }
    if (r == 0) {
      fd = s;
    } else {
      why = errno_text("ip232 " + host_port);
      ::close(s);
    }
  }
  ::freeaddrinfo(list);
  if (fd < 0) {
    set_error(error, why);
    return nullptr;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return std::make_unique<Ip232Line>(fd);
}

}  // namespace marlin
