/*
 * Runs the caller text filter over the shared table of injected commands, over finer sequence
 * cases in both its forms, and byte by byte across a split sequence. The last test pins the
 * character rule the filter falls back on outside sequences.
 */
#include "platform/caller_text.h"

#include <gtest/gtest.h>

#include "platform/caller_text_cases.h"

namespace marlin {
namespace {

TEST(CallerText, EveryInjectedCommandGoesAndTheWordsAroundItStay) {
  for (const EscapeCase& c : ESCAPE_CASES) {
    std::string out = caller_text(escape_sample(c));
    EXPECT_FALSE(terminal_command_in(out)) << c.name;
    // The 8-bit CSI goes alone: what follows it is plain text.
    EXPECT_EQ(out, std::string_view(c.name) == "C1 CSI" ? "SAFE2JTEXT" : "SAFETEXT") << c.name;
  }
}

TEST(CallerText, SequencesGoWholeAndOnlyThem) {
  struct Case {
    const char* name;
    // The input, then what caller_text and caller_line must make of it. They are std::string so
    // that the last case can hold a NUL through its explicit length of 7.
    std::string in, text, line;
  };
  const Case cases[] = {
      {"PC text, tab and line ends stay", "caf\x82\tna\xefve\r\nend\n", "caf\x82\tna\xefve\r\nend\n",
       "caf\x82 na\xefveend"},
      {"colour with parameters", "a\x1b[1;33;44mb", "ab", "ab"},
      {"private mode", "a\x1b[?25lb", "ab", "ab"},
      {"character set", "a\x1b(Bb", "ab", "ab"},
      {"keypad mode", "a\x1b=b", "ab", "ab"},
      {"OSC ended by ESC backslash", "a\x1b]2;title\x1b\\b", "ab", "ab"},
      {"DCS string", "a\x1bPq#0;2;0;0;0\x1b\\b", "ab", "ab"},
      {"an unended string costs only its line", "a\x1b]0;never ended\r\nnext", "a\r\nnext", "anext"},
      {"ESC inside a string starts a new sequence", "a\x1b]0;t\x1b[2Jb", "ab", "ab"},
      {"a line end breaks off a CSI and stays", "a\x1b[12\nb", "a\nb", "ab"},
      {"a PC character breaks off a CSI and stays", "a\x1b[1\x82", "a\x82", "a\x82"},
      {"CAN breaks off a sequence", "a\x1b[1\x18" "b", "ab", "ab"},
      {"ESC ESC", "a\x1b\x1b[Hb", "ab", "ab"},
      {"ESC at the end", "ab\x1b", "ab", "ab"},
      {"other controls", std::string("a\x01\x08\x0c\x7f\x00z", 7), "az", "az"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(caller_text(c.in), c.text) << c.name;
    EXPECT_EQ(caller_line(c.in), c.line) << c.name;
  }
}

TEST(CallerText, StreamedAsOneTextAcrossPieces) {
  // The filter keeps its state between bytes: a sequence split over two
  // reads goes as whole as in one.
  std::string in = "one\x1b[3";
  // The first piece ends inside the CSI; here '1' is still a parameter and 'm' the final byte, so
  // text resumes at "two".
  std::string more = "1mtwo";
  CallerTextFilter f;
  std::string out;
  for (char c : in + more)
    if (f.keep(static_cast<uint8_t>(c))) out += c;
  EXPECT_EQ(out, "onetwo");
}

TEST(CallerText, CallerCharacters) {
  EXPECT_TRUE(caller_char(' '));
  EXPECT_TRUE(caller_char('~'));
  EXPECT_TRUE(caller_char(0x82));
  EXPECT_TRUE(caller_char(0xFF));
  // The argument is an int, so values outside a byte must be refused, not wrapped: -1 cut to a
  // byte would be 255, which is allowed.
  for (int c : {0, 7, 9, 10, 13, 27, 127, 0x9B, 256, -1}) EXPECT_FALSE(caller_char(c)) << c;
}

}  // namespace
}  // namespace marlin
