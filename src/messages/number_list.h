// A bounded list of 16-bit values numbered from 1: the board of every header
// position (the board index) and the message numbers of a reply chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marlin {

class NumberList {
 public:
  NumberList() = default;
  explicit NumberList(size_t capacity) : capacity_(capacity) { values_.reserve(capacity); }

  size_t capacity() const { return capacity_; }
  size_t count() const { return values_.size(); }

  // 1, or 0 when the list is full.
  int append(uint16_t value);
  // The last value, removed; 0 when the list is empty.
  uint16_t pop();
  // Index (from 1) of the first entry equal to `value`, or 0.
  size_t find(uint16_t value) const;
  // Entry i (from 1); 0 for an index outside the entries.
  uint16_t get(size_t i) const { return i >= 1 && i <= values_.size() ? values_[i - 1] : 0; }
  // Raises the capacity (never lowers it).
  void grow(size_t capacity);
  void clear() { values_.clear(); }

 private:
  size_t capacity_ = 0;
  std::vector<uint16_t> values_;
};

}  // namespace marlin
