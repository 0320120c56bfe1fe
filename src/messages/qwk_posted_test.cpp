/*
 * Checks, with files in a temporary directory, that the key list drops its oldest entries and
 * survives save and load, and that a change in each part of a reply changes its key.
 */
#include "messages/qwk_posted.h"

#include <gtest/gtest.h>

#include "platform/temp_dir.h"

namespace marlin {
namespace {

TEST(PostedReplies, KeepsTheNewestKeysUpToItsCapacityAcrossLoads) {
  TempDir dir;
  const std::string path = dir.file(QWK_POSTED_FILE);
  {
    PostedReplies p(path, 3);
    ASSERT_TRUE(p.load());  // made when there is none
    // Each key repeats one byte (k = 2 gives 0x0202020202020202), so losing either 32-bit half
    // would show. The fourth add pushes out the first key.
    for (uint64_t k = 1; k <= 4; ++k) p.add(k * 0x0101010101010101ULL);
    EXPECT_FALSE(p.contains(0x0101010101010101ULL));
    ASSERT_TRUE(p.save());
  }
  EXPECT_EQ(dir.read(QWK_POSTED_FILE).size(), 3u * 8);
  {
    PostedReplies p(path, 3);
    ASSERT_TRUE(p.load());
    EXPECT_FALSE(p.contains(0x0101010101010101ULL));
    EXPECT_TRUE(p.contains(2 * 0x0101010101010101ULL));
    EXPECT_TRUE(p.contains(4 * 0x0101010101010101ULL));
    p.add(5);  // saved when it goes
  }
  PostedReplies p(path, 3);
  ASSERT_TRUE(p.load());
  EXPECT_TRUE(p.contains(5));
  // The file held 2, 3 and 4; adding 5 pushed out 2, the oldest.
  EXPECT_FALSE(p.contains(2 * 0x0101010101010101ULL));
}

TEST(PostedReplies, KeyTellsThePartsApart) {
  uint64_t k = PostedReplies::key("JOHN DOE", 1, "ALL", "HI", "text\n");
  EXPECT_EQ(k, PostedReplies::key("JOHN DOE", 1, "ALL", "HI", "text\n"));
  EXPECT_NE(k, PostedReplies::key("JANE ROE", 1, "ALL", "HI", "text\n"));
  EXPECT_NE(k, PostedReplies::key("JOHN DOE", 2, "ALL", "HI", "text\n"));
  // Joined, both pairs read ALLHI; only the lengths differ.
  EXPECT_NE(k, PostedReplies::key("JOHN DOE", 1, "AL", "LHI", "text\n"));
  EXPECT_NE(k, PostedReplies::key("JOHN DOE", 1, "ALL", "HI", "text"));
}

}  // namespace
}  // namespace marlin
