/*
 * Turns address text into four 16-bit values and back. The parser walks one cursor through the
 * text: value_at and take move it only on success, and the first miss ends the parse with nothing,
 * so a half-read address never gets out.
 */
#include "data/ftn_address.h"

#include "platform/leading_int.h"

namespace marlin {

namespace {

// One value at `at`: 1 to 5 digits, at most 65535; `at` moves past it.
std::optional<uint16_t> value_at(std::string_view text, size_t& at) {
  std::string_view rest = text.substr(at);
  LeadingInt n = leading_int(rest, {.blanks = "", .signs = "", .cap = 65535});
  // The digit count includes leading zeros: 00001 gives 1, while 000001 is refused although its
  // value is small.
  if (!n.digits || n.over || n.end > 5) return std::nullopt;
  at += n.end;
  return static_cast<uint16_t>(n.value);
}

bool take(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::optional<FtnAddress> parse_ftn_address(std::string_view text) {
  if (text.size() > FTN_ADDRESS_MAX_TEXT) return std::nullopt;
  FtnAddress a;
  size_t at = 0;
  std::optional<uint16_t> zone = value_at(text, at);
  if (!zone || !take(text, at, ':')) return std::nullopt;
  std::optional<uint16_t> net = value_at(text, at);
  if (!net || !take(text, at, '/')) return std::nullopt;
  std::optional<uint16_t> node = value_at(text, at);
  if (!node) return std::nullopt;
  // Starts as 0 so that an absent point passes the check below; a '.' without a valid number after
  // it leaves nothing here and fails.
  std::optional<uint16_t> point = uint16_t{0};
  if (take(text, at, '.')) point = value_at(text, at);
  if (!point || at != text.size() || *zone == 0 || *net == 0) return std::nullopt;
  a.zone = *zone;
  a.net = *net;
  a.node = *node;
  a.point = *point;
  return a;
}

std::string format_ftn_address(const FtnAddress& a) {
  std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point) text += "." + std::to_string(a.point);
  return text;
}

}  // namespace marlin
