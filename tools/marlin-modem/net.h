// Sockets of the modem: listeners for callers and hosts, non-blocking
// reads and writes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ip_address.h"

namespace marlin {

// A TCP listener on "ADDR:PORT" ("[v6addr]:PORT" for IPv6); -1 and an error
// text on failure. `bound` receives the address actually bound.
int tcp_listen(const std::string& spec, std::string& bound, std::string& error);
// A Unix-domain stream listener at `path`. A stale socket left by a dead
// modem is replaced; a live one, or a file that is not a socket, is an error.
int unix_listen(const std::string& path, std::string& error);
// Accepts one connection, non-blocking, close-on-exec; -1 if none. `peer`
// names the peer for the log; `address`, when given, receives its IP address
// (nothing for a Unix-domain peer).
int accept_nonblocking(int listener, std::string& peer,
                       std::optional<IpAddress>* address = nullptr);
void set_nodelay(int fd);

// Writes as much of `buf` as the socket takes now and removes it from the
// front; false when the peer is gone.
bool flush_some(int fd, std::string& buf);
// Reads what is there into `out`; returns bytes read, 0 at end of stream, -1
// on error, -2 when nothing waits.
long read_some(int fd, char* buf, size_t n);

}  // namespace marlin
