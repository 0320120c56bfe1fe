#include "files/catalog_backward.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace marlin {

namespace {

// The first block is about a page; each further one is four times as large, up
// to 64 KB.
constexpr uint32_t FIRST_BLOCK_RECORDS = 32;
constexpr uint32_t LAST_BLOCK_RECORDS = 1024;

}  // namespace

const uint8_t* CatalogBackward::read_block_ending(uint32_t n) {
  if (n == 0 || n > count_ || !cat_.is_open()) return nullptr;
  // The block that ends with record n.
  next_size_ = next_size_ == 0 ? FIRST_BLOCK_RECORDS : std::min(LAST_BLOCK_RECORDS, next_size_ * 4);
  const uint32_t size = std::min(next_size_, n);
  first_ = n - size + 1;
  block_.resize(static_cast<size_t>(size) * CATALOG_RECORD_SIZE);
  const off_t at = static_cast<off_t>(first_ - 1) * static_cast<off_t>(CATALOG_RECORD_SIZE);
  size_t done = 0;
  while (done < block_.size()) {
    ssize_t r = ::pread(cat_.fd(), block_.data() + done, block_.size() - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  whole_ = static_cast<uint32_t>(done / CATALOG_RECORD_SIZE);
  if (n >= first_ + whole_) return nullptr;
  return block_.data() + static_cast<size_t>(n - first_) * CATALOG_RECORD_SIZE;
}

}  // namespace marlin
