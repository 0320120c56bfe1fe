/*
 * Keeps the limit in capacity_ rather than in the vector, whose own capacity may be larger, so
 * append refuses exactly at the limit.
 */
#include "messages/number_list.h"

#include <algorithm>

namespace marlin {

int NumberList::append(uint16_t value) {
  if (values_.size() >= capacity_) return 0;
  values_.push_back(value);
  return 1;
}

uint16_t NumberList::pop() {
  if (values_.empty()) return 0;
  uint16_t v = values_.back();
  values_.pop_back();
  return v;
}

size_t NumberList::find(uint16_t value) const {
  auto it = std::find(values_.begin(), values_.end(), value);
  // Indexes start at 1, which leaves 0 free for "not found".
  return it == values_.end() ? 0 : static_cast<size_t>(it - values_.begin()) + 1;
}

void NumberList::grow(size_t capacity) {
  if (capacity <= capacity_) return;
  capacity_ = capacity;
  values_.reserve(capacity);
}

}  // namespace marlin
