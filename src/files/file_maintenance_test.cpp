/*
 * Runs the sysop's copy, move, describe, delete and purge operations against temporary areas and
 * checks the text shown, the files on disk and the catalog records. Keystrokes are queued first,
 * with type, or with script where an answer belongs to a given prompt, because an operation reads
 * them while it runs. The fixture tests start from a catalogued and an uncatalogued file in SRC
 * and a DST without a catalog. The last two tests run purge and move in a child process killed
 * after various delays, and judge only what is left on disk.
 */
#include "files/file_maintenance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/catalog.h"
#include "files/files_test_support.h"
#include "platform/atomic_file.h"

namespace marlin {
namespace {

// An old date, so that a record whose date was refreshed can be told from one left alone.
const uint16_t D91 = dos_date_of(1991, 1, 1);

struct MaintenanceTest : ::testing::Test {
  // NEW.ZIP is left out of the catalog on purpose, and the empty keep file gives DST a directory
  // but no FILES.CAT. The size of 10 in the record is the true length of "game bytes".
  MaintenanceTest() {
    f.fa.user_is_sysop = true;
    f.write("SRC/GAME.ZIP", "game bytes");
    f.write("SRC/NEW.ZIP", "new");
    f.write_catalog("SRC", {cat_record("GAME.ZIP", 10, D91, "A fine game")});
    f.write("DST/keep", "");
  }
  FilesRig f;
};

TEST_F(MaintenanceTest, MoveCarriesTheDescriptionAndMarksTheSourceDeleted) {
  f.type("GAME.ZIP\r");
  file_move(f.fa, "SRC", "DST");
  // The whole output is compared, which also proves that no description was asked for: the source
  // record supplied it.
  EXPECT_EQ(f.seen(), "Enter File Name: GAME.ZIP\n\nMoving: SRC\\GAME.ZIP to DST\\GAME.ZIP\n"
                      "\nDeleting: SRC\\GAME.ZIP\n\nUpdating catalog...\n");
  EXPECT_FALSE(f.exists("SRC/GAME.ZIP"));
  EXPECT_EQ(f.read("DST/GAME.ZIP"), "game bytes");
  // The record outlives its file: a move only flags it, and a purge removes it later.
  auto src = f.read_catalog("SRC");
  ASSERT_EQ(src.size(), 1u);
  EXPECT_EQ(src[0].cat_flags(), CAT_DELETED);
  auto dst = f.read_catalog("DST");
  ASSERT_EQ(dst.size(), 1u);
  EXPECT_EQ(dst[0].cat_name(), "GAME.ZIP");
  EXPECT_EQ(dst[0].cat_description(), "A fine game");
  EXPECT_EQ(dst[0].cat_size(), 10u);
}

TEST_F(MaintenanceTest, CopyOfAnUncataloguedFileAsksUntilDescribed) {
  f.type("src\rnew.zip\r");
  // The first answer is empty, so the loop in copy_or_move has to ask a second time before it
  // writes the new entry.
  f.script({{">", "\r"}, {">", "Fresh\r"}});
  file_copy(f.fa, "", "DST");  // the source is asked for
  std::string s = f.seen();
  EXPECT_EQ(s.find("\nSource Directory: SRC\nEnter File Name: NEW.ZIP\n\nCopying: SRC\\NEW.ZIP to DST\\NEW.ZIP\n"
                   "\nEnter description for NEW.ZIP:\n>\n\nEnter description for NEW.ZIP:\n>Fresh\n"),
            0u)
      << s;
  EXPECT_EQ(f.read("SRC/NEW.ZIP"), "new");
  EXPECT_EQ(f.read("DST/NEW.ZIP"), "new");
  auto dst = f.read_catalog("DST");
  ASSERT_EQ(dst.size(), 1u);
  EXPECT_EQ(dst[0].cat_description(), "Fresh");
  EXPECT_EQ(dst[0].cat_size(), 3u);
}

TEST_F(MaintenanceTest, CopyOntoAnExistingEntryRefreshesIt) {
  // GAME.ZIP stands second, so the checks on dst[1] show that its record was rewritten in place,
  // from size 999 to 10, and not appended as a third.
  f.write_catalog("DST", {cat_record("X.ZIP", 1, D91, "x"), cat_record("GAME.ZIP", 999, D91, "old words")});
  f.type("GAME.ZIP\r");
  file_copy(f.fa, "SRC", "DST");
  auto dst = f.read_catalog("DST");
  ASSERT_EQ(dst.size(), 2u);
  EXPECT_EQ(dst[1].cat_size(), 10u);
  EXPECT_EQ(dst[1].cat_description(), "A fine game");
  EXPECT_NE(dst[1].cat_date(), D91);
}

TEST_F(MaintenanceTest, CopyFailuresChangeNothing) {
  // With NONE the copy itself fails; with SRC, same_file finds one device and inode behind both
  // paths. Either way copy_or_move returns before the unlink and before it opens a catalog.
  for (const char* dst : {"NONE", "SRC"}) {  // a missing destination, the file onto itself
    FilesRig g;
    g.fa.user_is_sysop = true;
    g.write("SRC/GAME.ZIP", "game bytes");
    g.write_catalog("SRC", {cat_record("GAME.ZIP", 10, D91, "A fine game")});
    g.type("GAME.ZIP\r");
    file_move(g.fa, "SRC", dst);
    EXPECT_NE(g.seen().find("Error during copy\n"), std::string::npos) << dst;
    EXPECT_EQ(g.read("SRC/GAME.ZIP"), "game bytes") << dst;
    EXPECT_EQ(g.read_catalog("SRC")[0].cat_flags(), 0) << dst;
  }
}

TEST_F(MaintenanceTest, Describe) {
  // The file exists but has no record, so catalog_find gives 0 and file_describe takes the adding
  // branch.
  f.type("NEW.ZIP\r");
  f.script({{">", "Newly described\r"}});
  file_describe(f.fa, "SRC");
  auto src = f.read_catalog("SRC");
  ASSERT_EQ(src.size(), 2u);
  EXPECT_EQ(src[1].cat_name(), "NEW.ZIP");
  EXPECT_EQ(src[1].cat_description(), "Newly described");
  // In neither the catalog nor the directory: nothing changes.
  f.type("NONE.ZIP\r");
  // The description is asked for before the name is looked up, so even a name that leads nowhere
  // needs an answer here.
  f.script({{">", "words\r"}});
  file_describe(f.fa, "SRC");
  EXPECT_EQ(f.read_catalog("SRC").size(), 2u);
  // An empty answer changes nothing either.
  f.type("GAME.ZIP\r");
  f.script({{">", "\r"}});
  file_describe(f.fa, "SRC");
  EXPECT_EQ(f.read_catalog("SRC")[0].cat_description(), "A fine game");
}

TEST_F(MaintenanceTest, Delete) {
  f.type("GAME.ZIP\r");
  file_delete(f.fa, "SRC");
  EXPECT_EQ(f.seen(), "Enter File Name: GAME.ZIP\n\nDeleting: SRC\\GAME.ZIP\n");
  EXPECT_FALSE(f.exists("SRC/GAME.ZIP"));
  EXPECT_EQ(f.read_catalog("SRC")[0].cat_flags(), CAT_DELETED);
  f.clear_seen();
  f.type("GAME.ZIP\r");  // a second time: the file is gone
  file_delete(f.fa, "SRC");
  EXPECT_NE(f.seen().find("File not found\n"), std::string::npos);
  EXPECT_EQ(f.read_catalog("SRC")[0].cat_flags(), CAT_DELETED);
  f.clear_seen();
  f.type("GAME.ZIP\r");  // no catalog: silent
  // Opening with CATALOG_EXISTING fails, and file_delete returns before it prints its "Deleting"
  // line.
  file_delete(f.fa, "DST");
  EXPECT_EQ(f.seen(), "Enter File Name: GAME.ZIP\n");
}

TEST_F(MaintenanceTest, PurgeKeepsTheOthersInOrderAndASecondPurgeChangesNothing) {
  f.write_catalog("SRC", {cat_record("1.ZIP", 1, D91, "", CAT_DELETED), cat_record("2.ZIP", 2, D91, "two"),
                          cat_record("3.ZIP", 3, D91, "", CAT_DELETED), cat_record("4.ZIP", 4, D91, "four")});
  catalog_purge(f.fa, "SRC");
  EXPECT_EQ(f.seen(), "\nPurging: SRC\\FILES.CAT\n");
  auto recs = f.read_catalog("SRC");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].cat_name(), "2.ZIP");
  EXPECT_EQ(recs[1].cat_name(), "4.ZIP");
  // The new catalog is written under a temporary name and renamed over the old one, so no backup
  // file appears.
  EXPECT_FALSE(f.exists("SRC/FILES.BAK"));
  std::string before = f.read("SRC/FILES.CAT");
  catalog_purge(f.fa, "SRC");
  EXPECT_EQ(f.read("SRC/FILES.CAT"), before);
  f.write_catalog("SRC", {cat_record("1.ZIP", 1, D91, "", CAT_DELETED)});
  catalog_purge(f.fa, "SRC");
  EXPECT_EQ(f.read("SRC/FILES.CAT"), "");
}

// Each blocked name is a directory with an entry inside, so it can be neither opened for writing
// nor cleared away by a plain unlink or rmdir.
TEST_F(MaintenanceTest, PurgeFailures) {
  catalog_purge(f.fa, "DST");
  EXPECT_EQ(f.seen(), "Catalog not found\n");
  f.clear_seen();
  // Every temporary name this process could write the new catalog under is
  // taken by a directory: the new catalog cannot be made.
  for (int n = 0; n < 100; ++n)
    std::filesystem::create_directories(atomic_temp_name(f.path("SRC/FILES.CAT"), ::getpid(), n) + "/x");
  std::string before = f.read("SRC/FILES.CAT");
  catalog_purge(f.fa, "SRC");
  // The copy callback never ran, so `made` stayed false in catalog_purge. That picks this message
  // over "Read/Write error" and explains why no "Purging" line precedes it.
  EXPECT_EQ(f.seen(), "Can't open BAK file\n");
  EXPECT_EQ(f.read("SRC/FILES.CAT"), before);
}

// A node that opened the catalog before another node's purge replaced it
// adds its record to the new catalog, not to the old one nobody reads.
TEST_F(MaintenanceTest, AnAddAfterAnotherNodesPurgeGoesToTheNewCatalog) {
  f.write_catalog("SRC", {cat_record("1.ZIP", 1, D91, "", CAT_DELETED), cat_record("2.ZIP", 2, D91, "two")});
  f.write("SRC/NEW.ZIP", "new");
  // Plays the second node: its descriptor still refers to the file that the purge's rename
  // replaces.
  Catalog other;
  ASSERT_TRUE(catalog_open(f.fa, other, "SRC\\FILES.CAT", CATALOG_EXISTING));
  catalog_purge(f.fa, "SRC");
  // In the purged catalog 2.ZIP comes first and NEW.ZIP second, hence 2. The old catalog holds two
  // records, so an add there would have made a third.
  EXPECT_EQ(catalog_add_or_update(f.fa, other, "SRC\\", "NEW.ZIP", "added"), 2u);
  auto recs = f.read_catalog("SRC");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].cat_name(), "2.ZIP");
  EXPECT_EQ(recs[1].cat_name(), "NEW.ZIP");
}

TEST_F(MaintenanceTest, CallersTypeOnlyConfiguredAreasAndPlainNames) {
  f.fa.user_is_sysop = false;
  f.write("AREA.CTL", "SOURCE SRC X\n");
  f.type("..\\SRC\r");
  file_delete(f.fa, "");
  EXPECT_TRUE(f.exists("SRC/GAME.ZIP"));
  f.type("..\\SRC\\GAME.ZIP\r");
  // The area is given as an argument, so the name is the only thing typed, and it must not lead to
  // GAME.ZIP.
  file_delete(f.fa, "SOURCE\\..");
  EXPECT_TRUE(f.exists("SRC/GAME.ZIP"));
  EXPECT_NE(f.log.find("REQUESTED AREA: ..\\SRC\n"), std::string::npos);
  // The configured area name with a plain file name does work, so the refusals above were not
  // simply a refusal of everything.
  f.type("source\rGAME.ZIP\r");
  file_delete(f.fa, "");
  EXPECT_FALSE(f.exists("SRC/GAME.ZIP"));
}

}  // namespace
}  // namespace marlin

namespace marlin {
namespace {

// Runs `work` in a child process killed after `micros` (a negative delay:
// left to finish, however long a loaded machine takes).
template <typename F>
void run_killed(F&& work, int micros) {
  // The child gets a copy of the memory but shares the files, so the parent can see its work only
  // on disk. It leaves by _exit, because returning would carry on with the test in a second
  // process.
  pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  // A child that has already finished stays a zombie until the waitpid below, so the kill cannot
  // hit another process that took over its number.
  if (micros >= 0) {
    ::usleep(static_cast<useconds_t>(micros));
    ::kill(pid, SIGKILL);
  }
  int status;
  ::waitpid(pid, &status, 0);
}

// Odd entries are marked deleted, so 10000 of the 20000 records survive. Comparing all bytes with
// both possible results catches a mixed or shortened catalog, which a count of records might miss.
TEST(KilledMaintenance, PurgeLeavesTheOldOrTheNewCatalogWhole) {
  std::vector<CatalogRecord> recs;
  for (int i = 0; i < 20000; ++i)
    recs.push_back(cat_record("F" + std::to_string(i), 1, D91, "x", i % 2 ? CAT_DELETED : 0));
  const std::string old_bytes = catalog_bytes(recs);
  std::vector<CatalogRecord> kept;
  for (int i = 0; i < 20000; i += 2) kept.push_back(recs[static_cast<size_t>(i)]);
  const std::string new_bytes = catalog_bytes(kept);
  int outcomes[2] = {0, 0};
  for (int delay : {0, 200, 500, 1000, 2000, 4000, 8000, 16000, 500000, -1}) {
    FilesRig f;
    f.fa.user_is_sysop = true;
    f.write("A/FILES.CAT", old_bytes);
    run_killed([&] { catalog_purge(f.fa, "A"); }, delay);
    std::string now = f.read("A/FILES.CAT");
    ASSERT_TRUE(now == old_bytes || now == new_bytes) << "killed after " << delay << " us: " << now.size();
    // The comparison serves as the index: 0 counts runs that left the old catalog, 1 those that
    // left the new one.
    ++outcomes[now == new_bytes];
  }
  EXPECT_GT(outcomes[1], 0);  // the run left to finish did
}

TEST(KilledMaintenance, MoveLeavesWholeRecords) {
  for (int delay : {0, 100, 300, 1000, 3000, 10000}) {
    FilesRig f;
    f.fa.user_is_sysop = true;
    f.write("SRC/BIG.ZIP", std::string(4 << 20, 'b'));
    std::vector<CatalogRecord> recs;
    for (int i = 0; i < 3000; ++i) recs.push_back(cat_record("F" + std::to_string(i), 1, D91, "x"));
    recs.push_back(cat_record("BIG.ZIP", 4 << 20, D91, "big"));
    f.write_catalog("SRC", recs);
    // DST already lists BIG.ZIP, so the move rewrites one record there and flags one in SRC.
    // Neither catalog changes length: 3001 records of 64 bytes are 192064 bytes, whenever the kill
    // comes.
    f.write_catalog("DST", recs);
    f.type("BIG.ZIP\r");
    run_killed([&] { file_move(f.fa, "SRC", "DST"); }, delay);
    for (const char* dir : {"SRC", "DST"}) {
      std::string bytes = f.read(std::string(dir) + "/FILES.CAT");
      EXPECT_EQ(bytes.size(), recs.size() * 64) << dir << " after " << delay << " us";
    }
    // The file is in one place or the other, whole.
    std::string dst = f.read("DST/BIG.ZIP"), src = f.read("SRC/BIG.ZIP");
    // The source is unlinked only after copy_file reports success. A kill between the two leaves
    // both files whole, which the test accepts.
    EXPECT_TRUE(dst.size() == (4u << 20) || src.size() == (4u << 20)) << delay;
  }
}

}  // namespace
}  // namespace marlin
