/*
 * Both directions are plain strings: a read takes bytes off the front without blocking, and a
 * write appends.
 */
#include "platform/fake_line.h"

#include <cstring>

namespace marlin {

size_t FakeLine::read(uint8_t* buf, size_t n) {
  size_t k = input.size() < n ? input.size() : n;
  std::memcpy(buf, input.data(), k);
  input.erase(0, k);
  return k;
}

void FakeLine::write(const uint8_t* buf, size_t n) {
  output.append(reinterpret_cast<const char*>(buf), n);
}

}  // namespace marlin
