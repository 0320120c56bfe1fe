#include "session/macros.h"

#include <gtest/gtest.h>

#include "session/testing.h"

namespace marlin {
namespace {

struct MacroFixture : ::testing::Test {
  MacroFixture() {
    ts.clock.set(2026, 12, 22, 9, 5, 7);
    ts.bbs.user.set_name("JOHN SMITH");
    ts.bbs.session.logon_name = "JOHN SMITH";
    ts.bbs.user.set_city_state("BOSTON, MA");
    ts.bbs.session.session_baud = 2400;
    ts.bbs.session.com_port = 2;
    ts.bbs.session.file_name = "GAME.ZIP";
    ts.bbs.session.area_path = "/areas/up/";
    ts.bbs.session.last_caller_line = "JANE DOE BOSTON";
    ts.env.set("PATH", "/bin:/usr/bin");
    ts.env.set("A", "x");
  }
  std::string expand(std::string text, size_t max_len = FUNCTION_ARG_MAX) {
    expand_macros(ts.bbs, text, max_len);
    return text;
  }
  TestSystem ts;
};

TEST_F(MacroFixture, ExpandsTheTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%U logged on at %T from %S", "JOHN SMITH logged on at 09:05:07 from BOSTON, MA"},
      {"%u %t %s", "JOHN SMITH 09:05:07 BOSTON, MA"},  // letters are case-insensitive
      {"%B %C %D %L", "2400 2 12/22/26 1400"},          // 1400: no time limit runs
      {"%F|%P|%N|%R", "GAME.ZIP|/areas/up/|/areas/up/GAME.ZIP|JANE DOE BOSTON"},
      {"a%Xb%", "ab"},  // unknown code and a final lone % disappear
      {"%", ""},
      {"100%%", "100%"},
      {"%%%%", "%%"},
      {"%$PATH%", "/bin:/usr/bin"},
      {"[%$NOSUCH%]", "[]"},
      {"x%$PATH", "x"},                // no closing %: nothing
      {"%$PATH y", " y"},              // the blank ends the name and is kept
      {"%$PATH \"q\"", " \"q\""},
      {"%$A%B%", "xB"},                // %$A% then plain B then a lone %
      {"%$A%%U", "xJOHN SMITH"},
      {"%$%z", "z"},                   // empty name
      {"no codes here", "no codes here"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.in), c.out) << "input: " << c.in;
}

TEST_F(MacroFixture, FileMacrosGivePathsOnThisDisk) {
  // The area in DOS form, the file as the caller typed it: the directory and
  // the file are found whatever their spelling on disk.
  std::filesystem::create_directory(ts.dir.file("Up"));
  ts.dir.write("Up/game.zip", "x");
  ts.bbs.session.area_path = "UP\\";
  EXPECT_EQ(expand("%F %P %N"), "GAME.ZIP " + ts.dir.file("Up/") + " " + ts.dir.file("Up/game.zip"));
  ts.bbs.session.area_path = "";
  EXPECT_EQ(expand("%P|%N"), ts.dir.path() + "/|" + ts.dir.file("GAME.ZIP"));
  // The node's own directory of door files.
  ts.bbs.session.node_number = 3;
  EXPECT_EQ(expand("-d %wDOOR32.SYS"), "-d " + ts.dir.file("NODE3/DOOR32.SYS"));
}

TEST_F(MacroFixture, LongTextsAreLeftAsTheyAre) {
  std::string t128 = "%U" + std::string(126, 'x');
  std::string t129 = "%U" + std::string(127, 'x');
  EXPECT_EQ(expand(t128), "JOHN SMITH" + std::string(126, 'x'));
  EXPECT_EQ(expand(t129), t129);
}

TEST_F(MacroFixture, EnvironmentNamesAreReadUpTo79Characters) {
  std::string name(79, 'N');
  ts.env.set(name, "long");
  EXPECT_EQ(expand("%$" + name + "%"), "long");
  EXPECT_EQ(expand("%$" + name + "Z%"), "long");  // the 80th character is beyond the name
}

TEST_F(MacroFixture, ResultIsCutToTheCallersBuffer) {
  EXPECT_EQ(expand("%U%U%U", 12), "JOHN SMITHJO");
  ts.env.set("BIG", std::string(300, 'b'));
  EXPECT_EQ(expand("%$BIG%", FUNCTION_ARG_MAX), std::string(255, 'b'));

  char buf[8] = "%U!";
  expand_macros(ts.bbs, buf, sizeof buf);
  EXPECT_STREQ(buf, "JOHN SM");
  char unterminated[4] = {'a', 'b', 'c', 'd'};  // no NUL: read within the buffer only
  expand_macros(ts.bbs, unterminated, sizeof unterminated);
  EXPECT_STREQ(unterminated, "abc");
}

}  // namespace
}  // namespace marlin
