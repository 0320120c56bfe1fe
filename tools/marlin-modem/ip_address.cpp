/*
 * Brings address text and socket addresses into one 16-byte form. Both ways in, parse and
 * from_sockaddr, put IPv4 through mapped, so masking and matching work on plain bytes without
 * asking the family. Only the loopback test and the text output look at the family again.
 */
#include "ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace marlin {

namespace {

constexpr uint8_t V4_MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

IpAddress mapped(const uint8_t v4[4]) {
  IpAddress a;
  std::memcpy(a.bytes.data(), V4_MAPPED, 12);
  std::memcpy(a.bytes.data() + 12, v4, 4);
  return a;
}

}  // namespace

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  // inet_pton wants a terminated string; no address text is longer than this.
  char buf[INET6_ADDRSTRLEN + 1];
  if (text.empty() || text.size() >= sizeof buf) return std::nullopt;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  if (std::memchr(buf, '\0', text.size()) != nullptr) return std::nullopt;
  if (text.find(':') == std::string_view::npos) {
    uint8_t v4[4];
    if (inet_pton(AF_INET, buf, v4) != 1) return std::nullopt;
    return mapped(v4);
  }
  IpAddress a;
  if (inet_pton(AF_INET6, buf, a.bytes.data()) != 1) return std::nullopt;
  return a;
}

std::optional<IpAddress> IpAddress::from_sockaddr(const sockaddr* sa) {
  if (sa == nullptr) return std::nullopt;
  if (sa->sa_family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, sa, sizeof in);
    uint8_t v4[4];
    std::memcpy(v4, &in.sin_addr, 4);
    return mapped(v4);
  }
  if (sa->sa_family == AF_INET6) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, sa, sizeof in6);
    IpAddress a;
    std::memcpy(a.bytes.data(), &in6.sin6_addr, 16);
    return a;
  }
  return std::nullopt;
}

bool IpAddress::is_v4() const { return std::memcmp(bytes.data(), V4_MAPPED, 12) == 0; }

bool IpAddress::is_loopback() const {
  if (is_v4()) return bytes[12] == 127;
  for (size_t i = 0; i < 15; ++i)
    if (bytes[i] != 0) return false;
  return bytes[15] == 1;
}

// Prefixes count over all 16 bytes, so an IPv4 /8 is 96 + 8 = 104 here. Values outside 0..128 are
// clamped.
IpAddress IpAddress::masked(int prefix) const {
  if (prefix < 0) prefix = 0;
  if (prefix > 128) prefix = 128;
  IpAddress m = *this;
  for (int i = 0; i < 16; ++i) {
    int keep = prefix - i * 8;  // bits of this byte that stay
    if (keep >= 8) continue;
    // With prefix 20, byte 2 has keep = 4 and is masked with 0xf0; the bytes after it become 0.
    m.bytes[static_cast<size_t>(i)] &= keep <= 0 ? 0 : static_cast<uint8_t>(0xff << (8 - keep));
  }
  return m;
}

// Both sides are masked, so bits of `net` beyond the prefix do not matter.
bool IpAddress::in(const IpAddress& net, int prefix) const {
  return masked(prefix) == net.masked(prefix);
}

std::string IpAddress::text() const {
  char buf[INET6_ADDRSTRLEN];
  if (is_v4()) {
    inet_ntop(AF_INET, bytes.data() + 12, buf, sizeof buf);
  } else {
    inet_ntop(AF_INET6, bytes.data(), buf, sizeof buf);
  }
  return buf;
}

}  // namespace marlin
