/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target. The
 * string overload wraps write_all as a fill callback and hands it to the callback overload, which
 * does the real work. The steps run in a fixed order: create, set the mode, fill, sync, close,
 * rename. Each failing step removes the temporary file and reports through errno, which is
 * therefore saved around the cleanup.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace marlin {

namespace {

// Reads errno for the message, so nothing may change it between the failed call and this one.
bool fail(std::string* error, const char* what, const std::string& path) {
  if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
  return false;
}

int fsync_retrying(int fd) {
  int r;
  do r = ::fsync(fd);
  while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

bool write_all(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // No progress and no error would loop forever; EIO gives the caller's message a reason.
    if (w == 0) {
      errno = EIO;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool write_file_atomic(const std::string& path, std::string_view bytes, std::string* error,
                       const AtomicWriteOptions& options) {
  return write_file_atomic(
      path, [bytes](int fd) { return write_all(fd, bytes.data(), bytes.size()); }, error, options);
}

bool write_file_atomic(const std::string& path, const std::function<bool(int fd)>& fill, std::string* error,
                       const AtomicWriteOptions& options) {
  struct stat old{};
  const bool replacing = ::stat(path.c_str(), &old) == 0;
  std::string tmp;
  UniqueFd fd;
  // A name of this process's own: two programs replacing the file at once
  // never write into each other's temporary file.
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    tmp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd.reset(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.private_file ? 0600 : 0666));
    // Only a name already taken is worth another attempt; other errors would recur.
    if (!fd && errno != EEXIST) break;
  }
  if (!fd) return fail(error, "cannot create a file beside", path);
  // Closing and unlinking may overwrite errno, so the cause of the failure is kept across them.
  auto give_up = [&](const char* what) {
    int saved = errno;
    fd.reset();
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, what, path);
  };
  // An explicit mode wins, then the replaced file's; -1 leaves what open gave, less the umask.
  const int mode = options.mode >= 0 ? options.mode : replacing ? static_cast<int>(old.st_mode & 07777) : -1;
  if (mode >= 0 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0)
    return give_up("cannot keep the permissions of");
  if (!fill(fd.get())) return give_up("cannot write");
  if (fsync_retrying(fd.get()) != 0) return give_up("cannot write");
  // A close can still report a failed write, so it is checked before the rename exposes the new
  // content.
  if (!fd.close()) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, "cannot write", path);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail(error, "cannot replace", path);
  }
  return true;
}

}  // namespace marlin
