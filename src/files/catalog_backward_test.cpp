/*
 * Checks CatalogBackward against real catalogs on disk in which record n is given the size n, so
 * the size read back proves which record came. One test walks a long catalog down through blocks
 * of growing size; the other changes the file after the count was taken.
 */
#include "files/catalog_backward.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "files/files_test_support.h"

namespace marlin {
namespace {

const uint16_t D91 = dos_date_of(1991, 1, 1);

std::vector<CatalogRecord> numbered(int count) {
  std::vector<CatalogRecord> recs;
  for (int i = 1; i <= count; ++i) recs.push_back(cat_record("F" + std::to_string(i) + ".ZIP", static_cast<uint32_t>(i), D91, "d"));
  return recs;
}

TEST(CatalogBackward, EveryRecordFromTheLastDownThroughGrowingBlocks) {
  FilesRig f;
  // With 3000 records the blocks hold 32, 128, 512, 1024 and 1024 records, and the last one the
  // 280 that are left.
  f.write_catalog("AREA", numbered(3000));
  Catalog cat;
  ASSERT_TRUE(catalog_open(f.fa, cat, "AREA\\FILES.CAT", CATALOG_READ));
  CatalogBackward records(cat, 3000);
  for (uint32_t n = 3000; n >= 1; --n) {
    const uint8_t* r = records.record(n);
    ASSERT_NE(r, nullptr) << n;
    ASSERT_EQ(CatalogView{r}.cat_size(), n);
  }
  EXPECT_EQ(records.record(0), nullptr);
  EXPECT_EQ(records.record(3001), nullptr);
}

TEST(CatalogBackward, ACatalogCutShortAndARecordAppendedAfterTheCount) {
  FilesRig f;
  f.write_catalog("AREA", numbered(100));
  Catalog cat;
  ASSERT_TRUE(catalog_open(f.fa, cat, "AREA\\FILES.CAT", CATALOG_READ));
  CatalogBackward cut(cat, 100);
  ASSERT_EQ(::truncate(f.path("AREA/FILES.CAT").c_str(), 90 * CATALOG_RECORD_SIZE + 10), 0);
  // The block covers records 69 to 100, but only 22 whole ones arrive, 69 to 90; the 10 odd bytes
  // count for nothing. Record 90 then comes from that same block.
  EXPECT_EQ(cut.record(100), nullptr);  // gone since the count was taken
  ASSERT_NE(cut.record(90), nullptr);
  EXPECT_EQ(CatalogView{cut.record(90)}.cat_size(), 90u);

  f.write_catalog("AREA", numbered(11));
  CatalogBackward counted(cat, 10);
  EXPECT_EQ(counted.record(11), nullptr);  // appended after the count: not read
  EXPECT_EQ(CatalogView{counted.record(10)}.cat_size(), 10u);
}

}  // namespace
}  // namespace marlin
