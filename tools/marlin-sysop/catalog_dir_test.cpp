/*
 * Runs the catalog update and the describe command on real files in a temporary directory, then
 * reads FILES.CAT back from disk and checks its records. write_zip builds the archives and
 * records_of decodes the result, so the checks see the bytes written and not the tool's in-memory
 * state. One test plays a node on a second thread to exercise the lock. The ZIP description
 * functions are also called directly, without a catalog.
 */
#include "catalog_dir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "data/catalog_record.h"
#include "platform/caller_text_cases.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"
#include "platform/temp_dir.h"
#include "zip_diz.h"

namespace marlin {
namespace {

// A ZIP holding the given entries, written by libzip.
void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, text] : entries) {
    // The last argument 0 leaves the buffer with the caller: libzip reads it only when the archive
    // is closed, so `entries` must outlive zip_close.
    zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

std::vector<CatalogRecord> records_of(const TempDir& d) {
  std::string bytes = d.read("FILES.CAT");
  std::vector<CatalogRecord> out;
  // Bytes after the last whole record are ignored: 130 bytes give two records.
  for (size_t at = 0; at + 64 <= bytes.size(); at += 64)
    out.push_back(catalog_record_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()) + at, 64));
  return out;
}

// A node holding the catalog for an add: the tool waits for the lock and
// writes the catalog back with the node's new record in it, not without.
TEST(CatalogDir, WaitsForANodesAddAndKeepsItsRecord) {
  TempDir d;
  d.write("NEW.ZIP", "x");
  d.write("UPLOADED.ZIP", "y");
  d.write("FILES.CAT", "");
  UniqueFd node(::open(d.file("FILES.CAT").c_str(), O_RDWR | O_CLOEXEC));
  // Taken before the thread starts, so the tool cannot reach the catalog ahead of the node.
  ASSERT_TRUE(file_lock(node.get(), LockKind::exclusive));
  std::thread add([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    CatalogRecord r;
    r.set_cat_name("UPLOADED.ZIP");
    r.set_cat_description("from a caller");
    // The record goes in before the unlock, since the tool reads the catalog as soon as it has the
    // lock.
    EXPECT_EQ(::pwrite(node.get(), r.image.data(), 64, 0), 64);
    file_unlock(node.get());
  });
  CatalogDirResult result;
  std::string error;
  EXPECT_TRUE(catalog_directory(d.path(), result, error)) << error;
  add.join();
  auto recs = records_of(d);
  // Only NEW.ZIP is added. Had the tool read the empty catalog before getting the lock, it would
  // have added UPLOADED.ZIP itself, with no description.
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].cat_name(), "UPLOADED.ZIP");
  EXPECT_EQ(recs[0].cat_description(), "from a caller");
  EXPECT_EQ(recs[1].cat_name(), "NEW.ZIP");
  EXPECT_EQ(result.added, 1u);
}

TEST(CatalogDir, AddsNewFilesWithTheirDizAndMarksTheGoneOnes) {
  TempDir d;
  // The lower-case file and entry names check that matching ignores case; the blanks, tab and line
  // breaks must come out as single spaces.
  write_zip(d.file("game.zip"), {{"GAME.EXE", "MZ"}, {"file_id.diz", "  Space Game v2  \r\n\tfor DOS\r\n"}});
  write_zip(d.file("PLAIN.ZIP"), {{"README", "x"}});
  d.write("NOTES.TXT", "not a zip");
  d.write("a-very-long-name.tar.gz", "x");
  CatalogRecord kept;
  kept.set_cat_name("NOTES.TXT");
  kept.set_cat_description("described by hand");
  kept.set_cat_size(1);
  CatalogRecord gone;
  gone.set_cat_name("GONE.ZIP");
  // A flag already set shows that marking the record missing adds a bit and keeps the others.
  gone.set_cat_flags(CAT_DELETED);
  std::string old(reinterpret_cast<const char*>(kept.image.data()), 64);
  old.append(reinterpret_cast<const char*>(gone.image.data()), 64);
  d.write("FILES.CAT", old);

  CatalogDirResult r;
  std::string error;
  ASSERT_TRUE(catalog_directory(d.path(), r, error)) << error;
  EXPECT_EQ(r.added, 2u);
  EXPECT_EQ(r.missing, 1u);
  EXPECT_EQ(r.skipped, 1u);
  auto recs = records_of(d);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(std::string(d.read("FILES.CAT"), 0, 64), old.substr(0, 64));  // nothing else changed
  EXPECT_EQ(recs[1].cat_flags(), CAT_DELETED | CAT_MISSING);
  // New records follow the old ones, sorted by upper-cased name, so GAME.ZIP comes before
  // PLAIN.ZIP.
  EXPECT_EQ(recs[2].cat_name(), "GAME.ZIP");
  EXPECT_EQ(recs[2].cat_description(), "Space Game v2 for DOS");
  EXPECT_GT(recs[2].cat_size(), 0u);
  EXPECT_GE(recs[2].date_year(), 100);
  EXPECT_EQ(recs[3].cat_name(), "PLAIN.ZIP");
  EXPECT_EQ(recs[3].cat_description(), "");

  // A second run finds nothing to do and leaves the bytes alone.
  std::string before = d.read("FILES.CAT");
  CatalogDirResult again;
  ASSERT_TRUE(catalog_directory(d.path(), again, error));
  // GONE.ZIP already carries CAT_MISSING and is not counted again, so the change reports nothing
  // to write.
  EXPECT_EQ(again.added + again.missing, 0u);
  EXPECT_EQ(d.read("FILES.CAT"), before);
}

TEST(CatalogDir, DescribeSetsOrAddsOneRecord) {
  TempDir d;
  d.write("NEW.ZIP", "x");
  std::string error;
  // There is no catalog yet, so this call creates it with one record, matching the name whatever
  // its case; the next call finds that record and replaces its text.
  ASSERT_TRUE(catalog_describe(d.path(), "new.zip", "A brand new file with a very long description indeed", error));
  ASSERT_TRUE(catalog_describe(d.path(), "NEW.ZIP", "Short", error));
  auto recs = records_of(d);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].cat_description(), "Short");
  // Neither the catalog nor the directory has this name, so nothing is written and the error names
  // the file.
  EXPECT_FALSE(catalog_describe(d.path(), "NONE.ZIP", "x", error));
  EXPECT_NE(error.find("NONE.ZIP"), std::string::npos);
}

// What an uploader wrote reaches the catalog (and every listing of it)
// without terminal commands, from a FILE_ID.DIZ and through --describe.
TEST(CatalogDir, DescriptionsCarryNoTerminalCommands) {
  for (const EscapeCase& c : ESCAPE_CASES) {
    TempDir d;
    write_zip(d.file("GAME.ZIP"), {{"FILE_ID.DIZ", escape_sample(c) + "\tcaf\x82\r\n"}});
    d.write("OTHER.TXT", "x");
    CatalogDirResult result;
    std::string error;
    ASSERT_TRUE(catalog_directory(d.path(), result, error)) << error;
    // OTHER.TXT was listed by the run above with an empty description, so this replaces the text
    // of an existing record.
    ASSERT_TRUE(catalog_describe(d.path(), "OTHER.TXT", escape_sample(c) + "\tcaf\x82", error)) << error;
    auto recs = records_of(d);
    ASSERT_EQ(recs.size(), 2u);
    for (const CatalogRecord& r : recs) {
      EXPECT_FALSE(terminal_command_in(r.cat_description())) << c.name << " " << r.cat_name();
      // The tab must become one blank and the byte 82 hex must survive: cleaning removes commands,
      // not high characters.
      EXPECT_NE(r.cat_description().find("TEXT caf\x82"), std::string::npos) << c.name << " " << r.cat_name();
    }
  }
}

TEST(ZipDiz, LinesJoinedAndCut) {
  // The empty line adds no second blank, and the 1A byte ends the text. The literal is split
  // because the "a" and "f" of "after" would otherwise be read as hex digits of the escape.
  EXPECT_EQ(diz_description("One\r\n\r\n  Two  \n\x1A" "after", 40), "One Two");
  EXPECT_EQ(diz_description(std::string(100, 'x'), 40), std::string(40, 'x'));
  // The length 5 is given because the text holds a NUL, where a plain C string would end.
  EXPECT_EQ(diz_description(std::string("a\0b\x07" "c", 5), 40), "abc");
  std::string desc;
  TempDir d;
  d.write("BROKEN.ZIP", "PK\x03\x04 not really");
  // It starts with a ZIP signature but is no archive, so opening it has to fail cleanly.
  EXPECT_FALSE(zip_description(d.file("BROKEN.ZIP"), 40, desc));
  // The archive's own description is the one at its top.
  write_zip(d.file("BUNDLE.ZIP"), {{"LIB/FILE_ID.DIZ", "A bundled library"}, {"File_Id.Diz", "The bundle"}});
  ASSERT_TRUE(zip_description(d.file("BUNDLE.ZIP"), 40, desc));
  EXPECT_EQ(desc, "The bundle");
  write_zip(d.file("NESTED.ZIP"), {{"LIB/FILE_ID.DIZ", "A bundled library"}});
  EXPECT_FALSE(zip_description(d.file("NESTED.ZIP"), 40, desc));
}

// The catalog takes what an upload may bring, by the uploads' own rules.
TEST(CatalogDir, FilesTheUploadRulesRefuseAreSkippedAndNamed) {
  TempDir d;
  d.write("GOOD.ZIP", "g");
  d.write("USERLOG.DAT", "a system file");
  d.write("-RF.ZIP", "an option");
  d.write("\x1b[2J.ZIP", "an escape");
  d.write("FILES.BAK", "the area's own");
  CatalogDirResult r;
  std::string error;
  ASSERT_TRUE(catalog_directory(d.path(), r, error)) << error;
  EXPECT_EQ(r.added, 1u);
  // FILES.BAK counts neither as added nor as skipped.
  EXPECT_EQ(r.skipped, 3u);
  // Refusals come in the sorted order of the names: the escape byte (1B hex) before '-' (2D hex)
  // before 'U'. The escape is shown as <1B>, so the message itself carries no command.
  EXPECT_EQ(r.refusals, (std::vector<std::string>{"<1B>[2J.ZIP: control or non-ASCII characters",
                                                  "-RF.ZIP: starts with '-'", "USERLOG.DAT: a system file"}));
  auto recs = records_of(d);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].cat_name(), "GOOD.ZIP");
  EXPECT_FALSE(catalog_describe(d.path(), "userlog.dat", "x", error));
  EXPECT_NE(error.find("a system file"), std::string::npos) << error;
}

}  // namespace
}  // namespace marlin
