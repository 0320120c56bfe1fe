#include "files/text_show.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "data/config.h"
#include "platform/temp_dir.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

struct TextShowTest : ::testing::Test {
  TextShowTest() {
    c.bbs.config.system.log_flags = LOG_TO_FILE | LOG_TEXT_FILES;
    c.bbs.user.set_terminal_lines(0);
  }
  CallerTest c;
};

TEST_F(TextShowTest, DosTextEndsAtCtrlZOrNulThenWaitsForEnter) {
  struct Case {
    std::string bytes, shown;
  } cases[] = {
      {"one\r\ntwo\r\n\x1Ahidden", "one\ntwo\n"},
      {std::string("a\0b", 3), "a"},
      {"cr\ralone", "cr\nalone"},  // a lone CR goes out as a CR
  };
  for (const Case& k : cases) {
    // The cases share one caller, so earlier output has to go before seen() is compared.
    c.line.output.clear();
    c.t.dir.write("NEWS.TXT", k.bytes);
    c.type_after("Continue", "\r");
    EXPECT_EQ(text_file_show(c.bbs, "NEWS.TXT"), 0);
    // The line break before the question belongs to the wait, so it also follows "a", which has no
    // line end of its own.
    EXPECT_EQ(c.seen(), k.shown + "\nPress <ENTER> to Continue: \n\n");
  }
  EXPECT_NE(unix_line_ends(c.t.dir.read("SYSLOG.TXT")).find("FILE: NEWS.TXT\n"), std::string::npos);
}

TEST_F(TextShowTest, StopKeyEndsTheTextWithoutTheWait) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line of text\r\n";
  c.t.dir.write("LONG.TXT", text);
  c.type("s");  // typed ahead: taken at the first character
  EXPECT_EQ(text_file_show(c.bbs, "LONG.TXT"), 'S');
  EXPECT_EQ(c.seen().find("Press <ENTER>"), std::string::npos);
  EXPECT_FALSE(c.bbs.io.out.key_check);
  EXPECT_FALSE(c.bbs.io.page.on);
  EXPECT_EQ(c.bbs.io.in.filter_set, nullptr);
}

// A long text goes out in runs with the key check after each: a stop key
// typed during a line longer than any run ends the text inside that line,
// echoed, with nothing after; a page pause that falls where a run ends is
// answered as ever.
TEST_F(TextShowTest, StopKeysAndPausesMeetTheRunsOfALongText) {
  const std::string long_line(1000, 'x');
  c.t.dir.write("WIDE.TXT", long_line + "\r\nsecond\r\n");
  c.type("s");
  EXPECT_EQ(text_file_show(c.bbs, "WIDE.TXT"), 'S');
  std::string seen = c.seen();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.substr(seen.size() - 2), "S\n");
  std::string shown = seen.substr(0, seen.size() - 2);
  EXPECT_LT(shown.size(), long_line.size());
  EXPECT_EQ(shown, long_line.substr(0, shown.size()));

  // Lines as long as a run and longer, three lines a page: the pause comes
  // after two lines whatever the runs, and 'S' there stops the text.
  for (size_t width : {127u, 128u, 129u, 300u}) {
    c.line.output.clear();
    std::string text;
    for (int i = 0; i < 6; ++i) text += std::string(width, static_cast<char>('a' + i)) + "\r\n";
    c.t.dir.write("PAGES.TXT", text);
    c.bbs.user.set_terminal_lines(3);
    more_set_prompt(c.bbs.io, "More?");
    c.type_after("More?", "s");
    EXPECT_EQ(text_file_show(c.bbs, "PAGES.TXT"), 'S') << width;
    std::string got = c.seen();
    EXPECT_EQ(got.substr(0, 2 * (width + 1)),
              std::string(width, 'a') + "\n" + std::string(width, 'b') + "\n") << width;
    EXPECT_NE(got.find("More?", 2 * (width + 1)), std::string::npos) << width;
    EXPECT_EQ(got.find('c'), std::string::npos) << width;
  }
}

// A drive letter maps through the run's environment, never the process's.
TEST_F(TextShowTest, DriveLettersMapThroughTheRunsEnvironment) {
  TempDir d_drive;
  d_drive.write("NEWS.TXT", "from d\r\n");
  c.t.env.set("MARLIN_DRIVE_D", d_drive.path());
  ::setenv("MARLIN_DRIVE_D", "/nonexistent", 1);
  c.type_after("Continue", "\r");
  // The process variable points to a directory without the file, so only the mapping in c.t.env
  // can find it. The name is in lower case, the file in upper case.
  EXPECT_EQ(text_file_show(c.bbs, "d:\\news.txt"), 0);
  ::unsetenv("MARLIN_DRIVE_D");
  EXPECT_EQ(c.seen(), "from d\n\nPress <ENTER> to Continue: \n\n");
}

TEST_F(TextShowTest, MissingFileIsOnlyLogged) {
  // The same 0 as after a complete display, but without a wait, so no key is queued here.
  EXPECT_EQ(text_file_show(c.bbs, "C:\\TEXT\\NONE.TXT"), 0);
  EXPECT_EQ(c.seen(), "");
  EXPECT_NE(unix_line_ends(c.t.dir.read("SYSLOG.TXT")).find("File not found: C:\\TEXT\\NONE.TXT\n"), std::string::npos);
}

TEST_F(TextShowTest, TypeTextFileSkipsNulAndCtrlZ) {
  // The length is given because the text holds a NUL. The literal is split after \x1A since the C
  // would otherwise be read as another hex digit.
  c.t.dir.write("SYSTEMID.TXT", std::string("A\0B\x1A" "C\tD", 7));
  type_text_file(c.bbs, "SYSTEMID.TXT");
  type_text_file(c.bbs, "MISSING.TXT");
  EXPECT_EQ(c.seen(), "ABC        D");
}

// A DOS line end reaches the caller as one line break, not CR CR LF; a CR
// of its own still goes out.
TEST_F(TextShowTest, TypeTextFileSendsTheDosLineEndOnce) {
  c.t.dir.write("SYSTEMID.TXT", "  LOGO\r\n\r\nover\rtyped\r");
  type_text_file(c.bbs, "SYSTEMID.TXT");
  EXPECT_EQ(c.line.output.find("\r\r"), std::string::npos) << c.line.output;
  EXPECT_EQ(c.seen(), "  LOGO\n\nover\ntyped\n");
}

}  // namespace
}  // namespace marlin
