// Any bytes from a caller's terminal: the key decoder never reads out of range,
// gives at most two keys a byte, and every key is a character or 128 + scan.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/caller_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  marlin::CallerKeyDecoder d;
  auto check = [](const marlin::CallerKeyDecoder::Result& r) {
    if (r.count < 0 || r.count > 2) std::abort();
    for (int i = 0; i < r.count; ++i) {
      if (r.keys[i] < 0 || r.keys[i] > 255 + 128) std::abort();
      if (r.extended[i] && r.keys[i] < 128) std::abort();
    }
  };
  for (size_t i = 0; i < size; ++i) {
    // A byte of 0xFF stands for a pause long enough to end a sequence.
    check(data[i] == 0xFF ? d.time_out() : d.feed(data[i]));
  }
  check(d.time_out());
  return 0;
}
