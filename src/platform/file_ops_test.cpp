/*
 * Each test works on real files in its own TempDir and checks both the return code and what is
 * left on disk, since a failed copy must not disturb its target.
 */
#include "platform/file_ops.h"

#include <gtest/gtest.h>

#include "platform/record.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

TEST(FileOps, CopyReplacesTargetAndKeepsSource) {
  TempDir d;
  std::string bytes;
  // All 256 byte values go in, so a copy that stopped at a zero byte or translated line ends would
  // be caught.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  d.write("A.DAT", bytes);
  d.write("B.DAT", "old and longer than nothing");
  EXPECT_EQ(copy_file(d.file("A.DAT"), d.file("B.DAT")), 0);
  EXPECT_EQ(d.read("B.DAT"), bytes);
  EXPECT_EQ(d.read("A.DAT"), bytes);
  // A copy onto itself leaves the file whole.
  EXPECT_EQ(copy_file(d.file("A.DAT"), d.file("A.DAT")), 0);
  EXPECT_EQ(d.read("A.DAT"), bytes);
}

TEST(FileOps, FailuresLeaveTheTargetAlone) {
  TempDir d;
  d.write("B.DAT", "keep");
  EXPECT_EQ(copy_file(d.file("MISSING"), d.file("B.DAT")), -1);
  EXPECT_EQ(d.read("B.DAT"), "keep");
  // The parent directory doesn't exist, so the target cannot be created there.
  EXPECT_EQ(copy_file(d.file("B.DAT"), d.file("NO/SUCH/DIR/X")), -1);
  EXPECT_EQ(copy_file(d.path(), d.file("C.DAT")), -1);  // a directory is not a file
  EXPECT_EQ(move_file(d.file("MISSING"), d.file("C.DAT")), -1);
}

// Both names are in one directory, so this takes the rename path rather than copy and delete.
TEST(FileOps, MoveRemovesTheSource) {
  TempDir d;
  d.write("A.DAT", "data");
  EXPECT_EQ(move_file(d.file("A.DAT"), d.file("B.DAT")), 0);
  EXPECT_FALSE(file_exists(d.file("A.DAT")));
  EXPECT_EQ(d.read("B.DAT"), "data");
}

TEST(FileOps, FreeSpaceOfADiskAndOfNoDisk) {
  TempDir d;
  EXPECT_GT(free_disk_space(d.path()), 0u);
  // A path that doesn't exist makes statvfs fail, which is reported as 0 bytes.
  EXPECT_EQ(free_disk_space(d.file("no/such/place")), 0u);
}

}  // namespace
}  // namespace marlin
