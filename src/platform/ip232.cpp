#include "platform/ip232.h"

namespace marlin {

void ip232_encode(const uint8_t* data, size_t n, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    out.push_back(static_cast<char>(data[i]));
    if (data[i] == IP232_ESCAPE) out.push_back(static_cast<char>(IP232_ESCAPE));
  }
}

std::string ip232_control(uint8_t value) {
  std::string s;
  s.push_back(static_cast<char>(IP232_ESCAPE));
  s.push_back(static_cast<char>(value));
  return s;
}

}  // namespace marlin
