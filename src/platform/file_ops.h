// Copying and moving files by name (never through a command processor), and
// the free space of a disk.
#pragma once

#include <cstdint>
#include <string>

namespace marlin {

// Copies the bytes of `from` into `to`, replacing an existing `to`; 0, or -1
// when `from` cannot be opened, `to` cannot be created or a write fails. The
// copy goes to a temporary name beside `to` and is renamed into place, so a
// failed copy leaves an existing `to` as it was.
int copy_file(const std::string& from, const std::string& to);
// copy_file, then `from` deleted; 0, or -1. A move within one file system is
// a rename.
int move_file(const std::string& from, const std::string& to);
// Free bytes on the disk holding `path`, 0 when it cannot be queried.
uint64_t free_disk_space(const std::string& path = ".");

}  // namespace marlin
