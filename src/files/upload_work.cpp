#include "files/upload_work.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/file_ops.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

bool fsync_path(const std::string& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (!fd) return false;
  int r;
  do r = ::fsync(fd.get());
  while (r != 0 && errno == EINTR);
  return r == 0;
}

std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// One step on one file system: 0, or the errno of the failure.
int move_once(const std::string& from, const std::string& to, bool replace) {
  if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // File systems without the no-replace rename: a link fails on an existing
  // name just the same.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::string upload_work_dir(const std::string& home_dir, int node) {
  return home_dir + "/UPLOAD" + std::to_string(node);
}

std::string upload_work_prefix(int node) { return "UPLOAD" + std::to_string(node) + "\\"; }

bool upload_work_prepare(const std::string& dir, std::string& error) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    // Something else under the name (a file, a link somewhere): not ours.
    std::error_code ec;
    std::filesystem::remove(dir, ec);
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + dir + ": " + std::strerror(errno);
    return false;
  }
  upload_work_empty(dir);
  if (!upload_work_entries(dir).empty()) {
    error = "cannot empty " + dir;
    return false;
  }
  return true;
}

void upload_work_empty(const std::string& dir) {
  for (const std::string& name : upload_work_entries(dir)) {
    std::error_code ec;
    std::filesystem::remove_all(dir + "/" + name, ec);  // a link goes, not what it points at
  }
}

std::vector<std::string> upload_work_entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

PlaceResult place_upload(const std::string& from, const std::string& to, bool replace, std::string& error) {
  // The new file is on the disk before any name points at it, so that a
  // replaced file never gives way to a torn one.
  if (!fsync_path(from, O_RDONLY)) {
    error = "cannot sync " + from + ": " + std::strerror(errno);
    return PlaceResult::failed;
  }
  int e = move_once(from, to, replace);
  if (e == EXDEV) {
    // Another file system: a whole copy beside the target first, then the
    // same step from there.
    const std::string staged = to + ".tmp" + std::to_string(::getpid()) + "-upload";
    if (copy_file(from, staged) != 0) {
      error = "cannot copy " + from + " to " + staged + ": " + std::strerror(errno);
      ::unlink(staged.c_str());
      return PlaceResult::failed;
    }
    e = move_once(staged, to, replace);
    ::unlink(staged.c_str());
    if (e == 0) ::unlink(from.c_str());
  }
  if (e == EEXIST) return PlaceResult::taken;
  if (e != 0) {
    error = "cannot move " + from + " to " + to + ": " + std::strerror(e);
    return PlaceResult::failed;
  }
  fsync_path(parent_of(to), O_RDONLY | O_DIRECTORY);
  return PlaceResult::placed;
}

}  // namespace marlin
