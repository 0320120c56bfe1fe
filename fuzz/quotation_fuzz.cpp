// A quotation file and its index as a sysop (or a damaged disk) may leave
// them: any bytes, any offset. The shown text never holds more than the file,
// the next offset lies within the file or is 0, and walking the rotation from
// 0 comes round again without reading out of range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/quotation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t index_len = data[0] % 16;
  if (size < 1 + index_len) return 0;
  std::string_view index(reinterpret_cast<const char*>(data + 1), index_len);
  std::string_view text(reinterpret_cast<const char*>(data + 1 + index_len), size - 1 - index_len);

  uint32_t offset = marlin::quotation_offset(index);
  std::string shown;
  uint32_t next = marlin::quotation_take(text, offset, shown);
  if (shown.size() > text.size()) __builtin_trap();
  if (next > text.size()) __builtin_trap();

  // From the start the offsets only grow until the rotation begins again.
  uint32_t at = 0;
  for (size_t steps = 0; steps <= text.size() + 1; ++steps) {
    shown.clear();
    uint32_t n = marlin::quotation_take(text, at, shown);
    if (n == 0) return 0;
    if (n <= at || n > text.size()) __builtin_trap();
    at = n;
  }
  __builtin_trap();
}
