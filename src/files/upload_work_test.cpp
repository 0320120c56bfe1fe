/*
 * Checks, on real files in temporary directories, how an upload's work directory is made ready and
 * how an arrived file gets its final name. Preparation runs over leftovers and over a link
 * standing in the directory's place, with files outside that have to survive. Placing is tried on
 * free, occupied and missing names, from eight threads at once, and from a second file system,
 * where the rename gives way to a copy. File contents show which upload ended up under a name.
 */
#include "files/upload_work.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/temp_dir.h"

namespace marlin {
namespace {

TEST(UploadWork, PreparedEmptyAndPrivateWhateverWasThere) {
  TempDir d;
  const std::string work = upload_work_dir(d.path(), 3);
  EXPECT_EQ(work, d.path() + "/UPLOAD3");
  EXPECT_EQ(upload_work_prefix(3), "UPLOAD3\\");
  std::string error;
  ASSERT_TRUE(upload_work_prepare(work, error)) << error;
  struct stat st;
  ASSERT_EQ(::lstat(work.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // What a killed node left: files, a directory, a link (removed, not followed).
  d.write("OUTSIDE.TXT", "stays");
  d.write("UPLOAD3/A.ZIP", "a");
  std::filesystem::create_directories(work + "/SUB/DEEP");
  std::filesystem::create_symlink(d.file("OUTSIDE.TXT"), work + "/LINK");
  // The listing is sorted and not recursive, so DEEP inside SUB does not appear.
  EXPECT_EQ(upload_work_entries(work), (std::vector<std::string>{"A.ZIP", "LINK", "SUB"}));
  ASSERT_TRUE(upload_work_prepare(work, error)) << error;
  EXPECT_TRUE(upload_work_entries(work).empty());
  EXPECT_EQ(d.read("OUTSIDE.TXT"), "stays");

  // A file or a link in the directory's place is not the directory.
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(d.file("ELSEWHERE"));
  // mkdir answers EEXIST for a link too, which preparation accepts. Unless the lstat check removed
  // the link first, emptying would go through it and delete KEEP.
  std::filesystem::create_directory_symlink(d.file("ELSEWHERE"), work);
  d.write("ELSEWHERE/KEEP", "k");
  ASSERT_TRUE(upload_work_prepare(work, error)) << error;
  ASSERT_EQ(::lstat(work.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(d.read("ELSEWHERE/KEEP"), "k");
}

TEST(UploadWork, APlacedFileNeverReplacesOneUnlessAgreed) {
  TempDir d;
  d.write("NEW", "new");
  std::string error;
  EXPECT_EQ(place_upload(d.file("NEW"), d.file("AREA.ZIP"), false, error), PlaceResult::placed) << error;
  EXPECT_EQ(d.read("AREA.ZIP"), "new");
  EXPECT_FALSE(std::filesystem::exists(d.file("NEW")));

  d.write("NEW", "newer");
  EXPECT_EQ(place_upload(d.file("NEW"), d.file("AREA.ZIP"), false, error), PlaceResult::taken);
  EXPECT_EQ(d.read("AREA.ZIP"), "new");
  // A refused source stays where it was, which lets the same file be offered again with replace
  // set.
  EXPECT_EQ(d.read("NEW"), "newer");
  EXPECT_EQ(place_upload(d.file("NEW"), d.file("AREA.ZIP"), true, error), PlaceResult::placed) << error;
  EXPECT_EQ(d.read("AREA.ZIP"), "newer");

  // Opening the missing source for the sync fails before any move is tried, so the answer is
  // failed and the error names the source path.
  EXPECT_EQ(place_upload(d.file("GONE"), d.file("X.ZIP"), false, error), PlaceResult::failed);
  EXPECT_NE(error.find("GONE"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(d.file("X.ZIP")));
}

TEST(UploadWork, OfManyPlacingOneNewNameAtOnceExactlyOneGetsIt) {
  TempDir d;
  constexpr int N = 8;
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < N; ++i) d.write("W" + std::to_string(i), std::to_string(i));
    // Each round needs a fresh name: once SAME0 exists, all eight callers would be told it is
    // taken.
    const std::string target = d.file("SAME" + std::to_string(round));
    PlaceResult results[N];
    std::vector<std::thread> threads;
    for (int i = 0; i < N; ++i)
      threads.emplace_back([&, i] {
        std::string error;
        results[i] = place_upload(d.file("W" + std::to_string(i)), target, false, error);
      });
    for (auto& t : threads) t.join();
    int placed = 0, taken = 0, winner = -1;
    for (int i = 0; i < N; ++i) {
      if (results[i] == PlaceResult::placed) ++placed, winner = i;
      if (results[i] == PlaceResult::taken) ++taken;
    }
    ASSERT_EQ(placed, 1);
    // Seven taken also proves that no loser ended in failed.
    ASSERT_EQ(taken, N - 1);
    EXPECT_EQ(d.read("SAME" + std::to_string(round)), std::to_string(winner));
  }
}

// A work directory on another file system than the area: the file is copied
// beside its place first, then moved the same way; no copy is left over.
TEST(UploadWork, AcrossFileSystemsTheSameRulesHold) {
  TempDir area;
  char tmpl[] = "/dev/shm/marlin-test-XXXXXX";
  const char* other = ::mkdtemp(tmpl);
  if (!other) GTEST_SKIP() << "no /dev/shm";
  // GTEST_SKIP returns from the test, so a destructor does the cleanup on that way out as well.
  struct Remove {
    std::string dir;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } remove{other};
  struct stat a, b;
  // With equal device numbers the rename would simply work and the EXDEV branch would go untested.
  if (::stat(area.path().c_str(), &a) != 0 || ::stat(other, &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "/dev/shm is on the same file system";
  const std::string from = std::string(other) + "/NEW.ZIP";
  std::string error;
  std::ofstream(from) << "across";
  area.write("OLD.ZIP", "old");
  // Here the copy beside the target is already made when the second move meets the existing name;
  // it must be dropped and the source kept.
  EXPECT_EQ(place_upload(from, area.file("OLD.ZIP"), false, error), PlaceResult::taken);
  EXPECT_EQ(area.read("OLD.ZIP"), "old");
  EXPECT_EQ(place_upload(from, area.file("NEW.ZIP"), false, error), PlaceResult::placed) << error;
  EXPECT_EQ(area.read("NEW.ZIP"), "across");
  EXPECT_FALSE(std::filesystem::exists(from));
  std::ofstream(from) << "replacing";
  EXPECT_EQ(place_upload(from, area.file("OLD.ZIP"), true, error), PlaceResult::placed) << error;
  EXPECT_EQ(area.read("OLD.ZIP"), "replacing");
  // OLD.ZIP and NEW.ZIP make two; a staged copy left behind would be a third.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(area.path())) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2u);
}

}  // namespace
}  // namespace marlin
