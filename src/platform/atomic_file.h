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
  // The file is made only when there is none: when one has appeared by the
  // time the new content is whole, nothing is replaced and the write fails
  // with errno EEXIST. For the first write of a file that is otherwise
  // replaced under its lock (there is no lock to take before it exists).
  bool create_only = false;
};

// The temporary name the writer uses beside `path` in process `pid`:
// PATH.tmp<pid>-<attempt>. A name that ends in this pattern belongs to the
// writer; atomic_temp_owner gives its pid (0 for any other name).
std::string atomic_temp_name(const std::string& path, long pid, int attempt);
long atomic_temp_owner(std::string_view name);

// Writes `bytes` as `path`. False on failure, with `error` (when given) saying
// which step failed: "cannot create a file beside PATH: ...", "cannot keep the
// permissions of PATH: ...", "cannot write PATH: ...", "cannot replace PATH: ...".
// The new content is synced to the disk before it takes the old one's place,
// and the rename is synced too, so that a crash leaves one file or the other.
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
