// A caller's address for the modem's limits: IPv4 and IPv6 in one form, an
// IPv4 address kept as its IPv4-mapped IPv6 address (::ffff:a.b.c.d), so that
// a caller reaching a dual-stack listener counts as the same address either
// way and one rule covers both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

namespace marlin {

struct IpAddress {
  std::array<uint8_t, 16> bytes{};

  // "a.b.c.d" or an IPv6 text (inet_pton's forms); nothing for anything else.
  static std::optional<IpAddress> parse(std::string_view text);
  // From an accepted connection's address; nothing unless AF_INET or AF_INET6.
  static std::optional<IpAddress> from_sockaddr(const sockaddr* sa);

  bool is_v4() const;  // an IPv4-mapped address
  // 127.0.0.0/8 (also mapped) and ::1.
  bool is_loopback() const;
  // Whether the first `prefix` bits (0..128) equal those of `net`.
  bool in(const IpAddress& net, int prefix) const;
  // The address with every bit after the first `prefix` cleared.
  IpAddress masked(int prefix) const;
  // Dotted for IPv4, inet_ntop's form for IPv6.
  std::string text() const;

  friend bool operator==(const IpAddress&, const IpAddress&) = default;
  friend auto operator<=>(const IpAddress&, const IpAddress&) = default;
};

}  // namespace marlin
