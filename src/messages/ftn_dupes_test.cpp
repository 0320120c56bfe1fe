/*
 * Checks that the dupe index survives reloading, a damaged tail and its own pruning. Both tests
 * write through one FtnDupes and judge by a second one loaded from the same path, so only what
 * reached the file counts. Nothing is on disk until `flush`, which is why it precedes each reload.
 */
#include "messages/ftn_dupes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/temp_dir.h"

namespace marlin {
namespace {

TEST(FtnDupes, TheLastStateOfAKeyStandsAcrossLoadsAndATornRecordGoes) {
  TempDir dir;
  const std::string path = dir.file("dupes.idx");
  FtnDupes d;
  ASSERT_TRUE(d.load(path, nullptr));
  d.put({7, DupeState::noted, 3, 0, 1});
  d.put({8, DupeState::sent, 4, 0, 1});
  d.put({7, DupeState::in_base, 3, 0, 1});
  ASSERT_TRUE(d.flush(true, nullptr));
  // Three records are 72 bytes; the 4 added make 76, and `load` must cut the file back to 72.
  dir.write("dupes.idx", dir.read("dupes.idx") + "torn");
  FtnDupes again;
  ASSERT_TRUE(again.load(path, nullptr));
  ASSERT_TRUE(again.find(7));
  EXPECT_EQ(again.find(7)->state, DupeState::in_base);
  EXPECT_EQ(again.find(8)->state, DupeState::sent);
  EXPECT_FALSE(again.find(9));
  EXPECT_EQ(std::filesystem::file_size(path), 3 * FTN_DUPE_RECORD) << "the torn record cut off";
}

TEST(FtnDupes, TheIndexKeepsTheNewestKeysAndWhatIsOnItsWayIn) {
  TempDir dir;
  const std::string path = dir.file("dupes.idx");
  FtnDupes d;
  ASSERT_TRUE(d.load(path, nullptr));
  d.put({1, DupeState::noted, 1, 0, 0});  // the oldest, but never forgotten
  for (uint64_t k = 2; k <= 2 * FTN_DUPES_KEEP; ++k) {
    d.put({k, DupeState::in_base, 1, 0, 0});
    if (k % 10000 == 0) {
      ASSERT_TRUE(d.flush(false, nullptr));
    }
  }
  ASSERT_TRUE(d.flush(false, nullptr));
  // Keys 100001 to 200000 and the noted key 1 remain.
  EXPECT_LE(std::filesystem::file_size(path), (FTN_DUPES_KEEP + 1) * FTN_DUPE_RECORD);
  FtnDupes again;
  ASSERT_TRUE(again.load(path, nullptr));
  EXPECT_TRUE(again.find(1));
  EXPECT_FALSE(again.find(2));
  EXPECT_TRUE(again.find(2 * FTN_DUPES_KEEP));
  EXPECT_TRUE(again.find(FTN_DUPES_KEEP + 1));
  EXPECT_LE(again.size(), FTN_DUPES_KEEP + 1);
}

}  // namespace
}  // namespace marlin
