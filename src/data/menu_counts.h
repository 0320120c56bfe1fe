// Storing the selection counts of a menu while other nodes use the same
// file: each node adds what its callers chose to the counts on disk, under
// the file's lock, instead of writing back the table it read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/menu_entry.h"
#include "platform/environment.h"

namespace marlin {

enum class MenuCountsResult {
  stored,       // the counts on disk grew by this node's selections
  changed,      // the file no longer holds the entries that were read: nothing written
  held,         // another node held the file past the lock's wait: nothing written
  unavailable,  // the file could not be opened, read or written
};

// `table` is the menu as read from `name` (completed in place) with this
// node's selections counted into it; `counts_read` holds each entry's count
// as it was read. Under the file's lock, when every entry on disk still
// matches `table` but for its count (other nodes change only counts; the
// sysop's editor may change anything), each count on disk grows by what the
// entry's count grew here, written in place. On `stored` both `table` and
// `counts_read` hold the counts now on disk.
MenuCountsResult menu_counts_add(Environment& env, const std::string& home_dir, std::string& name,
                                 std::vector<MenuEntry>& table, std::vector<uint32_t>& counts_read);

// The counts of `table`, for `counts_read`.
std::vector<uint32_t> menu_counts_of(const std::vector<MenuEntry>& table);

}  // namespace marlin
