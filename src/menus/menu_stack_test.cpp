/*
 * Exercises the moves between menus: start, push, return, replace and reset-replace, with their
 * fall-backs and the storing of selection counts. The fixture provides a main menu and one
 * submenu, and a test follows a move by looking at the depth, the text of the first loaded entry
 * and the log. The depth and slots say where the caller is, while the table says which file is in
 * use, and after a replace the two differ on purpose. Count tests need a selection before the
 * move, because the move away is what flushes the counts.
 */
#include "menus/menu_engine.h"

#include <gtest/gtest.h>

#include "menus/menu_test_support.h"

namespace marlin {
namespace {

struct MenuStackTest : ::testing::Test, MenuSystem {
  MenuStackTest() {
    // The name is in lower case although the engine asks for MENU0000.CTL, so these tests also
    // rely on the lookup ignoring case.
    write("menu0000.ctl", {item('A', 121, "Main menu")});
    write("SUB.CTL", {item('B', 128, "Sub menu")});
  }
  std::string current_text() const {
    // The first entry's text identifies the loaded file; an empty table gives an empty string.
    const auto& t = ts.bbs.menus.table;
    return t.empty() ? "" : t[0].text();
  }
  int depth() const { return ts.bbs.menus.menu_depth; }
};

TEST_F(MenuStackTest, StartLoadsTheMainMenuAndLogsIt) {
  // Added with |= so that the file logging set up by the fixture stays on; syslog reads that file.
  ts.bbs.config.system.log_flags |= LOG_MENUS;
  EXPECT_EQ(depth(), -1);
  menu_start(ts.bbs);
  EXPECT_EQ(depth(), 0);
  EXPECT_EQ(ts.bbs.menus.slots[0], "MENU0000.CTL");
  EXPECT_EQ(current_text(), "Main menu");
  EXPECT_NE(syslog().find("MENU: MENU0000.CTL\n"), std::string::npos);
}


TEST_F(MenuStackTest, PushCompletesTheNameAndUnreadableSubmenuFallsBack) {
  menu_start(ts.bbs);
  EXPECT_EQ(menu_push(ts.bbs, "sub"), 1);
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(ts.bbs.menus.slots[1], "SUB.CTL");
  EXPECT_EQ(current_text(), "Sub menu");

  // The push still returns 1, since only an overflow gives 0. The level rises to 2, the read
  // fails, and menu_load drops to level 0 rather than back to SUB at level 1.
  EXPECT_EQ(menu_push(ts.bbs, "MISSING"), 1);
  EXPECT_EQ(depth(), 0);
  EXPECT_EQ(current_text(), "Main menu");
  EXPECT_NE(syslog().find("** MENU LOAD ERROR **"), std::string::npos);
}

// Menus a caller could never leave but by the time-out.
const std::vector<std::string> NOTHING_TO_CHOOSE = {
    "",                                                              // empty
    menu_bytes({text_line("Only text"), prompt_entry("Command:")}),  // no entry with a key
    std::string(224 * 3, '\xFF'),                                    // all 0xFF
    menu_bytes({item('\0', 121, "NUL key"), item(' ', 121, "blank key"), item('\x7f', 121, "DEL key")}),
    menu_bytes({item('A', 9999, "A code nobody knows")}),
};

TEST_F(MenuStackTest, AMainMenuWithNothingToChooseIsFatal) {
  // The hook makes 9999 an unknown code while 121 and 128 stay known, so only the last sample
  // depends on it.
  ts.bbs.menu_hooks.code_known = [](int code) { return code < 200; };
  for (const std::string& bytes : NOTHING_TO_CHOOSE) {
    ts.dir.write("MENU0000.CTL", bytes);
    try {
      menu_start(ts.bbs);
      ADD_FAILURE() << "loaded a main menu of " << bytes.size() << " bytes";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, "Can't load Main Menu");
    }
  }
  EXPECT_NE(syslog().find("MENU: MENU0000.CTL has no entry to choose"), std::string::npos);
}

TEST_F(MenuStackTest, ASubmenuWithNothingToChooseKeepsTheCallerWhereTheyWere) {
  ts.bbs.menu_hooks.code_known = [](int code) { return code < 200; };
  menu_start(ts.bbs);
  ASSERT_EQ(menu_push(ts.bbs, "SUB"), 1);
  for (const std::string& bytes : NOTHING_TO_CHOOSE) {
    ts.dir.write("BAD.CTL", bytes);
    // The push raises the level to 2, finds nothing to choose, steps back to 1 and reads SUB.CTL
    // again.
    menu_push(ts.bbs, "BAD");
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(current_text(), "Sub menu");
    // A replace gets the same result by another way: read_table refuses before touching the table,
    // so nothing is reloaded.
    menu_replace(ts.bbs, "BAD");
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(current_text(), "Sub menu");
  }
  EXPECT_NE(syslog().find("MENU: BAD.CTL has no entry to choose"), std::string::npos);
}

TEST_F(MenuStackTest, TheTwentyFirstPushOverflowsToTheMainMenu) {
  menu_start(ts.bbs);
  // Level 0 is the main menu, so 20 pushes fill the last of the 21 levels and the next one has no
  // slot.
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(menu_push(ts.bbs, "SUB"), 1);
  EXPECT_EQ(depth(), 20);
  EXPECT_EQ(menu_push(ts.bbs, "SUB"), 0);
  EXPECT_EQ(depth(), 0);
  EXPECT_EQ(current_text(), "Main menu");
  EXPECT_NE(syslog().find("** MENU OVERFLOW **"), std::string::npos);
}

TEST_F(MenuStackTest, ReturnByLevels) {
  // Anything that yields 0 or less goes to the main menu without an error, as "", "-1" and "x1"
  // do. "1;2" counts as 1. Going back 2 from level 1 gives -1, which is reported and set to 0. The
  // long number must still come out above 2 to give the range error.
  struct Case { const char* arg; int from; int to; bool range_error; } cases[] = {
      {"1", 3, 2, false}, {"2", 3, 1, false}, {"2", 1, 0, true}, {"", 3, 0, false},
      {"0", 2, 0, false}, {"-1", 2, 0, false}, {"x1", 2, 0, false}, {"1;2", 2, 1, false},
      {"99999999999", 2, 0, true},
  };
  for (const auto& c : cases) {
    menu_start(ts.bbs);
    for (int i = 0; i < c.from; ++i) menu_push(ts.bbs, "SUB");
    // Without a fresh log, the range error of an earlier case would be found again in later ones.
    std::remove(ts.dir.file("SYSLOG.TXT").c_str());
    menu_return(ts.bbs, menu_levels_argument(c.arg));
    EXPECT_EQ(depth(), c.to) << c.arg << " from " << c.from;
    EXPECT_EQ(current_text(), c.to == 0 ? "Main menu" : "Sub menu") << c.arg;
    EXPECT_EQ(syslog().find("** MENU RANGE ERROR ON RETURN **") != std::string::npos, c.range_error)
        << c.arg << " from " << c.from;
  }
}

TEST_F(MenuStackTest, ReplaceKeepsTheStackAndFallsBackToTheCurrentLevel) {
  ts.bbs.config.system.log_flags |= LOG_MENUS;
  write("OTHER.CTL", {item('C', 121, "Other menu")});
  menu_start(ts.bbs);
  menu_push(ts.bbs, "SUB");
  // The start and the push have logged their menus, which would spoil the check that the replace
  // logs none.
  std::remove(ts.dir.file("SYSLOG.TXT").c_str());
  menu_replace(ts.bbs, "other");
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(ts.bbs.menus.slots[1], "SUB.CTL");
  EXPECT_EQ(current_text(), "Other menu");
  EXPECT_EQ(syslog().find("MENU:"), std::string::npos);  // a replace is not logged

  // The failed read has already emptied the table, so menu_load fills it again from slot 1, which
  // the earlier replace left at SUB.CTL.
  menu_replace(ts.bbs, "NONE");
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(current_text(), "Sub menu");
  EXPECT_NE(syslog().find("** MENU LOAD ERROR **"), std::string::npos);
}

TEST_F(MenuStackTest, ResetReplaceShowsTheMenuAtTheMainLevel) {
  write("OTHER.CTL", {item('C', 121, "Other menu")});
  menu_start(ts.bbs);
  menu_push(ts.bbs, "SUB");
  menu_push(ts.bbs, "SUB");
  menu_reset_replace(ts.bbs, "OTHER");
  EXPECT_EQ(depth(), 0);
  EXPECT_EQ(ts.bbs.menus.slots[0], "MENU0000.CTL");
  EXPECT_EQ(current_text(), "Other menu");
  // Slot 0 kept the main menu's name, so returning to level 0 brings the real main menu back.
  menu_return(ts.bbs, 0);
  EXPECT_EQ(current_text(), "Main menu");
}

TEST_F(MenuStackTest, CountsGoToTheReplacingFileOnlyWhenConfigured) {
  write("OTHER.CTL", {item('C', 121, "Other menu")});
  const std::string sub_before = ts.dir.read("SUB.CTL");
  const std::string other_before = ts.dir.read("OTHER.CTL");
  menu_start(ts.bbs);
  menu_push(ts.bbs, "SUB");
  menu_replace(ts.bbs, "OTHER");
  ASSERT_EQ(select("C"), 121);
  // The pending count is not kept for later: loading the main menu replaces the table and clears
  // the dirty flag.
  menu_return(ts.bbs, 0);  // usage counting off: nothing written
  EXPECT_EQ(ts.dir.read("OTHER.CTL"), other_before);

  ts.bbs.config.system.system_flags = SYS_MENU_USAGE;
  menu_push(ts.bbs, "SUB");
  menu_replace(ts.bbs, "OTHER");
  ASSERT_EQ(select("C"), 121);
  menu_return(ts.bbs, 0);
  std::string expect = other_before;
  // Offset 9 holds the low byte of the first entry's count. It is 1 and not 2 because the
  // selection made with counting off was dropped.
  expect[9] = 1;  // use_count, all else (the reserved bytes too) unchanged
  EXPECT_EQ(ts.dir.read("OTHER.CTL"), expect);
  // The counts follow table_name, the file actually read, and not the slot, which still names
  // SUB.CTL.
  EXPECT_EQ(ts.dir.read("SUB.CTL"), sub_before);
}

TEST_F(MenuStackTest, CountsAreNotWrittenOverAMenuEditedMeanwhile) {
  ts.bbs.config.system.system_flags = SYS_MENU_USAGE;
  menu_start(ts.bbs);
  menu_push(ts.bbs, "SUB");
  ASSERT_EQ(select("B"), 128);
  const std::string edited = menu_bytes({item('B', 128, "Edited"), item('X', 121, "New")});
  // The file changes between the load and the flush, so the count of B has to be given up to keep
  // the edit.
  ts.dir.write("SUB.CTL", edited);
  menu_return(ts.bbs, 0);
  EXPECT_EQ(ts.dir.read("SUB.CTL"), edited);
  EXPECT_NE(syslog().find("changed while in use"), std::string::npos);
}

TEST_F(MenuStackTest, MoreThanFortyNineEntriesUsesTheFirstAndKeepsTheRest) {
  ts.bbs.config.system.system_flags = SYS_MENU_USAGE;
  std::vector<EntrySpec> many;
  // Index 49 is the 50th entry and the only one with Z, so choosing Z would show that the limit is
  // not kept.
  for (int i = 0; i < 50; ++i) many.push_back(item(i == 49 ? 'Z' : 'A', 121, "entry"));
  write("BIG.CTL", many);
  menu_start(ts.bbs);
  menu_push(ts.bbs, "BIG");
  EXPECT_EQ(select("Z"), -1);  // the 50th entry is not in use
  // The listing cut off by the call's end still waits to be read.
  ASSERT_EQ(select("\rA"), 121);
  menu_return(ts.bbs, 0);
  std::string log = syslog();
  const std::string warning = "MENU: BIG.CTL has 50 entries, only the first 49 are used\n";
  size_t at = log.find(warning);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log.find(warning, at + 1), std::string::npos);  // once per load
  std::string file = ts.dir.read("BIG.CTL");
  ASSERT_EQ(file.size(), 50u * 224u);
  // The unused entry starts at byte 49 * 224 = 10976 and must come through the count update byte
  // for byte.
  EXPECT_EQ(file.substr(49 * 224), entry_bytes(many[49]));
  EXPECT_EQ(file[9], 1);
}


}  // namespace
}  // namespace marlin
