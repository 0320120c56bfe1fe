#include "data/callers.h"

namespace marlin {

CallerRecord caller_record_from_bytes(const uint8_t* data, size_t n) {
  CallerRecord r;
  r.image = ByteImage(data, n, CALLER_RECORD_SIZE);
  return r;
}

std::string lastcall_line_from_bytes(const uint8_t* data, size_t n) {
  std::string line;
  for (size_t i = 0; i < n && line.size() < LASTCALL_LINE_MAX; ++i) {
    uint8_t c = data[i];
    if (c < 32 || c >= 127) break;
    line.push_back(static_cast<char>(c));
  }
  return line;
}

}  // namespace marlin
