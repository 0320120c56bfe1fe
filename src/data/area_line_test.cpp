/*
 * Checks the area file grammar by feeding whole texts through the reader and comparing the lines
 * that come out. A helper drains the reader into a vector, which the tests then compare word by
 * word or check against the length limits. The last test needs no reader and looks only at the
 * mark that selects an area for searching.
 */
#include "data/area_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace marlin {
namespace {

std::vector<AreaLine> read_all(const std::string& text, size_t third = AREA_THIRD_LIST_MAX) {
  AreaFileReader r(text, third);
  std::vector<AreaLine> out;
  // One AreaLine serves every call, since next() overwrites all four members before it returns
  // true.
  AreaLine l;
  while (r.next(l)) out.push_back(l);
  return out;
}

TEST(AreaLine, ThreeWordsAndTheRestWithItsLineEnd) {
  auto lines = read_all("GAMES  C:\\BBS\\GAMES  P   Games and puzzles\r\nUP C:/UP x\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].first, "GAMES");
  EXPECT_EQ(lines[0].second, "C:\\BBS\\GAMES");
  EXPECT_EQ(lines[0].third, "P");
  EXPECT_EQ(lines[0].rest, "Games and puzzles\n");
  // Blank skipping after the third word stops at the LF, so a line without a description still has
  // a rest of one character.
  EXPECT_EQ(lines[1].rest, "\n");
  EXPECT_FALSE(area_line_searched(lines[1]));
}

TEST(AreaLine, GrammarEdges) {
  // Each case gives a text, the third word's limit and the lines expected. With 39 r's and "xy"
  // after the third word, the rest is full at 39, so "xy" becomes the first word of the next line
  // and "D E" supplies the other two.
  struct Case {
    const char* what;
    std::string text;
    size_t third;
    std::vector<std::vector<std::string>> want;  // first, second, third, rest
  } cases[] = {
      {"two words take the third from the next line", "A B\nC D E F\n", 26,
       {{"A", "B", "C", "D E F\n"}}},
      {"no line end at the end of the file", "A B C desc", 26, {{"A", "B", "C", "desc"}}},
      {"tabs separate words", "A\tB\tP\t\tdesc\n", 26, {{"A", "B", "P", "desc\n"}}},
      {"a long first word is cut; its tail is the next word", std::string(25, 'N') + " B C\n", 26,
       {{std::string(19, 'N'), "NNNNNN", "B", "C\n"}}},
      {"third word cut at 4 in AREA.CTL", "A B LONGWORD rest\n", 4, {{"A", "B", "LONG", "WORD rest\n"}}},
      {"a rest of 38 keeps its line end", "A B C " + std::string(38, 'r') + "\nD E F\n", 26,
       {{"A", "B", "C", std::string(38, 'r') + "\n"}, {"D", "E", "F", "\n"}}},
      {"a rest of 41 spills into the next line", "A B C " + std::string(39, 'r') + "xy\nD E\n", 26,
       {{"A", "B", "C", std::string(39, 'r')}, {"xy", "D", "E", "\n"}}},
      {"Ctrl-Z ends the file", "A B C\n\x1A" "D E F\n", 26, {{"A", "B", "C", "\n"}}},
      {"too few words at the end: no line", "A B C\nD E\n", 26, {{"A", "B", "C", "\n"}}},
      {"empty file", "", 26, {}},
  };
  for (const Case& c : cases) {
    auto lines = read_all(c.text, c.third);
    // The assertion ends the test on a wrong count, so the loop below never indexes past the
    // expected lines.
    ASSERT_EQ(lines.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].first, c.want[i][0]) << c.what;
      EXPECT_EQ(lines[i].second, c.want[i][1]) << c.what;
      EXPECT_EQ(lines[i].third, c.want[i][2]) << c.what;
      EXPECT_EQ(lines[i].rest, c.want[i][3]) << c.what;
    }
  }
}

TEST(AreaLine, LongLinesAndEveryByteStayBounded) {
  std::string text(2000, 'x');
  text += " y z\n";
  for (int b = 0; b < 256; ++b) text.push_back(static_cast<char>(b));
  // The run of x's is consumed as 19 + 39 + 26 + 39 = 123 characters a line, so all four limits
  // are reached.
  for (const AreaLine& l : read_all(text)) {
    EXPECT_LE(l.first.size(), AREA_NAME_MAX);
    EXPECT_LE(l.second.size(), AREA_DIR_MAX);
    EXPECT_LE(l.third.size(), AREA_THIRD_LIST_MAX);
    EXPECT_LE(l.rest.size(), AREA_REST_MAX);
  }
}

TEST(AreaLine, LowerCasePIsSearched) {
  AreaLine l{"L", "A", "p", ""};
  EXPECT_TRUE(area_line_searched(l));
  // The whole word must match; a leading P is not enough.
  l.third = "PX";
  EXPECT_FALSE(area_line_searched(l));
}

}  // namespace
}  // namespace marlin
