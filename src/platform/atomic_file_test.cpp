/*
 * Writes files through write_file_atomic in a temporary directory and checks their content, their
 * mode and the number of entries, which would give away a temporary file left behind. Failures
 * come from a fill that fails, a directory in the target's place and a missing parent. The last
 * two tests cover the temporary names and UniqueFd.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/temp_dir.h"
#include "platform/unique_fd.h"

namespace marlin {
namespace {

// Directories count too, so AREA makes the total two further down.
size_t entries(const TempDir& dir) {
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir.path()); it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

// The mask drops the file type and keeps the permission bits; -1 when stat fails.
int mode_of(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(WriteFileAtomic, ReplacesTheWholeFileKeepingItsMode) {
  TempDir dir;
  const std::string path = dir.file("MENU.CTL");
  dir.write("MENU.CTL", "old contents that are longer");
  ::chmod(path.c_str(), 0640);
  std::string big(200000, 'x');
  ASSERT_TRUE(write_file_atomic(path, big));
  EXPECT_EQ(dir.read("MENU.CTL"), big);
  EXPECT_EQ(mode_of(path), 0640);
  EXPECT_EQ(entries(dir), 1u);  // no temporary file left

  ASSERT_TRUE(write_file_atomic(dir.file("USERLOG.TXT"), "secret", nullptr, {.private_file = true}));
  EXPECT_EQ(mode_of(dir.file("USERLOG.TXT")), 0600);
  // A given mode goes before the old file's 0640, and empty content still replaces the file.
  ASSERT_TRUE(write_file_atomic(path, "", nullptr, {.mode = 0604}));
  EXPECT_EQ(dir.read("MENU.CTL"), "");
  EXPECT_EQ(mode_of(path), 0604);
}

TEST(WriteFileAtomic, AFailureLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.file("LASTCALL.DAT");
  dir.write("LASTCALL.DAT", "old");
  std::string error;
  // Sets errno as a failed write would; the error text must still carry it after the temporary
  // file is closed.
  auto failing = [](int) {
    errno = ENOSPC;
    return false;
  };
  EXPECT_FALSE(write_file_atomic(path, failing, &error));
  EXPECT_EQ(error, "cannot write " + path + ": " + std::strerror(ENOSPC));
  EXPECT_EQ(dir.read("LASTCALL.DAT"), "old");
  EXPECT_EQ(entries(dir), 1u);

  // A directory in the file's place cannot be replaced.
  std::filesystem::create_directory(dir.file("AREA"));
  EXPECT_FALSE(write_file_atomic(dir.file("AREA"), "x", &error));
  EXPECT_EQ(error.rfind("cannot replace " + dir.file("AREA") + ": ", 0), 0u) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("AREA")));
  EXPECT_EQ(entries(dir), 2u);

  // The open fails with ENOENT; only EEXIST makes the writer try another name.
  EXPECT_FALSE(write_file_atomic(dir.file("NO/SUCH.DAT"), "x", &error));
  EXPECT_EQ(error.rfind("cannot create a file beside ", 0), 0u) << error;
}

// A first file made only where there is none: a file that appeared meanwhile
// is kept as it is and the write says so.
TEST(WriteFileAtomic, CreateOnlyNeverReplaces) {
  TempDir dir;
  const std::string path = dir.file("POLL.TXT");
  ASSERT_TRUE(write_file_atomic(path, "first\r\n", nullptr, {.create_only = true}));
  EXPECT_EQ(dir.read("POLL.TXT"), "first\r\n");
  std::string error;
  // Cleared so that the EEXIST below comes from this write, whose clean-up restores errno after
  // the unlink.
  errno = 0;
  EXPECT_FALSE(write_file_atomic(path, "second\r\n", &error, {.create_only = true}));
  EXPECT_EQ(errno, EEXIST) << error;
  EXPECT_EQ(dir.read("POLL.TXT"), "first\r\n");
  EXPECT_EQ(entries(dir), 1u);
}

TEST(WriteFileAtomic, TemporaryNamesAndTheirOwners) {
  EXPECT_EQ(atomic_temp_name("/bbs/VOTES.TXT", 4711, 3), "/bbs/VOTES.TXT.tmp4711-3");
  EXPECT_EQ(atomic_temp_owner("VOTES.TXT.tmp4711-3"), 4711);
  // The last ".tmp" counts, so a file whose own name holds one still gives the right pid.
  EXPECT_EQ(atomic_temp_owner("A.tmp1.tmp22-0"), 22);
  EXPECT_EQ(atomic_temp_owner("LASTCALL.DAT.tmp99999999999-0"), 0);  // more digits than a pid has
  for (const char* other : {"VOTES.TXT", "VOTES.tmp", ".tmp12-0", "X.tmp-0", "X.tmp12-", "X.tmp12-0a",
                            "X.tmp0-0", "X.tmp012-0", "X.tmpab-0", "X.tmp 12-0", "X.tmp+12-0"})
    EXPECT_EQ(atomic_temp_owner(other), 0) << other;
}

TEST(UniqueFd, ClosesOnceAndReportsTheClose) {
  int pipes[2];
  ASSERT_EQ(::pipe(pipes), 0);
  UniqueFd reader(pipes[0]);
  {
    UniqueFd writer(pipes[1]);
    UniqueFd moved = std::move(writer);
    EXPECT_FALSE(writer);
    EXPECT_TRUE(moved.close());
    EXPECT_FALSE(moved.close());  // nothing left to close
  }
  char c;
  // A second owner of the write end would keep it open, and this read would wait instead of
  // returning 0.
  EXPECT_EQ(::read(reader.get(), &c, 1), 0);  // the write end is closed: end of file
}

}  // namespace
}  // namespace marlin
