/*
 * Runs the catalog operations on real files: each test has a FilesRig write catalogs or plain
 * files, opens them by DOS path and checks the returned record numbers. Tests that change records
 * then read the result back from disk through the rig instead of trusting the open handle or its
 * record buffer.
 */
#include "files/catalog.h"

#include <gtest/gtest.h>

#include "files/files_test_support.h"

namespace marlin {
namespace {

// An old fixed date, unlike that of a file written during the run, so a record that still carries
// it was not refreshed from disk.
const uint16_t D91 = dos_date_of(1991, 1, 1);

TEST(Catalog, CountIgnoresAPartialRecordAndWritingPastTheEndAppends) {
  FilesRig f;
  std::string bytes = catalog_bytes({cat_record("A.ZIP", 1, D91, "a"), cat_record("B.ZIP", 2, D91, "b")});
  // Two records of 64 bytes are 128, and 130 / 64 gives 2, so the stray bytes must not count as a
  // third record.
  f.write("AREA/FILES.CAT", bytes + "xx");  // 130 bytes
  Catalog cat;
  ASSERT_TRUE(catalog_open(f.fa, cat, "AREA\\FILES.CAT", CATALOG_EXISTING));
  EXPECT_EQ(catalog_count(cat), 2u);
  CatalogRecord r;
  EXPECT_TRUE(catalog_read(cat, 2, r));
  EXPECT_EQ(r.cat_name(), "B.ZIP");
  EXPECT_FALSE(catalog_read(cat, 3, r));  // only 2 bytes there
  // Record 3 starts at byte (3 - 1) * 64 = 128, on top of the two stray bytes, so the file ends at
  // 192 bytes with no gap.
  EXPECT_TRUE(catalog_write(cat, 3, cat_record("C.ZIP", 3, D91, "c")));
  EXPECT_EQ(catalog_count(cat), 3u);
  EXPECT_EQ(f.read_catalog("AREA")[2].cat_name(), "C.ZIP");
}

TEST(Catalog, OpenModes) {
  FilesRig f;
  Catalog cat;
  EXPECT_FALSE(catalog_open(f.fa, cat, "NEW\\FILES.CAT", CATALOG_EXISTING));
  // A missing catalog is a quiet false in this mode; only the creating mode reports a fault.
  EXPECT_EQ(f.seen(), "");
  // No directory to create it in: the fault is reported.
  EXPECT_FALSE(catalog_open(f.fa, cat, "NEW\\FILES.CAT", CATALOG_CREATE));
  EXPECT_EQ(f.seen(), "Catalog open fault\n");
  EXPECT_EQ(f.log, "Catalog open fault\n");
  // Written only so that the directory NEW exists.
  f.write("NEW/x", "");
  // The existing directory is found whatever the case of the path, while the new file keeps the
  // spelling it was given, files.cat.
  EXPECT_TRUE(catalog_open(f.fa, cat, "new\\files.cat", CATALOG_CREATE));
  EXPECT_EQ(catalog_count(cat), 0u);
  EXPECT_TRUE(f.exists("NEW/files.cat"));
  // Reading only: the handle reads, and nothing is written through it.
  f.write_catalog("RO", {cat_record("A.ZIP", 1, D91, "a")});
  ASSERT_TRUE(catalog_open(f.fa, cat, "RO\\FILES.CAT", CATALOG_READ));
  CatalogRecord r;
  EXPECT_TRUE(catalog_read(cat, 1, r));
  // Record 2 would be a valid append here (count + 1), so the refusal comes from the read-only
  // mode and not from the number.
  EXPECT_FALSE(catalog_write(cat, 2, r));
  EXPECT_FALSE(catalog_open(f.fa, cat, "NONE\\FILES.CAT", CATALOG_READ));
}

TEST(Catalog, ShortAndOddFilesReadSafely) {
  // Sizes around the record length: 0 and 63 hold no whole record, 65 holds one and 1000000
  // exactly 15625. The 0xFF filling leaves no zero byte anywhere in the records.
  for (size_t size : {0, 63, 65, 1000000}) {
    FilesRig f;
    std::string bytes(size, '\xFF');
    f.write("FILES.CAT", bytes);
    Catalog cat;
    ASSERT_TRUE(catalog_open(f.fa, cat, "FILES.CAT", CATALOG_EXISTING));
    std::vector<CatalogRecord> all;
    EXPECT_TRUE(catalog_read_all(cat, all));
    EXPECT_EQ(all.size(), size / 64);
    EXPECT_EQ(catalog_find(cat, "NONE"), 0u);
  }
}

TEST(Catalog, FindComparesTheUpperCasedName) {
  FilesRig f;
  f.write_catalog(".", {cat_record("A.ZIP", 1, D91, "a"), cat_record("B.ZIP", 2, D91, "b")});
  Catalog cat;
  ASSERT_TRUE(catalog_open(f.fa, cat, "FILES.CAT", CATALOG_EXISTING));
  EXPECT_EQ(catalog_find(cat, "b.zip"), 2u);
  // The find stops at the match, so the buffer still holds that record and callers can use its
  // fields without another read.
  EXPECT_EQ(cat.record.cat_description(), "b");
  // The whole name must be equal; a leading part is not a match.
  EXPECT_EQ(catalog_find(cat, "B.ZI"), 0u);
}

TEST(Catalog, AddOrUpdate) {
  FilesRig f;
  f.write("AREA/NEW.ZIP", "12345");
  Catalog cat;
  ASSERT_TRUE(catalog_open(f.fa, cat, "AREA\\FILES.CAT", CATALOG_CREATE));
  EXPECT_EQ(catalog_add_or_update(f.fa, cat, "AREA\\", "new.zip", "first"), 1u);
  EXPECT_EQ(catalog_add_or_update(f.fa, cat, "AREA\\", "GONE.ZIP", "x"), 0u);  // no file: nothing
  // The file grows from 5 to 7 bytes, so the size shows that the second call refreshed record 1
  // and did not append another.
  f.write("AREA/NEW.ZIP", "1234567");
  EXPECT_EQ(catalog_add_or_update(f.fa, cat, "AREA\\", "NEW.ZIP", "second"), 1u);
  auto recs = f.read_catalog("AREA");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].cat_name(), "NEW.ZIP");
  EXPECT_EQ(recs[0].cat_size(), 7u);
  EXPECT_EQ(recs[0].cat_flags(), 0);
  EXPECT_EQ(recs[0].cat_description(), "second");
  // Years count from 1900, so 100 is the year 2000; the file was written just now and must carry a
  // later date than that.
  EXPECT_GE(recs[0].date_year(), 100);
}

TEST(Catalog, UpdateOfAMissingFileKeepsSizeAndDate) {
  FilesRig f;
  // The record starts with CAT_DELETED so that the test can tell adding CAT_MISSING from replacing
  // the flags.
  f.write_catalog("AREA", {cat_record("OLD.ZIP", 999, D91, "old", CAT_DELETED)});
  Catalog cat;
  ASSERT_TRUE(catalog_open(f.fa, cat, "AREA\\FILES.CAT", CATALOG_EXISTING));
  EXPECT_EQ(catalog_update(f.fa, cat, "AREA\\", "OLD.ZIP", "new words"), 1u);
  CatalogRecord r = f.read_catalog("AREA")[0];
  EXPECT_EQ(r.cat_size(), 999u);
  EXPECT_EQ(r.cat_date(), D91);
  EXPECT_EQ(r.cat_flags(), CAT_DELETED | CAT_MISSING);
  EXPECT_EQ(r.cat_description(), "new words");
  // Back on disk: the flags are cleared, CAT_DELETED too.
  f.write("AREA/OLD.ZIP", "ab");
  catalog_update(f.fa, cat, "AREA\\", "OLD.ZIP", "back");
  r = f.read_catalog("AREA")[0];
  EXPECT_EQ(r.cat_flags(), 0);
  EXPECT_EQ(r.cat_size(), 2u);
}

TEST(Catalog, MarkDeleted) {
  FilesRig f;
  f.write_catalog("AREA", {cat_record("A.ZIP", 1, D91, "a"), cat_record("B.ZIP", 1, D91, "b")});
  f.write("AREA/A.ZIP", "x");
  Catalog cat;
  ASSERT_TRUE(catalog_open(f.fa, cat, "AREA\\FILES.CAT", CATALOG_EXISTING));
  EXPECT_EQ(catalog_mark_deleted(f.fa, cat, "AREA\\", "A.ZIP"), 0);
  EXPECT_FALSE(f.exists("AREA/A.ZIP"));
  EXPECT_EQ(catalog_mark_deleted(f.fa, cat, "AREA\\", "B.ZIP"), -1);  // not on disk, still marked
  // Nothing is marked here, yet the result is the same -1 as for B.ZIP, so -1 alone does not tell
  // whether a record changed.
  EXPECT_EQ(catalog_mark_deleted(f.fa, cat, "AREA\\", "C.ZIP"), -1);
  auto recs = f.read_catalog("AREA");
  EXPECT_EQ(recs[0].cat_flags(), CAT_DELETED);
  EXPECT_EQ(recs[1].cat_flags(), CAT_DELETED);
}

TEST(Catalog, PurgeCopyKeepsOrderAndAllDeletedGivesNone) {
  FilesRig f;
  f.write_catalog("A", {cat_record("1", 1, D91, "", CAT_DELETED), cat_record("2", 1, D91, ""),
                        cat_record("3", 1, D91, "", CAT_DELETED), cat_record("4", 1, D91, "", CAT_MISSING)});
  f.write_catalog("B", {cat_record("1", 1, D91, "", CAT_DELETED)});
  // Both copies are opened with CATALOG_EXISTING, so the empty target files must be there first.
  f.write("A/FILES.BAK", "");
  f.write("B/FILES.BAK", "");
  Catalog from, to;
  ASSERT_TRUE(catalog_open(f.fa, from, "A\\FILES.CAT", CATALOG_EXISTING));
  ASSERT_TRUE(catalog_open(f.fa, to, "A\\FILES.BAK", CATALOG_EXISTING));
  EXPECT_EQ(catalog_purge_copy(from, to), 2);
  std::string bak = f.read("A/FILES.BAK");
  ASSERT_EQ(bak.size(), 128u);
  // A name starts at byte 0 of its record, so bytes 0 and 64 show which records came first and
  // second. Record 4 is kept because CAT_MISSING alone does not drop a record.
  EXPECT_EQ(bak[0], '2');
  EXPECT_EQ(bak[64], '4');
  ASSERT_TRUE(catalog_open(f.fa, from, "B\\FILES.CAT", CATALOG_EXISTING));
  ASSERT_TRUE(catalog_open(f.fa, to, "B\\FILES.BAK", CATALOG_EXISTING));
  // Nothing left to copy is a valid result of 0, distinct from the -1 of a failed read or write.
  EXPECT_EQ(catalog_purge_copy(from, to), 0);
}

}  // namespace
}  // namespace marlin
