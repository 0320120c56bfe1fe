// The modem's blocklist: any file text parses within its bounds, every rule
// it keeps is a clean network, the same text gives the same list, and
// addresses taken from the input are matched without misbehaving.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "blocklist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  marlin::BlocklistParse p = marlin::parse_blocklist(text);
  if (p.rules.size() > marlin::BlocklistParse::MAX_RULES) std::abort();
  if (p.problems.size() > marlin::BlocklistParse::MAX_PROBLEMS) std::abort();
  for (const std::string& line : p.problems) {
    if (line.size() > 120) std::abort();
    for (char c : line)
      if (static_cast<unsigned char>(c) < ' ' || c == 127) std::abort();
  }
  for (const marlin::BlockRule& r : p.rules) {
    if (r.prefix < 0 || r.prefix > 128) std::abort();
    if (r.net.masked(r.prefix) != r.net) std::abort();
    if (!r.net.in(r.net, r.prefix)) std::abort();
    auto back = marlin::IpAddress::parse(r.net.text());
    if (!back || *back != r.net) std::abort();
  }
  marlin::BlocklistParse again = marlin::parse_blocklist(text);
  if (again.rules.size() != p.rules.size() || again.problems != p.problems) std::abort();
  // The input's first 16 bytes as an address to look up.
  marlin::IpAddress probe;
  for (size_t i = 0; i < 16 && i < size; ++i) probe.bytes[i] = data[i];
  bool hit = marlin::blocklist_matches(p.rules, probe);
  if (hit && p.rules.empty()) std::abort();
  return 0;
}
