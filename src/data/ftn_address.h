// The address of a system in a message network: zone:net/node, and .point for
// a point system behind a node. Read strictly from its text form, as settings
// and callers give it, and written back in the same form (".0" left off).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlin {

struct FtnAddress {
  uint16_t zone = 0;   // 1..65535
  uint16_t net = 0;    // 1..65535
  uint16_t node = 0;   // 0..65535
  uint16_t point = 0;  // 0..65535; 0: the node itself

  bool operator==(const FtnAddress&) const = default;
};

// The longest text form: "65535:65535/65535.65535".
constexpr size_t FTN_ADDRESS_MAX_TEXT = 23;

// "Z:N/F" or "Z:N/F.P": decimal digits only (no signs, blanks or a domain),
// each value 0..65535, zone and net at least 1. Nothing for any other text.
std::optional<FtnAddress> parse_ftn_address(std::string_view text);
// "Z:N/F", with ".P" when the point is not 0.
std::string format_ftn_address(const FtnAddress& address);

}  // namespace marlin
