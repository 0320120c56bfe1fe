// Arbitrary bytes as UTF-8 text to the PC character set and back: never out
// of range, and PC text always survives the round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string pc = marlin::utf8_to_cp437(in);
  if (pc.size() > in.size()) std::abort();
  if (marlin::utf8_to_cp437(marlin::cp437_to_utf8(in)) != in) std::abort();
  (void)pc;
  return 0;
}
