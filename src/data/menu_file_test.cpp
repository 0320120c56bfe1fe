/*
 * Tests the naming, reading and writing of menu files against bytes laid out by hand, so that a
 * wrong offset in MenuEntry cannot cancel itself out by being used on both sides. The fixture is
 * written to a temporary directory, read into a table through menu_file_read, and in the rewrite
 * test changed and compared again byte for byte. Other tests cover odd file lengths, missing files
 * and strings that fill their field.
 */
#include "data/menu_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/temp_dir.h"

namespace marlin {
namespace {

// Low byte first, the order the record uses: 0x8001 is stored as 01 80.
void put16(std::string& b, size_t off, unsigned v) {
  b[off] = static_cast<char>(v & 0xFF);
  b[off + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Two entries set byte by byte at the offsets of the file layout; the
// reserved tail of each carries a pattern that must survive a rewrite.
std::string two_entry_fixture() {
  std::string b(2 * MENU_ENTRY_SIZE, '\0');
  b[0] = 'M';
  put16(b, 1, 0xFFFE);  // min_level -2
  put16(b, 3, 0x8001);
  put16(b, 5, 0x0102);
  put16(b, 7, 72);
  // The count 0x12345678, low byte first; four different bytes reveal a wrong order.
  b[9] = 0x78, b[10] = 0x56, b[11] = 0x34, b[12] = 0x12;
  put16(b, 13, 8);
  put16(b, 15, 24);
  // The replaced length equals the length of the text, so the string keeps its size and later
  // offsets stay put; the zero fill behind it is the terminator.
  b.replace(17, 14, "M)essage board");
  b.replace(97, 7, "1;ALL;x");
  b[177] = 14, b[178] = 1;
  for (size_t i = 179; i < 224; ++i) b[i] = static_cast<char>(i);
  size_t o = MENU_ENTRY_SIZE;
  put16(b, o + 7, 254);
  b.replace(o + 97, 9, "Choose:~[");
  // Runs from 0xA0 to 0xCC, while the first entry's tail runs from 0xB3 to 0xDF, so tails that
  // changed places would show.
  for (size_t i = 179; i < 224; ++i) b[o + i] = static_cast<char>(0xA0 + i - 179);
  return b;
}

TEST(MenuFile, NameCompletion) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"MENU0001", "MENU0001.CTL"},
      {"files.ctl", "FILES.CTL"},
      {"sub\\menu", "SUB\\MENU.CTL"},
      {"c:\\bbs.dir\\menu", "C:\\BBS.DIR\\MENU"},  // a dot anywhere: no extension
      {"", ".CTL"},
  };
  for (const auto& c : cases) {
    std::string n = c.in;
    menu_name_complete(n);
    EXPECT_EQ(n, c.out) << c.in;
  }
}

TEST(MenuFile, ReadsHandWrittenEntriesAtTheirOffsets) {
  TempDir dir;
  dir.write("MENU0001.CTL", two_entry_fixture());
  std::string name = "menu0001";
  std::vector<MenuEntry> t;
  ASSERT_EQ(menu_file_read(dir.path(), name, t), 2);
  EXPECT_EQ(name, "MENU0001.CTL");
  const MenuEntry& e = t[0];
  EXPECT_EQ(e.key(), 'M');
  EXPECT_EQ(e.min_level(), -2);
  EXPECT_EQ(e.auth1_mask(), 0x8001);
  EXPECT_EQ(e.auth2_mask(), 0x0102);
  EXPECT_EQ(e.function_code(), 72);
  EXPECT_EQ(e.use_count(), 0x12345678u);
  EXPECT_EQ(e.start_hour(), 8);
  EXPECT_EQ(e.end_hour(), 24);
  EXPECT_EQ(e.text(), "M)essage board");
  EXPECT_EQ(e.arguments(), "1;ALL;x");
  EXPECT_EQ(e.fg_colour(), 14);
  EXPECT_EQ(e.bg_colour(), 1);
  EXPECT_EQ(t[1].function_code(), MENU_PROMPT);
  EXPECT_EQ(t[1].arguments(), "Choose:~[");
}

// The name is upper-cased before it is looked up, so finding this file depends on dos_resolve
// matching names in any case.
TEST(MenuFile, LowerCaseFileOnDiskIsFound) {
  TempDir dir;
  dir.write("menu0002.ctl", two_entry_fixture());
  std::string name = "MENU0002";
  std::vector<MenuEntry> t;
  EXPECT_EQ(menu_file_read(dir.path(), name, t), 2);
}

// The count is the length divided by 224, rounded down: 500 bytes give 2 entries and the last 52
// are ignored, while 100 give none, which is not an error.
TEST(MenuFile, EntryCountFromLength) {
  struct Case { size_t length; int entries; } cases[] = {
      {0, 0}, {100, 0}, {224, 1}, {448, 2}, {500, 2},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string bytes(c.length, '\x07');
    dir.write("M.CTL", bytes);
    std::string name = "M.CTL";
    // Starts with three entries so that a read that failed to clear the table would show, above
    // all where the count is 0.
    std::vector<MenuEntry> t(3);
    EXPECT_EQ(menu_file_read(dir.path(), name, t), c.entries) << c.length;
    EXPECT_EQ(t.size(), static_cast<size_t>(c.entries));
  }
}

TEST(MenuFile, MissingFileOrDirectoryFails) {
  TempDir dir;
  std::vector<MenuEntry> t;
  std::string name = "NONE";
  EXPECT_EQ(menu_file_read(dir.path(), name, t), -1);
  ::mkdir(dir.file("DIR.CTL").c_str(), 0755);
  // Opening a directory for reading can succeed, so it is the check for a regular file that must
  // turn this into -1.
  name = "DIR";
  EXPECT_EQ(menu_file_read(dir.path(), name, t), -1);
}

// With no NUL in the record, text would run on into arguments if the width did not stop it.
TEST(MenuFile, FieldsWithoutTerminatorStopAtTheirWidth) {
  std::string b(MENU_ENTRY_SIZE, 'x');
  MenuEntry e = menu_entry_from_bytes(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  EXPECT_EQ(e.text().size(), MenuEntry::TEXT_WIDTH);
  EXPECT_EQ(e.arguments().size(), MenuEntry::ARGUMENTS_WIDTH);
}

TEST(MenuFile, WriteBackKeepsReservedBytesAndReplacesWholeFile) {
  TempDir dir;
  const std::string original = two_entry_fixture();
  // The seven extra bytes make no whole entry, so they are not read into the table and are gone
  // after the rewrite.
  dir.write("menu0001.ctl", original + "partial");
  std::string name = "MENU0001";
  std::vector<MenuEntry> t;
  ASSERT_EQ(menu_file_read(dir.path(), name, t), 2);
  t[0].set_use_count(t[0].use_count() + 1);
  ASSERT_EQ(menu_file_write(dir.path(), name, t), 2);
  // The existing lower-case file is the one rewritten; no temporary is left.
  std::string now = dir.read("menu0001.ctl");
  ASSERT_EQ(now.size(), original.size());
  std::string expect = original;
  // The one byte that may differ: the count's low byte goes from 0x78 to 0x79 with no carry.
  expect[9] = 0x79;
  EXPECT_EQ(now, expect);
  EXPECT_FALSE(file_exists(dir.file("menu0001.ctl.$$$")));
  EXPECT_FALSE(file_exists(dir.file("MENU0001.CTL")));
}

TEST(MenuFile, WriteFailsWithoutDirectoryAndEmptyTableEmptiesFile) {
  TempDir dir;
  std::string name = "NODIR\\MENU";
  std::vector<MenuEntry> t(1);
  EXPECT_EQ(menu_file_write(dir.path(), name, t), -1);
  dir.write("KEEP.CTL", two_entry_fixture());
  name = "KEEP";
  // 0 is the number of entries written, a success; failure is -1.
  EXPECT_EQ(menu_file_write(dir.path(), name, {}), 0);
  EXPECT_EQ(dir.read("KEEP.CTL"), "");
}

}  // namespace
}  // namespace marlin
