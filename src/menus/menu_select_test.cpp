/*
 * Drives menu_select with a scripted remote caller and checks the function code it returns, the
 * text the caller received and the state left behind. The fixture writes a menu file byte by byte,
 * loads it through menu_start, then feeds keys with select and compares the output. A select call
 * clears the received text and raises the carrier again, but the loaded table and its counts carry
 * over to the next call in the same test. A result of -1 means the keys ran out and the call
 * ended.
 */
#include "menus/menu_engine.h"

#include <gtest/gtest.h>

#include "data/menu_file.h"
#include "menus/menu_test_support.h"

namespace marlin {
namespace {

struct MenuSelectTest : ::testing::Test, MenuSystem {
  void start(const std::vector<EntrySpec>& entries) {
    write("MENU0000.CTL", entries);
    menu_start(ts.bbs);
  }
  // A table that loading would refuse, put in place behind the loader's back:
  // the selection itself must still never act on it.
  void force(const std::vector<EntrySpec>& entries) {
    // The basic menu goes in first because menu_start is fatal for a main menu with nothing to
    // choose. The file is then rewritten and read directly, past the menu_table_choosable check.
    start(basic);
    write("MENU0000.CTL", entries);
    std::string name = "MENU0000.CTL";
    ts.bbs.menus.table.clear();
    menu_file_read(ts.bbs.session.home_dir, name, ts.bbs.menus.table);
  }
  void expert(bool on) {
    ts.bbs.user.set_user_flags(on ? USER_EXPERT : 0);
  }
  static size_t count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  }
  const std::vector<EntrySpec> basic = {
      text_line("== Main =="),
      item('M', 72, "M) Messages", "1;ALL;ignored"),
      item('G', 120, "G) Goodbye"),
  };
};

TEST_F(MenuSelectTest, FullFormAndTheChosenArguments) {
  start(basic);
  ts.bbs.session.function_arg2 = "stale";
  EXPECT_EQ(select("m"), 72);
  EXPECT_EQ(output(), "== Main ==\nM) Messages\nG) Goodbye\n\nCommand: M\n\n");
  // The field "1;ALL;ignored" splits at its first semicolon and loses what follows the second; the
  // stale second argument is overwritten.
  EXPECT_EQ(ts.bbs.session.function_arg1, "1");
  EXPECT_EQ(ts.bbs.session.function_arg2, "ALL");
  EXPECT_EQ(ts.bbs.menus.table[1].use_count(), 1u);
  // The count has changed only in memory; the flag tells menu_flush that there is something to
  // store.
  EXPECT_TRUE(ts.bbs.menus.menu_dirty);
  // The switches of the choice are off again.
  EXPECT_EQ(ts.bbs.io.in.filter_set, nullptr);
  EXPECT_EQ(input_option(ts.bbs.io, OPTION_GET, IN_UPPER_CASE, 0), 0);
  EXPECT_FALSE(ts.bbs.io.out.key_check);
}

TEST_F(MenuSelectTest, OtherKeysAreIgnored) {
  start(basic);
  // X, 1 and the blank match no entry and are not echoed, while g is raised to G.
  EXPECT_EQ(select("X1 g"), 120);
  EXPECT_EQ(output().substr(output().find("Command: ")), "Command: G\n\n");
}

TEST_F(MenuSelectTest, ExpertFormAndEnterShowingTheFullMenuOnce) {
  expert(true);
  start(basic);
  EXPECT_EQ(select("\rG"), 120);
  EXPECT_EQ(output(),
            "== Main ==\n\nCommand: <M,G>? \n\n"
            "== Main ==\nM) Messages\nG) Goodbye\n\nCommand: G\n\n");
  // The full form lasted for one choice only; the next call starts with the short form again.
  EXPECT_EQ(select("M"), 72);
  EXPECT_EQ(output(), "== Main ==\n\nCommand: <M,G>? M\n\n");
}

TEST_F(MenuSelectTest, OnlyTextLinesAndAPromptAcceptOnlyEnter) {
  force({text_line("Nothing here"), prompt_entry("Pick")});
  // A and Z are dropped and each Enter shows the menu again, so the first display and two repeats
  // make 3.
  EXPECT_EQ(select("AZ\r\r"), -1);  // the caller hangs up in the end
  std::string out = output();
  EXPECT_EQ(count(out, "Nothing here\n"), 3u);
  EXPECT_EQ(count(out, "Pick "), 3u);
  EXPECT_EQ(out.find('A'), std::string::npos);
  EXPECT_EQ(out.find('Z'), std::string::npos);
}

TEST_F(MenuSelectTest, EmptyMenuAcceptsOnlyEnter) {
  force({});
  EXPECT_EQ(select("Q\r"), -1);
  EXPECT_EQ(count(output(), "Command: "), 2u);
}

TEST_F(MenuSelectTest, EntriesAfterThePromptAreHiddenButSelectable) {
  EntrySpec prompt = prompt_entry("Your choice?");
  start({item('A', 121, "A) Time"), prompt, item('S', 141, "S) Secret", "9")});
  EXPECT_EQ(select("S"), 141);
  EXPECT_EQ(output(), "A) Time\n\nYour choice? S\n\n");
  EXPECT_EQ(ts.bbs.session.function_arg1, "9");
  expert(true);
  EXPECT_EQ(select("S"), 141);
  EXPECT_EQ(output(), "\nCommand: <A>? S\n\n");
}

TEST_F(MenuSelectTest, KeyTypedDuringAListingIsActedOnAtOnce) {
  std::vector<EntrySpec> long_menu;
  // The keys run from '0' to '0' + 39, which is 'W', so Z stays unique to the last entry.
  for (int i = 0; i < 40; ++i)
    long_menu.push_back(item(static_cast<char>('0' + i), 121, "Line number " + std::to_string(i)));
  long_menu.push_back(item('Z', 128, "Z) Last"));
  start(long_menu);
  // This key waits in the line before the listing starts, and select("") adds no others.
  line->input = "z";
  EXPECT_EQ(select(""), 128);
  std::string out = output();
  EXPECT_EQ(out.find("Line number 1\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Z) Last"), std::string::npos);
  EXPECT_EQ(out.find("Command: "), std::string::npos);
  EXPECT_NE(out.find("Z\n"), std::string::npos);  // echoed with a line break
  // Enter typed during the listing shows the full menu again.
  line->input = "\r";
  EXPECT_EQ(select("z"), 128);
  EXPECT_NE(output().find("Line number 39\n"), std::string::npos);
  EXPECT_NE(output().find("Z) Last\n\nCommand: Z\n"), std::string::npos);
}

TEST_F(MenuSelectTest, SameKeyTwiceCountsTheFirstAndRunsTheVisible) {
  EntrySpec high = item('D', 140, "D) Sysop door", "DOOR");
  high.min_level = 100;
  start({high, item('D', 121, "D) Time", "now")});
  // The caller's level is 10, so the entry that needs 100 is not visible and the second D runs.
  // The count still goes to the first entry in the table with that key.
  EXPECT_EQ(select("D"), 121);
  EXPECT_EQ(ts.bbs.session.function_arg1, "now");
  EXPECT_EQ(ts.bbs.menus.table[0].use_count(), 1u);
  EXPECT_EQ(ts.bbs.menus.table[1].use_count(), 0u);
  EXPECT_EQ(output().find("Sysop door"), std::string::npos);
}

TEST_F(MenuSelectTest, TildeSemicolonAndColoursOnTheLine) {
  EntrySpec a = item('A', 121, "~[1mA;");
  a.fg = 14;
  EntrySpec p = prompt_entry("Go");
  p.fg = 12;
  p.bg = 1;
  start({a, item('B', 121, "B"), p});
  output_option(ts.bbs.io, OPTION_SET, OUT_ANSI, 0xFF);
  ASSERT_EQ(select("B"), 121);
  std::string out = output();
  // "~[" arrives as ESC "[", and the trailing semicolon becomes space and backspace in place of
  // the line break.
  EXPECT_NE(out.find("\x1b[1mA \b"), std::string::npos) << out;
  EXPECT_EQ(out.find("A;"), std::string::npos);
  EXPECT_EQ(out.find("A \n"), std::string::npos);
}




}  // namespace
}  // namespace marlin
