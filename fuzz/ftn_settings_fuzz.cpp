// FTN.CFG and network addresses of any bytes: the parsers must never read
// out of range, and what they take must come out again as it went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/ftn_address.h"
#include "data/ftn_settings.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (std::optional<FtnSettings> s = parse_ftn_settings(bytes, &error)) {
    const std::string text = ftn_settings_text(*s);
    std::optional<FtnSettings> again = parse_ftn_settings(text);
    if (!again || ftn_settings_text(*again) != text) std::abort();
    if (s->origin.size() > FTN_ORIGIN_MAX) std::abort();
  } else if (error.rfind("line ", 0) != 0 && error.rfind("longer than", 0) != 0) {
    std::abort();
  }
  if (std::optional<FtnAddress> a = parse_ftn_address(bytes)) {
    if (a->zone == 0 || a->net == 0) std::abort();
    if (parse_ftn_address(format_ftn_address(*a)) != a) std::abort();
  }
  return 0;
}
