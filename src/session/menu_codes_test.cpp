// The menu engine as the session wires it: its codes in the dispatcher, its
// fatal errors at the return point, the macros of its prompt, the status line.
#include "session/menu_codes.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "menus/menu_engine.h"
#include "menus/menu_test_support.h"
#include "menus/menu_view.h"
#include "session/dispatch.h"
#include "session/fatal.h"
#include "session/testing.h"

namespace marlin {
namespace {

// Runs the menu engine over real control files of a test system. The constructor only writes
// files: a test has to call menu_start, directly or through start, before the menu table holds
// anything.
struct MenuCodesTest : ::testing::Test, MenuSystemOn<TestSystem> {
  MenuCodesTest() {
    // UnreadableMainMenuIsFatal removes this file by the same lower-case spelling, so the two
    // names must change together.
    write("menu0000.ctl", {item('A', 121, "Main menu")});
    write("SUB.CTL", {item('B', 128, "Sub menu")});
  }
  void start(const std::vector<EntrySpec>& entries) {
    write("MENU0000.CTL", entries);
    menu_start(ts.bbs);
  }
  // Tells menus apart by their first entry alone, so each menu a test moves between needs a
  // different first text; an empty table gives an empty string.
  std::string current_text() const {
    const auto& t = ts.bbs.menus.table;
    return t.empty() ? "" : t[0].text();
  }
  int depth() const { return ts.bbs.menus.menu_depth; }
  // A fatal error handled as at the return point.
  template <typename F>
  int exit_code(F&& f) {
    // The base helper is named in full because this template hides it: a plain exit_code here
    // would instantiate itself without end. fatal_guard sits inside, so it meets the fatal error
    // before the helper does.
    return MenuSystemOn<TestSystem>::exit_code([&] { fatal_guard(ts.bbs, f); });
  }
  const std::vector<EntrySpec> basic = {
      text_line("== Main =="),
      item('M', 72, "M) Messages", "1;ALL;ignored"),
      item('G', 120, "G) Goodbye"),
  };
};

TEST_F(MenuCodesTest, UnreadableMainMenuIsFatal) {
  std::remove(ts.dir.file("menu0000.ctl").c_str());
  EXPECT_EQ(exit_code([&] { menu_start(ts.bbs); }), 0);
  EXPECT_NE(output().find("** MENU LOAD ERROR **"), std::string::npos);
  std::string log = syslog();
  EXPECT_NE(log.find("** MENU LOAD ERROR **"), std::string::npos);
  EXPECT_NE(log.find("Fatal Error: Can't load Main Menu\n"), std::string::npos);
}

TEST_F(MenuCodesTest, DispatcherCodesMoveBetweenMenus) {
  write("OTHER.CTL", {item('C', 121, "Other menu")});
  menu_codes_install(ts.bbs);
  menu_start(ts.bbs);
  // dispatch takes only the code, so the argument travels through the session; the second is
  // cleared to keep an earlier value out of the call.
  auto run = [&](int code, const std::string& arg) {
    ts.bbs.session.function_arg1 = arg;
    ts.bbs.session.function_arg2.clear();
    dispatch(ts.bbs, code);
  };
  run(61, "SUB");
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(current_text(), "Sub menu");
  // Replacing changes the menu but not the depth: push gives 1, replace leaves 1, and returning
  // one level gives 0.
  run(60, "OTHER");
  EXPECT_EQ(depth(), 1);
  EXPECT_EQ(current_text(), "Other menu");
  run(62, "1");
  EXPECT_EQ(depth(), 0);
  EXPECT_EQ(current_text(), "Main menu");
  run(61, "SUB");
  // From depth 1 the reset goes to 0 with OTHER at the bottom. The empty argument of code 62 then
  // loads the main menu even though the depth is already 0.
  run(63, "OTHER");
  EXPECT_EQ(depth(), 0);
  EXPECT_EQ(current_text(), "Other menu");
  run(62, "");
  EXPECT_EQ(current_text(), "Main menu");
  // An invalid code goes back to the main menu through the engine.
  run(61, "SUB");
  line->input = "\r";
  dispatch(ts.bbs, 0);
  EXPECT_EQ(depth(), 0);
}

TEST_F(MenuCodesTest, CorruptedMenusEndTheRun) {
  // Keys stored in lower case: found by no entry, or by no visible entry.
  struct Case { std::vector<EntrySpec> entries; const char* log; int keycode; } cases[] = {
      {{item('a', 121, "a")}, "Usage", 'A'},
      {{[] { EntrySpec e = item('A', 121, "hidden A"); e.min_level = 99; return e; }(),
        item('a', 121, "a")},
       "Index", 'A'},
  };
  for (const auto& c : cases) {
    start(c.entries);
    // Without this the second case could pass on lines logged by the first.
    std::remove(ts.dir.file("SYSLOG.TXT").c_str());
    pending = "a";
    EXPECT_EQ(exit_code([&] { menu_select(ts.bbs); }), 0) << c.log;
    std::string log = syslog();
    // A typed "a" is looked up as 'A', which is 65, so the first case logs "Usage: Internal error:
    // keycode = 65". In the second an 'A' entry exists but is hidden by its level 99, and the
    // error comes from "Index" instead.
    EXPECT_NE(log.find(std::string(c.log) + ": Internal error: keycode = " + std::to_string(c.keycode)),
              std::string::npos) << log;
    EXPECT_NE(log.find(std::string("Fatal Error: ") + c.log + ": Internal menu has been corrupted"),
              std::string::npos) << log;
    // The next case starts on a new line; the pointer is fetched again so that it follows the line
    // the test system now owns, and the carrier check is switched on again.
    ts.attach_line();
    line = ts.line.get();
    input_option(ts.bbs.io, OPTION_SET, IN_CHECK_CARRIER, 0xFF);
  }
}

TEST_F(MenuCodesTest, ACallerWalksIntoASubmenuAndBack) {
  menu_codes_install(ts.bbs);
  write("FILES.CTL", {text_line("-- Files --"), item('Q', 62, "Q) Quit to main", "")});
  start({text_line("-- Main --"), item('F', 61, "F) Files", "files")});
  // select only gives the code of the chosen entry; the menu changes when that code is dispatched.
  EXPECT_EQ(select("F"), 61);
  dispatch(ts.bbs, 61);
  EXPECT_EQ(select("Q"), 62);
  EXPECT_EQ(output().substr(0, 12), "-- Files --\n");
  dispatch(ts.bbs, 62);
  EXPECT_EQ(select("F"), 61);
  EXPECT_EQ(output().substr(0, 11), "-- Main --\n");
}

TEST_F(MenuCodesTest, StatusLineIsDrawnAtEveryDisplay) {
  int drawn = 0;
  dispatch_operations(ts.bbs).status_line = [&](Bbs&) { ++drawn; };
  start(basic);
  ASSERT_EQ(select("\rM"), 72);
  // Enter shows the menu a second time and M then leaves it with 72: two displays, two drawings.
  EXPECT_EQ(drawn, 2);
}

TEST_F(MenuCodesTest, KeyListHasPlaceholdersAndTheLastPromptWins) {
  ts.env.set("SYS", "Fido");
  EntrySpec hidden = item('H', 121, "hidden");
  hidden.min_level = 200;
  EntrySpec first = prompt_entry("First");
  EntrySpec second = prompt_entry("At %$SYS%:");
  second.min_level = 200;  // taken even though not visible
  second.fg = 14;
  second.bg = 4;
  write("MENU0000.CTL", {text_line("Head"), item('A', 121, "a"), first, hidden,
                         item('B', 121, "b"), second});
  menu_start(ts.bbs);
  MenuView v = menu_build_view(ts.bbs);
  // Six entries give four keys: the hidden H and the second prompt are dropped by their level 200,
  // while the heading and the first prompt stay as placeholders, keeping one key for each visible
  // entry.
  EXPECT_EQ(v.keys, (std::vector<int>{MENU_NO_KEY, 'A', MENU_NO_KEY, 'B'}));
  EXPECT_EQ(v.visible.size(), 4u);
  // Placeholders add nothing to the accepted characters, and Enter is accepted besides the keys.
  EXPECT_EQ(v.filter, "AB\r");
  // The macro is expanded first, then a blank follows the text: "At %$SYS%:" becomes "At Fido: ".
  EXPECT_EQ(v.prompt, "At Fido: ");
  EXPECT_EQ(v.prompt_fg, 14);
  EXPECT_EQ(v.prompt_bg, 4);
}

}  // namespace
}  // namespace marlin
