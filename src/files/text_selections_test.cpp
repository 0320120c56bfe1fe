/*
 * Runs the part display and the selection menu against a scripted caller and files in a temporary
 * directory. Answers are queued before the call under test, since that call returns only when its
 * questions are answered or the text is stopped. Afterwards the tests compare what the caller saw
 * and search the log, which is where a missing file shows up.
 */
#include "files/text_selections.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include "data/config.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

struct TextSelectionsTest : ::testing::Test {
  TextSelectionsTest() {
    // LOG_TEXT_FILES is what brings the "FILE:" and "SELECTION LIST:" lines the tests look for;
    // "File not found:" is logged without it.
    c.bbs.config.system.log_flags = LOG_TO_FILE | LOG_TEXT_FILES;
    // With 0 lines no page pause breaks into the long texts, so the scripts need to answer only
    // the questions and the waits for ENTER.
    c.bbs.user.set_terminal_lines(0);
    std::filesystem::create_directory(c.t.dir.file("text"));
  }
  // Read afresh at each call, with line ends as "\n", so that a search can include the end of a
  // line.
  std::string log() { return unix_line_ends(c.t.dir.read("SYSLOG.TXT")); }
  CallerTest c;
};

TEST(TextPartsSplit, BaseBeforeTheFirstDigitAndTheDigitsAfter) {
  struct Case {
    const char* spec;
    const char* base;
    int parts;
  } cases[] = {
      {"STORY12", "STORY", 12}, {"STORY3", "STORY", 3}, {"NODIGITS", "NODIGITS", 0},
      {"A7B9", "A", 7},         {"", "", 0},            {"BIG99999999999999", "BIG", TEXT_PARTS_MAX},
  };
  for (const Case& k : cases) {
    std::string base;
    // Starts at a value no case expects, so a count that is never written fails even where 0 is
    // right.
    int parts = -1;
    text_parts_split(k.spec, base, parts);
    EXPECT_EQ(base, k.base) << k.spec;
    EXPECT_EQ(parts, k.parts) << k.spec;
  }
}

TEST_F(TextSelectionsTest, PartsFromTheChosenOneEachWithHeadingAndWait) {
  for (int i = 1; i <= 3; ++i) c.t.dir.write("text/STORY0" + std::to_string(i) + ".TXT", "part " + std::to_string(i) + "\r\n");
  c.script({{"<1-3> ? ", "2\r"}, {"Continue: ", "\r"}, {"Continue: ", "\r"}});
  // The 3 in STORY3 is the number of parts, not a part to show; the answer 2 then leads to STORY02
  // and STORY03.
  text_parts_show(c.bbs, "TEXT\\", "STORY3");
  EXPECT_EQ(c.seen(),
            "File has 3 parts. Start at which one <1-3> ? 2\n"
            "\nPart 02\npart 2\n\nPress <ENTER> to Continue: \n\n"
            "\nPart 03\npart 3\n\nPress <ENTER> to Continue: \n\n");
  EXPECT_NE(log().find("FILE: TEXT\\STORY02.TXT\n"), std::string::npos);
  // Part 1 exists on disk, so its absence from the log shows that it was skipped by the choice and
  // not for want of a file.
  EXPECT_EQ(log().find("STORY01"), std::string::npos);
}

TEST_F(TextSelectionsTest, StopInOnePartEndsTheWholeText) {
  std::string long_text;
  for (int i = 0; i < 500; ++i) long_text += "more of the story\r\n";
  for (int i = 1; i <= 5; ++i) c.t.dir.write("text/TALE0" + std::to_string(i) + ".TXT", long_text);
  // The S is typed ahead of part 2 and taken at its first character.
  c.script({{"<1-5> ? ", "1\r"}, {"Continue: ", "\rS"}});
  text_parts_show(c.bbs, "TEXT\\", "TALE5");
  // Part 1 runs to its end and waits once; part 2 is stopped, which skips its wait, and parts 3 to
  // 5 are not begun.
  EXPECT_EQ(c.count_of("Press <ENTER>"), 1u);
  EXPECT_EQ(c.seen().find("Part 03"), std::string::npos);
}

TEST_F(TextSelectionsTest, AnswersOutOfRangeAreAskedAgainAndAMissingPartIsSkipped) {
  // Without digits there are no parts: any answer but 0 or ENTER asks again.
  c.script({{"<1-0> ? ", "1\r"}, {"<1-0> ? ", "\r"}});
  text_parts_show(c.bbs, "TEXT\\", "NOPARTS");
  EXPECT_EQ(c.count_of("File has 0 parts. Start at which one <1-0> ? "), 2u);

  // The first half's two questions would otherwise stand before the text compared below.
  c.line.output.clear();
  c.t.dir.write("text/GAP02.TXT", "two\r\n");
  // 9 is above 2 and is asked again. Only one wait is scripted for two parts, as the missing GAP01
  // returns before its wait.
  c.script({{"<1-2> ? ", "9\r"}, {"<1-2> ? ", "1\r"}, {"Continue: ", "\r"}});
  text_parts_show(c.bbs, "TEXT\\", "GAP2");
  // The heading goes out before the file is looked for, so "Part 01" stands there with no text
  // under it.
  EXPECT_EQ(c.seen(),
            "File has 2 parts. Start at which one <1-2> ? 9\n"
            "File has 2 parts. Start at which one <1-2> ? 1\n"
            "\nPart 01\n\nPart 02\ntwo\n\nPress <ENTER> to Continue: \n\n");
  EXPECT_NE(log().find("File not found: TEXT\\GAP01.TXT\n"), std::string::npos);
}

TEST_F(TextSelectionsTest, SelectionMenuListsShowsSelectionsAndEndsOnEnter) {
  c.t.dir.write("text/BULL.TXT", "1) News\r\n");
  c.t.dir.write("text/BULL1.TXT", "the news\r\n");
  const std::string q = "Exit: ";
  // Five answers to the question, so the list is shown five times. "../BULL" has seven characters
  // and fits the field of eight, so it reaches the check for directory parts whole.
  c.script({{q, "L\r"}, {q, "1\r"}, {"Continue: ", "\r"}, {q, "NONE\r"}, {q, "../BULL\r"}, {q, "\r"}});
  text_selection_menu(c.bbs, "TEXT\\", "BULL.IGNORED");
  const std::string list = "\n1) News\n\nEnter Selection, L for Listing or <ENTER> to Exit: ";
  // Neither NONE nor ../BULL puts a message on the screen: the caller sees just a blank line and
  // the list again.
  EXPECT_EQ(c.seen(), list + "L\n" + list + "1\n\nthe news\n\nPress <ENTER> to Continue: \n\n" + list + "NONE\n\n" +
                          list + "../BULL\n\n" + list + "\n");
  EXPECT_NE(log().find("SELECTION LIST: TEXT\\BULL.TXT\n"), std::string::npos);
  EXPECT_NE(log().find("File not found: TEXT\\BULLNONE.TXT\n"), std::string::npos);
  // A selection with a directory part names nothing outside the area.
  EXPECT_NE(log().find("File not found: TEXT\\BULL../BULL.TXT\n"), std::string::npos);
}

TEST_F(TextSelectionsTest, MissingListIsLoggedAndStopAtTheListEnds) {
  text_selection_menu(c.bbs, "TEXT\\", "NOLIST");
  EXPECT_EQ(c.seen(), "");
  EXPECT_NE(log().find("File not found: TEXT\\NOLIST.TXT\n"), std::string::npos);

  std::string long_list;
  for (int i = 0; i < 2000; ++i) long_list += "a selection\r\n";
  c.t.dir.write("text/MANY.TXT", long_list);
  // Typed ahead, so it is waiting when the list starts; 2000 lines leave plenty of text to be cut
  // off.
  c.type("s");
  text_selection_menu(c.bbs, "TEXT\\", "MANY");
  EXPECT_EQ(c.seen().find("Enter Selection"), std::string::npos);
  // The stop leaves the display in mid-text, and the key check and input filter must still be
  // undone for whatever the caller is asked next.
  EXPECT_FALSE(c.bbs.io.out.key_check);
  EXPECT_EQ(c.bbs.io.in.filter_set, nullptr);
}

}  // namespace
}  // namespace marlin
