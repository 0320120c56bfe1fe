// An open catalog read from its last record down to its first in blocks, so
// that a listing, which runs newest first, shows its first page after one
// small read and holds no more than one block whatever the catalog's size.
#pragma once

#include <cstdint>
#include <vector>

#include "files/catalog.h"

namespace marlin {

class CatalogBackward {
 public:
  // Records `count` down to 1 of `cat` (the count taken when it was opened:
  // records appended since are not read).
  CatalogBackward(Catalog& cat, uint32_t count) : cat_(cat), count_(count) {}

  // The 64 bytes of record n, asked for from `count` downwards; null when
  // they could not be read.
  const uint8_t* record(uint32_t n) {
    if (first_ != 0 && n >= first_ && n < first_ + whole_)
      return block_.data() + static_cast<size_t>(n - first_) * CATALOG_RECORD_SIZE;
    return read_block_ending(n);
  }

 private:
  const uint8_t* read_block_ending(uint32_t n);

  Catalog& cat_;
  uint32_t count_;
  std::vector<uint8_t> block_;
  uint32_t first_ = 0;   // the block's lowest record; 0: none read
  uint32_t whole_ = 0;   // whole records read from first_ up
  uint32_t next_size_ = 0;
};

}  // namespace marlin
