#include "platform/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

struct Opened {
  explicit Opened(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
  ~Opened() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// Two opens of one file in one process stand for two nodes.
TEST(FileLock, TwoOpensExcludeEachOtherUntilOneLetsGo) {
  TempDir dir;
  std::string path = dir.file("USERLOG.DAT");
  Opened a(path), b(path);
  ASSERT_TRUE(file_lock(a.fd, LockKind::exclusive));
  EXPECT_FALSE(file_lock(b.fd, LockKind::shared, 0, 0, 20));
  EXPECT_FALSE(file_lock(b.fd, LockKind::exclusive, 0, 0, 20));
  // A wait ends as soon as the other lets go.
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    file_unlock(a.fd);
  });
  EXPECT_TRUE(file_lock(b.fd, LockKind::exclusive, 0, 0, 2000));
  other.join();
  // Closing the file ends its lock too.
  ::close(b.fd);
  b.fd = -1;
  Opened c(path);
  EXPECT_TRUE(file_lock(c.fd, LockKind::exclusive, 0, 0, 20));
}

TEST(FileLock, ReadersShareAndRangesAreApart) {
  TempDir dir;
  std::string path = dir.file("MSGHDR.MSG");
  Opened a(path), b(path);
  EXPECT_TRUE(file_lock(a.fd, LockKind::shared));
  EXPECT_TRUE(file_lock(b.fd, LockKind::shared, 0, 0, 20));
  file_unlock(a.fd);
  file_unlock(b.fd);
  EXPECT_TRUE(file_lock(a.fd, LockKind::exclusive, 0, 128));
  EXPECT_TRUE(file_lock(b.fd, LockKind::exclusive, 128, 128, 20));
  EXPECT_FALSE(file_lock(b.fd, LockKind::exclusive, 64, 128, 20));
}

// The counts a node logs: only a lock that had to be waited for is a wait,
// whether it came in the end or not.
TEST(FileLock, CountsTheWaitsAndTheirTime) {
  TempDir dir;
  std::string path = dir.file("CALLERS.DAT");
  Opened a(path), b(path);
  LockStats stats;
  set_lock_stats(&stats);
  ASSERT_TRUE(file_lock(a.fd, LockKind::exclusive));
  EXPECT_FALSE(file_lock(b.fd, LockKind::shared, 0, 0, 0));  // a look, no wait
  EXPECT_EQ(stats.waits, 0);
  EXPECT_FALSE(file_lock(b.fd, LockKind::exclusive, 0, 0, 20));
  EXPECT_EQ(stats.waits, 1);
  EXPECT_GE(stats.wait_us, 20000);
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    file_unlock(a.fd);
  });
  EXPECT_TRUE(file_lock(b.fd, LockKind::exclusive, 0, 0, 2000));
  other.join();
  EXPECT_EQ(stats.waits, 2);
  EXPECT_GE(stats.wait_us, 50000);
  file_unlock(b.fd);
  EXPECT_TRUE(file_lock(a.fd, LockKind::exclusive));
  EXPECT_EQ(stats.waits, 2);
  // Back to the process's own counts.
  set_lock_stats(nullptr);
  EXPECT_NE(&lock_stats(), &stats);
}

// A node that waited on a file which its holder then replaced ends up
// holding the new file, never the old one nobody reads any more.
TEST(FileLock, ANamedLockFollowsTheFileThatReplacedItsOwn) {
  TempDir dir;
  const std::string path = dir.file("VOTES.TXT");
  UniqueFd none;
  EXPECT_EQ(lock_named_file(path, O_RDWR, LockKind::exclusive, none), NamedLock::missing);
  EXPECT_EQ(lock_named_file(dir.path(), O_RDWR, LockKind::exclusive, none), NamedLock::failed);
  dir.write("VOTES.TXT", "old");
  UniqueFd first;
  ASSERT_EQ(lock_named_file(path, O_RDWR, LockKind::exclusive, first), NamedLock::held);
  UniqueFd second;
  EXPECT_EQ(lock_named_file(path, O_RDWR, LockKind::exclusive, second, 20), NamedLock::busy);
  std::thread waiter([&] { EXPECT_EQ(lock_named_file(path, O_RDWR, LockKind::exclusive, second), NamedLock::held); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(write_file_atomic(path, "new"));
  first.reset();
  waiter.join();
  char text[8] = {};
  ASSERT_EQ(::pread(second.get(), text, sizeof text, 0), 3);
  EXPECT_STREQ(text, "new");
  // The file under the name is held: a third node waits for it.
  UniqueFd third;
  EXPECT_EQ(lock_named_file(path, O_RDWR, LockKind::exclusive, third, 20), NamedLock::busy);
}

}  // namespace
}  // namespace marlin
