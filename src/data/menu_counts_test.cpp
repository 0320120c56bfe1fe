/*
 * Checks that nodes sharing one menu file add up their selections and never overwrite a menu that
 * was edited in the meantime. A Node holds a private table and baseline: read fills both, choose
 * raises a count in the table alone, and store merges the difference into the file. The tests run
 * stores one after another, against a changed or deleted file, and from two threads at once.
 */
#include "data/menu_counts.h"

#include <gtest/gtest.h>

#include <thread>

#include "data/menu_file.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

// Two entries, each byte numbered so that any byte moved or lost shows; the
// counts (bytes 9-12 of each) start at 0x01020304 and 7.
std::string fixture() {
  std::string b(2 * MENU_ENTRY_SIZE, '\0');
  // The step of 7 gives the two entries different bytes at the same position: byte 0 is 1, while
  // byte 224 is 1569 mod 256 = 33.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7 + 1);
  b.replace(9, 4, std::string("\x04\x03\x02\x01", 4));
  b.replace(MENU_ENTRY_SIZE + 9, 4, std::string("\x07\x00\x00\x00", 4));
  return b;
}

struct Node {
  FakeEnvironment env;
  std::string name = "MENU0001";
  std::vector<MenuEntry> table;
  std::vector<uint32_t> counts_read;
  bool read(const std::string& dir) {
    bool ok = menu_file_read(env, dir, name, table) > 0;
    counts_read = menu_counts_of(table);
    return ok;
  }
  // Leaves counts_read alone, since the gap between the two is what store adds to the disk.
  void choose(size_t entry, uint32_t times = 1) { table[entry].set_use_count(table[entry].use_count() + times); }
  MenuCountsResult store(const std::string& dir) { return menu_counts_add(env, dir, name, table, counts_read); }
};

TEST(MenuCounts, EachNodeAddsItsOwnSelectionsToTheCountsOnDisk) {
  TempDir dir;
  dir.write("MENU0001.CTL", fixture());
  Node a, b;
  ASSERT_TRUE(a.read(dir.path()));
  ASSERT_TRUE(b.read(dir.path()));
  a.choose(0, 2);
  b.choose(0);
  b.choose(1, 3);
  EXPECT_EQ(a.store(dir.path()), MenuCountsResult::stored);
  // b read the file before a stored, so its baseline for entry 0 is out of date; adding its growth
  // of 1 to the disk's 0x01020306 still gives 0x01020307.
  EXPECT_EQ(b.store(dir.path()), MenuCountsResult::stored);

  std::string expect = fixture();
  expect.replace(9, 4, std::string("\x07\x03\x02\x01", 4));                  // +2 +1
  expect.replace(MENU_ENTRY_SIZE + 9, 4, std::string("\x0A\x00\x00\x00", 4));  // +3
  EXPECT_EQ(dir.read("MENU0001.CTL"), expect);
  EXPECT_EQ(b.table[0].use_count(), 0x01020307u);  // what is on disk now

  // A second store adds only what was chosen since the first.
  a.choose(1);
  // a last saw entry 1 at 7, but b has since made it 10 on disk; a's one selection must give 11
  // (0x0B), not 8.
  EXPECT_EQ(a.store(dir.path()), MenuCountsResult::stored);
  EXPECT_EQ(static_cast<uint8_t>(dir.read("MENU0001.CTL")[MENU_ENTRY_SIZE + 9]), 0x0B);
}

TEST(MenuCounts, AMenuEditedSinceItWasReadKeepsTheEdit) {
  struct Case {
    const char* what;
    std::string edited;
  } cases[] = {
      {"an entry's text", fixture().replace(20, 1, "X")},
      {"a reserved byte", fixture().replace(MENU_ENTRY_SIZE + 200, 1, "X")},
      {"an entry added", fixture() + fixture().substr(0, MENU_ENTRY_SIZE)},
      {"an entry removed", fixture().substr(0, MENU_ENTRY_SIZE)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("MENU0001.CTL", fixture());
    Node n;
    ASSERT_TRUE(n.read(dir.path()));
    // One selection is pending, so a store that missed the edit would have a count to write.
    n.choose(0);
    dir.write("MENU0001.CTL", c.edited);
    EXPECT_EQ(n.store(dir.path()), MenuCountsResult::changed) << c.what;
    EXPECT_EQ(dir.read("MENU0001.CTL"), c.edited) << c.what;
  }
  TempDir dir;
  Node gone;
  dir.write("MENU0001.CTL", fixture());
  ASSERT_TRUE(gone.read(dir.path()));
  std::remove((dir.path() + "/MENU0001.CTL").c_str());
  // The store must not create the missing file afresh.
  EXPECT_EQ(gone.store(dir.path()), MenuCountsResult::unavailable);
}

TEST(MenuCounts, TwoNodesCountingAtOnceLoseNoSelection) {
  TempDir dir;
  dir.write("MENU0001.CTL", fixture());
  auto node = [&] {
    Node n;
    if (!n.read(dir.path())) return;
    for (int i = 0; i < 200; ++i) {
      n.choose(1);
      // A node that gets any other result stops early, and the total below then falls short of
      // 407.
      if (n.store(dir.path()) != MenuCountsResult::stored) return;
    }
  };
  std::thread other(node);
  node();
  other.join();
  Node after;
  ASSERT_TRUE(after.read(dir.path()));
  EXPECT_EQ(after.table[1].use_count(), 7u + 400u);
  EXPECT_EQ(after.table[0].use_count(), 0x01020304u);
}

}  // namespace
}  // namespace marlin
