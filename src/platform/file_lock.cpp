/*
 * Takes byte-range locks by trying repeatedly until a deadline, and builds locking by name on top
 * of that. lock_named_file opens the file, locks it through file_lock, then compares the open file
 * with the one now under the name, starting over if they differ. Failures travel between these
 * functions in errno, so it must survive from the failed fcntl to the caller's check.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <thread>

namespace marlin {

namespace {

bool try_lock(int fd, short type, off_t start, off_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;  // required for open file description locks
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

LockStats process_stats;
// Atomic so that the counter can be switched while other threads are taking locks; the object
// pointed to must outlive its use here.
std::atomic<LockStats*> current_stats{&process_stats};

}  // namespace

LockStats& lock_stats() { return *current_stats.load(); }
void set_lock_stats(LockStats* stats) { current_stats.store(stats ? stats : &process_stats); }

bool file_lock(int fd, LockKind kind, off_t start, off_t length, int wait_ms) {
  const short type = kind == LockKind::shared ? F_RDLCK : F_WRLCK;
  // Polled rather than blocking, so that the wait has an end.
  if (try_lock(fd, type, start, length)) return true;
  // Only a conflict with another holder is worth waiting for; other errors return at once.
  if ((errno != EAGAIN && errno != EACCES) || wait_ms <= 0) return false;
  const auto began = std::chrono::steady_clock::now();
  const auto deadline = began + std::chrono::milliseconds(wait_ms);
  auto pause = std::chrono::microseconds(20);
  bool had = false;
  for (;;) {
    std::this_thread::sleep_for(pause);
    // Pauses double from 20 microseconds to 10240, so a short hold is noticed quickly and a long
    // one costs few tries. The deadline is checked after a try, so the wait can overrun by about
    // one pause.
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
    if (try_lock(fd, type, start, length)) {
      had = true;
      break;
    }
    if (errno != EAGAIN && errno != EACCES) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  LockStats& stats = lock_stats();
  ++stats.waits;
  stats.wait_us += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count();
  return had;
}

void file_unlock(int fd, off_t start, off_t length) { try_lock(fd, F_UNLCK, start, length); }

}  // namespace marlin

namespace marlin {

NamedLock lock_named_file(const std::string& path, int flags, LockKind kind, UniqueFd& fd, int wait_ms, off_t start,
                          off_t length) {
  // One deadline covers all rounds, so a file replaced again and again cannot stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    // Without O_CLOEXEC a program started meanwhile would inherit the open file and keep its lock
    // alive after this descriptor is closed.
    fd.reset(::open(path.c_str(), flags | O_CLOEXEC));
    if (!fd) return errno == ENOENT ? NamedLock::missing : NamedLock::failed;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!file_lock(fd.get(), kind, start, length, std::max<int>(0, static_cast<int>(left.count())))) {
      // Read before the reset, since closing the file may change errno.
      const bool held_elsewhere = errno == EAGAIN || errno == EACCES || errno == 0;
      fd.reset();
      return held_elsewhere ? NamedLock::busy : NamedLock::failed;
    }
    struct stat mine {}, named {};
    if (::fstat(fd.get(), &mine) != 0) {
      fd.reset();
      return NamedLock::failed;
    }
    // Device and inode together identify a file. If the name is gone, the next round's open
    // reports it missing, provided time is left.
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino)
      return NamedLock::held;
    // Replaced (or removed) while the lock was waited for: the name again.
    fd.reset();
    if (std::chrono::steady_clock::now() >= deadline) return NamedLock::busy;
  }
}

}  // namespace marlin
