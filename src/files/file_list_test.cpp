/*
 * Runs the listing and the searches against catalogs written to disk and compares what the caller
 * sees, often to the exact byte. Most tests queue input with type(), or with script(), which pairs
 * a piece of expected output with the keys that answer it. ListTest has one small area and covers
 * the table itself, its prompts and its stop and pause keys. SearchTest has several areas behind
 * an AREA.LST and covers filtering and the passage from one area to the next.
 */
#include "files/file_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/files_test_support.h"

namespace marlin {
namespace {

const std::string RULE = std::string(76, '=') + "\n";
const std::string HEADING = "File Name           Size    Date    Description\n" + RULE;
const uint16_t D91 = dos_date_of(1991, 1, 1);

size_t count_of(const std::string& s, const std::string& what) {
  size_t n = 0;
  // Moves on by one character after each hit, so overlapping occurrences count as well.
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The cases pin the parts of the line that are easy to break: both flag letters, a year after 1999
// printed with three digits, an empty description that leaves its two spaces, and a size wider
// than its column. In the last one 15 << 5 sets only the month bits of a DOS date, so month 15,
// day 0 and year 80 print as they are.
TEST(ListingLine, LiteralFormatsAndYearsFrom2000) {
  struct Case {
    CatalogRecord r;
    const char* want;
  } cases[] = {
      {cat_record("GAME.ZIP", 12345, dos_date_of(1994, 3, 7), "A game"),
       "GAME.ZIP           12345   3-07-94  A game\n"},
      {cat_record("OLD.TXT", 1, dos_date_of(2006, 12, 31), "", CAT_MISSING | CAT_DELETED),
       "OLD.TXT      MD        1  12-31-106  \n"},
      {cat_record("B.ZIP", 4000000000u, 15 << 5, "bad month"), "B.ZIP           4000000000  15-00-80  bad month\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(catalog_listing_line(c.r), c.want);
}

// The name that lacks a wildcard must be equal in full, so GAME does not take GAME.ZIP. With a
// wildcard either side may run out first: GAME? takes GAME, and ? takes even an empty name,
// because the walk has nothing to compare.
TEST(MaskMatch, TheKindsOfMask) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"GAME.ZIP", "GAME.ZIP", true}, {"game.zip", "GAME.ZIP", true}, {"GAME.ZIP", "GAME1.ZIP", false},
      {"GAME", "GAME.ZIP", false},    {"A*", "ABC.TXT", true},        {"A*", "BA.TXT", false},
      {"*.ZIP", "X.TXT", true},       {"GAME?", "GAME1", true},       {"GAME?", "GAME", true},
      {"GAME?.ZIP", "GAME1.ZIP", true}, {"GAME?.ZIP", "GAMES.ARC", false}, {"?", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(file_mask_match(c.name, c.mask), c.match) << c.mask << " " << c.name;
}

struct ListTest : ::testing::Test {
  ListTest() {
    // The sizes 100, 20 and 3 add up to 123 only when the deleted record is counted too.
    f.write_catalog("AREA", {cat_record("A.ZIP", 100, D91, "first"), cat_record("B.ZIP", 20, D91, "second"),
                             cat_record("C.ZIP", 3, D91, "gone", CAT_DELETED)});
  }
  FilesRig f;
};

TEST_F(ListTest, NewestFirstDeletedCountedThenEnter) {
  f.script({{"Continue", "\r"}});
  file_list(f.fa, "AREA");
  // Position 0 means that the output begins with this text, so nothing may come before the
  // heading.
  EXPECT_EQ(f.seen().find(HEADING + "C.ZIP         D        3   1-01-91  gone\n" +
                          "B.ZIP                 20   1-01-91  second\n" + "A.ZIP                100   1-01-91  first\n" +
                          RULE + "                     123 byte(s) in  3 file(s)\n" +
                          "\nPress <ENTER> to Continue: "), 0u);
  // The key check and the input filter set up for the listing must be gone once it returns.
  EXPECT_FALSE(f.rig.io.out.key_check);
  EXPECT_EQ(f.rig.io.in.filter_set, nullptr);
}

TEST_F(ListTest, AskedAreaAndTheQuietCases) {
  f.type("area\r");  // typed in lower case, taken in upper case
  f.script({{"Continue", "\r"}});
  // As sysop the typed AREA is accepted as a plain directory; the test for other callers is
  // ACallerTypesOnlyConfiguredAreas.
  f.fa.user_is_sysop = true;
  file_list(f.fa, "");
  EXPECT_NE(f.seen().find("\nSource Directory: AREA\n" + HEADING), std::string::npos);
  f.clear_seen();
  file_list(f.fa, "NOWHERE");  // no catalog: nothing at all
  f.type("\r");
  file_list(f.fa, "");  // empty answer
  // The exact comparison covers both calls: NOWHERE added nothing, and the empty answer left only
  // the question and its line end.
  EXPECT_EQ(f.seen(), "\nSource Directory: \n");
  f.clear_seen();
  f.write("EMPTY/FILES.CAT", "");
  file_list(f.fa, "EMPTY");
  EXPECT_EQ(f.seen(), "Catalog is empty\n");
  EXPECT_NE(f.log.find("Catalog is empty\n"), std::string::npos);
}

TEST_F(ListTest, ACallerTypesOnlyConfiguredAreas) {
  // The name FILES stands for the directory AREA. The path ..\AREA is refused although it is no
  // configured name, and the request is logged; files, taken in upper case, finds the area.
  f.write("AREA.CTL", "FILES AREA X\n");
  f.type("..\\AREA\r");
  file_list(f.fa, "");
  EXPECT_EQ(f.seen().find("File Name"), std::string::npos);
  EXPECT_NE(f.log.find("REQUESTED AREA: ..\\AREA\n"), std::string::npos);
  f.type("files\r");
  f.script({{"Continue", "\r"}});
  file_list(f.fa, "");
  EXPECT_NE(f.seen().find("A.ZIP"), std::string::npos);
}

TEST_F(ListTest, AnAreaOnAnotherDriveIsFoundThroughTheDriveMapping) {
  // AREA.CTL written on the old machine: D:\BBS\GAMES, on this disk a
  // directory of another spelling under the drive's directory.
  f.env.set("MARLIN_DRIVE_D", f.path("disk_d"));
  f.write_catalog("disk_d/Bbs/games", {cat_record("DOOM.ZIP", 5, D91, "on drive D")});
  f.write("AREA.CTL", "GAMES D:\\BBS\\GAMES X\n");
  f.script({{"Continue", "\r"}});
  file_list(f.fa, "GAMES");
  EXPECT_NE(f.seen().find("DOOM.ZIP"), std::string::npos) << f.seen();
}

TEST_F(ListTest, ACatalogThisRunMayNotWriteIsStillListed) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  ::chmod(f.path("AREA/FILES.CAT").c_str(), 0444);
  f.script({{"Continue", "\r"}});
  file_list(f.fa, "AREA");
  EXPECT_NE(f.seen().find("byte(s) in  3 file(s)"), std::string::npos) << f.seen();
}

TEST_F(ListTest, StopKeyEndsWithoutFooter) {
  std::vector<CatalogRecord> many;
  for (int i = 0; i < 500; ++i) many.push_back(cat_record("F" + std::to_string(i), 1, D91, "x"));
  f.write_catalog("AREA", many);
  // The key is already waiting when the listing starts, and 500 records give the listing plenty of
  // output left to cut off.
  f.type("s");
  file_list(f.fa, "AREA");
  EXPECT_EQ(f.seen().find("byte(s)"), std::string::npos);
  EXPECT_EQ(f.seen().find("Press <ENTER>"), std::string::npos);
  EXPECT_FALSE(f.rig.io.page.on);
}

// The catalog is read from its end in blocks while the table is shown: every
// record comes once, newest first, and a record another node appends at a
// page pause is not in this listing (nor in its total).
TEST_F(ListTest, AListingOverManyBlocksAndARecordAppendedAtAPause) {
  std::vector<CatalogRecord> many;
  // Each record has size 1, so bytes and files must both come to 3000; LATE.ZIP would make them
  // 3005 and 3001.
  for (int i = 1; i <= 3000; ++i) many.push_back(cat_record("F" + std::to_string(i), 1, D91, "x"));
  f.write_catalog("AREA", many);
  f.fa.terminal_lines = 20;
  more_set_prompt(f.rig.io, "More? ");
  // At the first pause LATE.ZIP is appended and C lets the rest run on.
  f.rig.clock.on_wait = [this] {
    const std::string& out = f.rig.line.output;
    // This test has to come first: the output keeps the earlier More? text, so at the final prompt
    // both are found and ENTER is the answer needed.
    if (out.find("Continue") != std::string::npos) {
      f.rig.line.input += "\r";
      f.rig.clock.on_wait = nullptr;
    } else if (out.find("More? ") != std::string::npos && f.rig.line.input.empty()) {
      // Adds one record at the end of the file. The check for empty input above keeps this from
      // happening again while the C is still unread.
      f.write("AREA/FILES.CAT", f.read("AREA/FILES.CAT") + catalog_bytes({cat_record("LATE.ZIP", 5, D91, "late")}));
      f.rig.line.input += "C";
    }
  };
  file_list(f.fa, "AREA");
  std::string s = f.seen();
  size_t at = 0;
  for (int i = 3000; i >= 1; --i) {
    // The search starts from the last hit, so the names must come in falling order. The space
    // after the number keeps F30 from being found in F300.
    at = s.find("F" + std::to_string(i) + " ", at);
    ASSERT_NE(at, std::string::npos) << i;
  }
  EXPECT_EQ(s.find("LATE.ZIP"), std::string::npos);
  EXPECT_NE(s.find("3000 byte(s) in 3000 file(s)"), std::string::npos);
}

struct SearchTest : ::testing::Test {
  // Area ONE has its only GAME.ZIP as the newest record, TWO has 300 names GAME0.ZIP to GAME9.ZIP
  // but no plain GAME.ZIP, and THREE has two files. In the list, P and p both mark an area to
  // search, x does not, and NOCAT names an area without a catalog.
  SearchTest() {
    std::vector<CatalogRecord> one;
    for (int i = 1; i <= 4; ++i) one.push_back(cat_record("OTHER" + std::to_string(i) + ".TXT", 1, D91, "text"));
    one.push_back(cat_record("GAME.ZIP", 7, dos_date_of(1990, 12, 31), "A fine Game"));  // fifth record
    f.write_catalog("ONE", one);
    std::vector<CatalogRecord> two;
    for (int i = 0; i < 300; ++i) two.push_back(cat_record("GAME" + std::to_string(i % 10) + ".ZIP", 2, D91, "more"));
    f.write_catalog("TWO", two);
    f.write_catalog("THREE", {cat_record("GAME1", 5, dos_date_of(2001, 6, 1), "new"),
                              cat_record("GAME.ZIP", 9, dos_date_of(1991, 1, 1), "same name")});
    f.write_catalog("SKIPPED", {cat_record("GAME.ZIP", 1, D91, "not searched")});
    f.write("AREA.LST", "1 ONE P First area\n2 TWO p Second area\n4 SKIPPED x Skipped\n3 THREE P Third area\n"
                        "5 NOCAT P No catalog\n");
  }
  FilesRig f;
};

TEST_F(SearchTest, MaskSearchHeadingsOnlyBeforeMatches) {
  f.type("GAME.ZIP\r");
  f.script({{"Continue", "\r"}, {"Continue", "\r"}});
  file_search_name(f.fa, "");
  std::string s = f.seen();
  EXPECT_EQ(s.find("\nEnter File Name Search Mask or <ENTER> to Exit: GAME.ZIP\n\nFirst area\n\n" + HEADING +
                   "GAME.ZIP               7  12-31-90  A fine Game\n" + RULE),
            0u);
  // The second area has no match, so its description is followed directly by the next one, without
  // a heading.
  EXPECT_NE(s.find("Second area\nThird area\n\n" + HEADING + "GAME.ZIP               9   1-01-91  same name\n"),
            std::string::npos);
  EXPECT_EQ(s.find("not searched"), std::string::npos);
  EXPECT_EQ(s.find("GAME1"), std::string::npos);
  // The last 11 characters are the final description and its line end: an area without a catalog
  // adds no message.
  EXPECT_TRUE(s.size() > 11 && s.compare(s.size() - 11, 11, "No catalog\n") == 0);
}

TEST_F(SearchTest, StopInTheSecondAreaGoesOnWithTheThird) {
  // With 20 lines to a page the 300 matches of the second area are sure to pause, which is where
  // the S is typed.
  f.fa.terminal_lines = 20;
  more_set_prompt(f.rig.io, "More? ");
  f.type("GAME?\r");
  // The first area's ENTER, then S at a page pause of the second area.
  f.script({{"Continue", "\r"}, {"More? ", "s"}, {"Continue", "\r"}});
  file_search_name(f.fa, "");
  std::string s = f.seen();
  size_t second = s.find("Second area");
  size_t third = s.find("Third area");
  ASSERT_NE(third, std::string::npos);
  EXPECT_EQ(count_of(s.substr(second, third - second), "byte(s)"), 0u);
  EXPECT_NE(s.find("GAME1", third), std::string::npos);  // GAME? matches GAME1 ...
  EXPECT_NE(s.find("GAME.ZIP", third), std::string::npos);  // ... and GAME
  // Two files, because ? also takes the dot of GAME.ZIP and the mask is then used up.
  EXPECT_NE(s.find("byte(s) in  2 file(s)", third), std::string::npos);
}

TEST_F(SearchTest, WordSearchIgnoresCase) {
  f.type("game\r");
  f.script({{"Continue", "\r"}});
  file_search_word(f.fa, "");
  std::string s = f.seen();
  EXPECT_NE(s.find("A fine Game"), std::string::npos);
  // One footer means one area matched. The word is looked for in descriptions only, so the GAME
  // names of the second area, described as more, do not count.
  EXPECT_EQ(count_of(s, "byte(s)"), 1u);
}

TEST_F(SearchTest, DateSearchFrom910101IncludesLaterCenturies) {
  f.type("01/01/91\r");
  // Three tables end with a prompt: four files of the first area dated 1 January 1991 itself, all
  // 300 of the second and both of the third. GAME.ZIP of 31 December 1990 has the value 901231,
  // below 910101, and stays out.
  f.script({{"Continue", "\r"}, {"Continue", "\r"}, {"Continue", "\r"}});
  file_search_date(f.fa, "");
  std::string s = f.seen();
  EXPECT_EQ(s.find("12-31-90"), std::string::npos) << s;
  EXPECT_NE(s.find("GAME1                  5   6-01-101  new\n"), std::string::npos);
  EXPECT_NE(s.find("  1-01-91  same name"), std::string::npos);
  EXPECT_NE(s.find("byte(s) in 300 file(s)"), std::string::npos);
}

TEST_F(SearchTest, NewFilesSinceTheLastCall) {
  f.fa.last_call = PackedDate{6, 1, 1};  // 1 June 2001: only GAME1 is newer
  // ENTER alone takes the default, yes. The date becomes 1010601, equal to that of GAME1, so this
  // also checks that the day itself is included.
  f.script({{"<Y,n>? ", "\r"}, {"Continue", "\r"}});
  file_new_since(f.fa, "");
  std::string s = f.seen();
  EXPECT_EQ(s.find("Display new files since last call <Y,n>? \n\nFirst area\nSecond area\nThird area\n\n" + HEADING +
                   "GAME1"),
            0u);
  EXPECT_EQ(count_of(s, "byte(s)"), 1u) << s;
}

TEST_F(SearchTest, MissingListIsReported) {
  // The word is asked for before the list file is opened, so an answer is needed to reach the
  // error.
  f.type("X\r");
  file_search_word(f.fa, "NOLIST.LST");
  EXPECT_NE(f.seen().find("Can't open area file\n"), std::string::npos);
  EXPECT_NE(f.log.find("Can't open area file\n"), std::string::npos);
}

}  // namespace
}  // namespace marlin
