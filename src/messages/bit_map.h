// A fixed number of bits, allocated clear: the combined boards (bit b - 1 for
// board b) and the marked and shown messages (bit p - 1 for position p). A bit
// outside the map cannot be set and tests clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marlin {

class BitMap {
 public:
  BitMap() = default;
  explicit BitMap(size_t bits) : bits_(bits), bytes_((bits + 7) / 8, 0) {}

  size_t size() const { return bits_; }
  void set(size_t i) {
    if (i < bits_) bytes_[i / 8] = static_cast<uint8_t>(bytes_[i / 8] | (1u << (i % 8)));
  }
  void clear(size_t i) {
    if (i < bits_) bytes_[i / 8] = static_cast<uint8_t>(bytes_[i / 8] & ~(1u << (i % 8)));
  }
  bool test(size_t i) const { return i < bits_ && (bytes_[i / 8] & (1u << (i % 8))) != 0; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  size_t bits_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace marlin
