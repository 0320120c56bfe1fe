/*
 * Outgoing bytes are framed by copying whole runs and doubling each escape byte.
 */
#include "platform/ip232.h"

#include <cstring>

namespace marlin {

void ip232_encode(const uint8_t* data, size_t n, std::string& out) {
  size_t i = 0;
  while (i < n) {
    const void* hit = std::memchr(data + i, IP232_ESCAPE, n - i);
    // The run includes the escape itself, so one more push doubles it: 65 255 66 becomes 65 255
    // 255 66.
    size_t end = hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - data) + 1 : n;
    out.append(reinterpret_cast<const char*>(data + i), end - i);
    if (hit) out.push_back(static_cast<char>(IP232_ESCAPE));
    i = end;
  }
}

std::string ip232_control(uint8_t value) {
  std::string s;
  s.push_back(static_cast<char>(IP232_ESCAPE));
  s.push_back(static_cast<char>(value));
  return s;
}

}  // namespace marlin
