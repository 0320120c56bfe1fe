/*
 * Feeds small texts to the settings parser and compares the resulting values, or the exact error
 * message with its line number. Accepted texts are also written out and parsed again, which must
 * give the same text. The last test goes through a real file in a temporary directory.
 */
#include "data/board_settings.h"

#include <gtest/gtest.h>

#include "platform/temp_dir.h"

namespace marlin {
namespace {

TEST(BoardSettings, ReadsSectionsWithCommentsAndDosLineEnds) {
  std::string error;
  // Mixes a comment line, a comment after a value, a tab indent and an empty line. The literal is
  // split after \x1a because a hex escape takes every hex digit that follows, and the b of "board"
  // is one.
  std::optional<BoardSettings> s = parse_board_settings(
      "# retention\r\nboard 3\r\n  max_messages 500  # newest\r\n\tmax_days 90\r\n\r\nboard 12\r\nmail_days 30\r\n\x1a"
      "board 9 ignored after Ctrl-Z\r\n",
      &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->of(3).max_messages, 500u);
  EXPECT_EQ(s->of(3).max_days, 90u);
  EXPECT_EQ(s->of(3).mail_days, 0u);
  EXPECT_EQ(s->of(12).mail_days, 30u);
  EXPECT_FALSE(s->of(9).any()) << "a board without a section keeps everything";
  // Comments and the original indents are gone, and line ends are plain LF.
  EXPECT_EQ(board_settings_text(*s), "board 3\n  max_messages 500\n  max_days 90\nboard 12\n  mail_days 30\n");
  // Parsing the written form and writing it again must change nothing.
  EXPECT_EQ(board_settings_text(*parse_board_settings(board_settings_text(*s))), board_settings_text(*s));
}

TEST(BoardSettings, RefusesADamagedLineByItsNumber) {
  // 256 and 65536 lie one past their bounds. "+3" and "-4" show that signs are refused, "BOARD"
  // that keys are matched by case, and the empty line in the third case that blank lines are
  // counted.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"max_days 5\n", "line 1: max_days comes before any board line"},
      {"board 1\nmax_dayz 5\n", "line 2: unknown setting 'max_dayz'"},
      {"board 1\n\nmax_days\n", "line 3: a line is one key and one value"},
      {"board 1\nmax_days 5 6\n", "line 2: a line is one key and one value"},
      {"board 0\n", "line 1: a board number is 1 to 255"},
      {"board 256\n", "line 1: a board number is 1 to 255"},
      {"board +3\n", "line 1: a board number is 1 to 255"},
      {"board 1\nmax_messages 65536\n", "line 2: max_messages is a number from 1 to 65535"},
      {"board 1\nmax_days -4\n", "line 2: max_days is a number from 1 to 36500"},
      {"board 1\nmax_days 4x\n", "line 2: max_days is a number from 1 to 36500"},
      {"board 1\nmail_days 0\n", "line 2: mail_days is a number from 1 to 36500"},
      {"board 2\nboard 2\n", "line 2: board 2 has a section already"},
      {"board 2\nmax_days 1\nmax_days 2\n", "line 3: max_days is given twice for board 2"},
      {"BOARD 2\n", "line 1: unknown setting 'BOARD'"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_board_settings(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::string error;
  // 201 blanks hold no words and would pass as an empty line, so only the length check can refuse
  // them.
  EXPECT_FALSE(parse_board_settings("board 1\n" + std::string(BOARD_SETTINGS_MAX_LINE + 1, ' ') + "\n", &error));
  EXPECT_EQ(error, "line 2: longer than 200 characters");
  // Each of these lines is empty and acceptable by itself; the total of 65537 bytes is what gets
  // refused.
  EXPECT_FALSE(parse_board_settings(std::string(BOARD_SETTINGS_MAX_BYTES + 1, '\n'), &error));
}

TEST(BoardSettings, NetworkKeysNameEchoesAddressesAndTheNetmailBoard) {
  std::string error;
  std::optional<BoardSettings> s = parse_board_settings(
      "board 2\n echo Linux.BBS\n address 2:5020/1.3\nboard 4\n max_days 9\n echo FIDO-TEST_1+!\n"
      "board 7\n netmail 1\n",
      &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->network_of(2).echo, "Linux.BBS") << "kept as given";
  EXPECT_EQ(s->echo_board("LINUX.BBS"), 2);
  EXPECT_EQ(s->echo_board("linux.bbs"), 2);
  // A tag that is only the beginning of another does not match it.
  EXPECT_EQ(s->echo_board("LINUX.BB"), 0);
  // The four numbers follow the written order of 2:5020/1.3, with the point last.
  EXPECT_EQ(s->network_of(2).address, (FtnAddress{2, 5020, 1, 3}));
  EXPECT_FALSE(s->network_of(4).address) << "the system's address";
  // Numeric and text keys can share a section, though they are stored in separate maps.
  EXPECT_EQ(s->of(4).max_days, 9u);
  EXPECT_EQ(s->netmail_board(), 7);
  EXPECT_FALSE(s->network_of(9).any());
  const std::string text = board_settings_text(*s);
  EXPECT_EQ(text,
            "board 2\n  echo Linux.BBS\n  address 2:5020/1.3\nboard 4\n  max_days 9\n  echo FIDO-TEST_1+!\n"
            "board 7\n  netmail 1\n");
  EXPECT_EQ(board_settings_text(*parse_board_settings(text)), text);

  // Covers a key before any section, characters outside the tag's set, the reserved names and
  // repeats. "Area" and "AREA" on two boards collide despite their case, and the message quotes
  // the later spelling.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"echo X\n", "line 1: echo comes before any board line"},
      {"board 1\necho\n", "line 2: a line is one key and one value"},
      {"board 1\necho A@B\n", "line 2: echo is an area tag of 1 to 40 of A-Z a-z 0-9 . _ - + ! (not dots alone, not NETMAIL)"},
      {"board 1\necho A/B\n", "line 2: echo is an area tag of 1 to 40 of A-Z a-z 0-9 . _ - + ! (not dots alone, not NETMAIL)"},
      {"board 1\necho ..\\x\n", "line 2: echo is an area tag of 1 to 40 of A-Z a-z 0-9 . _ - + ! (not dots alone, not NETMAIL)"},
      {"board 1\necho ..\n", "line 2: echo is an area tag of 1 to 40 of A-Z a-z 0-9 . _ - + ! (not dots alone, not NETMAIL)"},
      {"board 1\necho .\n", "line 2: echo is an area tag of 1 to 40 of A-Z a-z 0-9 . _ - + ! (not dots alone, not NETMAIL)"},
      {"board 1\necho netmail\n", "line 2: echo is an area tag of 1 to 40 of A-Z a-z 0-9 . _ - + ! (not dots alone, not NETMAIL)"},
      {"board 1\necho X\necho Y\n", "line 3: echo is given twice for board 1"},
      {"board 1\necho Area\nboard 2\necho AREA\n", "line 4: echo AREA is board 1's already"},
      {"board 1\naddress 2:5020\n", "line 2: address is zone:net/node or zone:net/node.point"},
      {"board 1\naddress 1:1/1\naddress 1:1/2\n", "line 3: address is given twice for board 1"},
      {"board 1\nnetmail 2\n", "line 2: netmail is 1"},
      {"board 1\nnetmail 1\nboard 3\nnetmail 1\n", "line 4: netmail is board 1's already"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_board_settings(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // 40 characters is the longest tag accepted; 41 is refused.
  EXPECT_TRUE(parse_board_settings("board 1\necho " + std::string(40, 'A') + "\n"));
  EXPECT_FALSE(parse_board_settings("board 1\necho " + std::string(41, 'A') + "\n"));
}

TEST(BoardSettings, AMissingFileKeepsEverythingADamagedOneIsNamed) {
  TempDir dir;
  std::string error;
  // Nothing has been written to the directory yet, so this read takes the path of the missing file
  // and must still succeed.
  std::optional<BoardSettings> none = read_board_settings(dir.path(), &error);
  ASSERT_TRUE(none) << error;
  EXPECT_TRUE(none->boards.empty());
  dir.write("BOARDS.CFG", "board 1\nkeep 4\n");
  EXPECT_FALSE(read_board_settings(dir.path(), &error));
  // The file name comes from the reader and the rest from the parser; together they tell the sysop
  // which line to mend.
  EXPECT_EQ(error, "BOARDS.CFG line 2: unknown setting 'keep'");
}

}  // namespace
}  // namespace marlin
