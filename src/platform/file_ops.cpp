#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace marlin {

namespace {

// Closes a descriptor when it goes.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

int copy_file(const std::string& from, const std::string& to) {
  Fd in;
  in.fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return -1;
  struct stat st;
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  std::string tmp = to + ".tmp-XXXXXX";
  Fd out;
  out.fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out.fd < 0) return -1;
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t r = ::read(in.fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (r == 0) break;
    if (!write_all(out.fd, buf, static_cast<size_t>(r))) {
      ok = false;
      break;
    }
  }
  ok = ok && ::fchmod(out.fd, st.st_mode & 0666) == 0;
  ok = ok && ::fsync(out.fd) == 0;
  int fd = out.fd;
  out.fd = -1;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), to.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return -1;
  }
  return 0;
}

int move_file(const std::string& from, const std::string& to) {
  struct stat st;
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EXDEV) return -1;
  if (copy_file(from, to) != 0) return -1;
  return ::unlink(from.c_str()) == 0 ? 0 : -1;
}

uint64_t free_disk_space(const std::string& path) {
  struct statvfs vfs;
  if (::statvfs(path.empty() ? "." : path.c_str(), &vfs) != 0) return 0;
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace marlin
