/*
 * Opens listening sockets, accepts connections from them and moves bytes over the resulting
 * descriptors. An address is split and checked before the resolver sees it, and the address really
 * bound is turned back into the same ADDR:PORT form. Listeners and accepted sockets are
 * non-blocking, so the read and write helpers treat a socket that is not ready as a normal
 * outcome. A returned descriptor belongs to the caller; on failure the listener functions close
 * what they opened.
 */
#include "net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/leading_int.h"

namespace marlin {

namespace {

// Splits at the last colon, or for a bracketed host at the colon right after the bracket:
// "[::1]:2323" has its bracket at index 4, giving host "::1" and port "2323". The host may be
// empty, as in ":2323"; the port may not.
bool split_host_port(const std::string& spec, std::string& host, std::string& port) {
  size_t colon;
  if (!spec.empty() && spec[0] == '[') {
    size_t close = spec.find(']');
    if (close == std::string::npos || close + 1 >= spec.size() || spec[close + 1] != ':')
      return false;
    host = spec.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = spec.rfind(':');
    if (colon == std::string::npos) return false;
    host = spec.substr(0, colon);
  }
  port = spec.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  LeadingInt n = leading_int(port, {.blanks = "", .signs = ""});
  return n.end == port.size() && n.value <= 65535;
}

std::string describe(const sockaddr* sa) {
  char host[NI_MAXHOST], serv[NI_MAXSERV];
  socklen_t len = sa->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  // The numeric flags keep this from waiting on a name server.
  if (getnameinfo(sa, len, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  if (sa->sa_family == AF_INET6) return std::string("[") + host + "]:" + serv;
  return std::string(host) + ":" + serv;
}

}  // namespace

int tcp_listen(const std::string& spec, std::string& bound, std::string& error) {
  std::string host, port;
  if (!split_host_port(spec, host, port)) {
    error = "bad address " + spec + " (want ADDR:PORT)";
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  // A null host together with AI_PASSIVE yields the wildcard address, so ":2323" listens on all
  // interfaces.
  int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &res);
  if (rc != 0) {
    error = "cannot resolve " + spec + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  std::string last = "no address";
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last = std::strerror(errno);
      continue;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 8) == 0) break;
    // Keep the error text before close, which may change errno.
    last = std::strerror(errno);
    close(fd);
    fd = -1;
  }
  freeaddrinfo(res);
  if (fd < 0) {
    error = "cannot listen on " + spec + ": " + last;
    return -1;
  }
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // Ask the socket rather than repeat the spec: with port 0 the kernel has chosen the port.
  getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  bound = describe(reinterpret_cast<sockaddr*>(&ss));
  return fd;
}

int unix_listen(const std::string& path, std::string& error) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path and its terminating null must both fit in sun_path, hence >= and not >.
  if (path.size() >= sizeof addr.sun_path) {
    error = "socket path too long: " + path;
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at this path counts as not a socket and is
  // left alone.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      error = path + " exists and is not a socket";
      return -1;
    }
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The file alone does not tell whether its owner still runs; a connection that succeeds does.
    bool live = probe >= 0 &&
                connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) close(probe);
    if (live) {
      error = path + " is in use by another modem";
      return -1;
    }
    // bind fails on a path that exists, so the stale socket has to go first.
    unlink(path.c_str());
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, 4) != 0) {
    error = "cannot listen on " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

int accept_nonblocking(int listener, std::string& peer, std::optional<IpAddress>* address) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  int fd = accept4(listener, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return -1;
  if (address) *address = IpAddress::from_sockaddr(reinterpret_cast<sockaddr*>(&ss));
  if (ss.ss_family == AF_INET || ss.ss_family == AF_INET6) {
    peer = describe(reinterpret_cast<sockaddr*>(&ss));
  } else {
    peer = "local";
  }
  return fd;
}

void set_nodelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool flush_some(int fd, std::string& buf) {
  size_t done = 0;
  while (done < buf.size()) {
    // MSG_NOSIGNAL makes a closed peer an error return here instead of a SIGPIPE that would end
    // the process.
    ssize_t n = send(fd, buf.data() + done, buf.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full socket is not a failure: if 6 of 10 bytes went out, the last 4 stay in `buf` for the
    // next call.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    buf.erase(0, done);
    return false;
  }
  buf.erase(0, done);
  return true;
}

// `n` must be above zero, since a zero-length read also returns 0 and would look like end of
// stream.
long read_some(int fd, char* buf, size_t n) {
  for (;;) {
    ssize_t r = recv(fd, buf, n, 0);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -2;
    return -1;
  }
}

}  // namespace marlin
