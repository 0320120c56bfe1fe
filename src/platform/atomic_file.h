// Replacing a file so that readers only ever see the old one whole or the new
// one whole: the content goes to a temporary name beside the file, is written
// completely (interrupted writes resumed) and synced to the disk, and is then
// renamed over the file. On any failure the temporary file is removed and the
// old file is left as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace marlin {

struct AtomicWriteOptions {
  // A new file is created readable by its owner only (else 0666 less the umask).
  bool private_file = false;
  // The mode of the new file; -1: the replaced file's own mode, when there is one.
  int mode = -1;
};

// Writes `bytes` as `path`. False on failure, with `error` (when given) saying
// which step failed: "cannot create a file beside PATH: ...", "cannot keep the
// permissions of PATH: ...", "cannot write PATH: ...", "cannot replace PATH: ...".
bool write_file_atomic(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                       const AtomicWriteOptions& options = {});
// The same with the content written by `fill` onto the temporary file's
// descriptor (for contents too large to hold, such as a copied file); fill
// returns false on a failure (errno set).
bool write_file_atomic(const std::string& path, const std::function<bool(int fd)>& fill,
                       std::string* error = nullptr, const AtomicWriteOptions& options = {});

// Writes all `n` bytes, resuming after interruptions and short writes.
bool write_all(int fd, const void* data, size_t n);

}  // namespace marlin
