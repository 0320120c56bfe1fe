#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/leading_int.h"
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

// The directory entry made by a rename is on the disk too (a file system
// that cannot sync a directory is left as it is).
void sync_directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  UniqueFd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d) fsync_retrying(d.get());
}

// Puts `tmp` at `path` only when nothing is there: in one step where the file
// system can, else by a second link, which fails just the same on a name taken.
int place_new(const std::string& tmp, const std::string& path) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(tmp.c_str(), path.c_str()) != 0) return -1;
  ::unlink(tmp.c_str());
  return 0;
}

}  // namespace

std::string atomic_temp_name(const std::string& path, long pid, int attempt) {
  return path + ".tmp" + std::to_string(pid) + "-" + std::to_string(attempt);
}

long atomic_temp_owner(std::string_view name) {
  // From the end: "-<attempt>", then "<pid>" after the last ".tmp".
  const size_t dash = name.find_last_of('-');
  if (dash == std::string_view::npos || dash + 1 >= name.size()) return 0;
  for (size_t i = dash + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return 0;
  const size_t tmp = name.rfind(".tmp", dash);
  if (tmp == std::string_view::npos || tmp == 0) return 0;
  const std::string_view digits = name.substr(tmp + 4, dash - tmp - 4);
  if (digits.empty() || digits.size() > 10 || digits[0] == '0') return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  const LeadingInt n = leading_int(digits, {.blanks = "", .signs = "", .cap = INT32_MAX});
  return n.over ? 0 : static_cast<long>(n.value);
}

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
    tmp = atomic_temp_name(path, ::getpid(), attempt);
    fd.reset(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.private_file ? 0600 : 0666));
    if (!fd && errno != EEXIST) break;
  }
  if (!fd) return fail(error, "cannot create a file beside", path);
  // Removed on every way out but the rename, also when `fill` throws.
  struct Remove {
    const std::string& tmp;
    bool placed = false;
    ~Remove() {
      if (placed) return;
      const int saved = errno;
      ::unlink(tmp.c_str());
      errno = saved;
    }
  } remove{tmp};
  auto give_up = [&](const char* what) {
    int saved = errno;
    fd.reset();
    errno = saved;
    return fail(error, what, path);
  };
  const int mode = options.mode >= 0 ? options.mode : replacing ? static_cast<int>(old.st_mode & 07777) : -1;
  if (mode >= 0 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0)
    return give_up("cannot keep the permissions of");
  if (!fill(fd.get())) return give_up("cannot write");
  if (fsync_retrying(fd.get()) != 0) return give_up("cannot write");
  if (!fd.close()) return fail(error, "cannot write", path);
  if ((options.create_only ? place_new(tmp, path) : ::rename(tmp.c_str(), path.c_str())) != 0)
    return fail(error, "cannot replace", path);
  remove.placed = true;
  sync_directory_of(path);
  return true;
}

}  // namespace marlin
