/*
 * Files are copied through a buffer into an atomic write, and a move falls back on that copy when
 * a rename can't cross file systems.
 */
#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/unique_fd.h"

namespace marlin {

int copy_file(const std::string& from, const std::string& to) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return -1;
  struct stat st;
  // Checking the open descriptor describes the very file that will be read, and refuses
  // directories and devices.
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  auto copy = [&in](int out) {
    char buf[65536];
    for (;;) {
      ssize_t r = ::read(in.get(), buf, sizeof buf);
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (r == 0) return true;
      if (!write_all(out, buf, static_cast<size_t>(r))) return false;
    }
  };
  // The copy asks for the source's read and write bits only: 0755 becomes 0644.
  return write_file_atomic(to, copy, nullptr, {.mode = static_cast<int>(st.st_mode & 0666)}) ? 0 : -1;
}

int move_file(const std::string& from, const std::string& to) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EXDEV) return -1;
  if (copy_file(from, to) != 0) return -1;
  // If the source can't be deleted the result is -1, although the finished copy stays at the
  // target.
  return ::unlink(from.c_str()) == 0 ? 0 : -1;
}

uint64_t free_disk_space(const std::string& path) {
  struct statvfs vfs;
  if (::statvfs(path.empty() ? "." : path.c_str(), &vfs) != 0) return 0;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace marlin
