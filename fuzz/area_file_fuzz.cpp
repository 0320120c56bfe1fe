// Any bytes as AREA.CTL or AREA.LST: every line the reader gives keeps its
// words and its rest within their limits, and the reader always ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/area_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marlin;
  if (size < 1) return 0;
  size_t third = (data[0] & 1) ? AREA_THIRD_LIST_MAX : AREA_THIRD_CTL_MAX;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  AreaFileReader reader(text, third);
  AreaLine line;
  size_t lines = 0;
  while (reader.next(line)) {
    if (line.first.empty() || line.first.size() > AREA_NAME_MAX || line.second.size() > AREA_DIR_MAX ||
        line.third.size() > third || line.rest.size() > AREA_REST_MAX)
      std::abort();
    // Each line takes at least one byte of the file.
    if (++lines > size) std::abort();
  }
  return 0;
}
