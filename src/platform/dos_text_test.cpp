#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace marlin {
namespace {

TEST(DosText, WritingGivesCrLfOnce) {
  EXPECT_EQ(dos_line_ends("a\nb\r\n\nc"), "a\r\nb\r\n\r\nc");
  EXPECT_EQ(dos_line_ends("\n"), "\r\n");
  EXPECT_EQ(dos_line_ends(""), "");
}

TEST(DosText, ReadingTakesCrLfAndLfAndStopsAtCtrlZ) {
  std::string bytes = std::string("one\r\ntwo\nthree\rfour\r\n") + DOS_EOF + "junk\n";
  EXPECT_EQ(unix_line_ends(bytes), "one\ntwo\nthree\rfour\n");  // a lone CR is text
  std::string_view body = dos_text_body(bytes);
  std::vector<std::string> lines;
  size_t pos = 0;
  std::string line;
  while (dos_text_line(body, pos, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three\rfour"}));
  // A last line without its end is still a line; an empty text has none.
  pos = 0;
  ASSERT_TRUE(dos_text_line("x\r\ny", pos, line));
  ASSERT_TRUE(dos_text_line("x\r\ny", pos, line));
  EXPECT_EQ(line, "y");
  EXPECT_FALSE(dos_text_line("x\r\ny", pos, line));
  pos = 0;
  EXPECT_FALSE(dos_text_line("", pos, line));
}

}  // namespace
}  // namespace marlin
