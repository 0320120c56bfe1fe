/*
 * Pins down results that users of the text helpers can rely on, odd ones beside plain ones: how
 * far each trim goes, where a joined text ends, how a number wraps to 16 bits and which codes
 * count as letters. The tests share no state. Several inputs sit just outside a range, such as '@'
 * and '[' around the capital letters, so that a bound moved by one shows up.
 */
#include "platform/text_utils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace marlin {
namespace {

TEST(Trim, WhiteSpaceOnTheLeftBlanksOnTheRight) {
  EXPECT_EQ(trim_left(" \t\r\n\v\fJOHN  "), "JOHN  ");
  EXPECT_EQ(trim_right("  JOHN \t  "), "  JOHN \t");  // only blanks leave the right end
  EXPECT_EQ(trim("\t JOHN SMITH  "), "JOHN SMITH");
  EXPECT_EQ(trim("    "), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(last_char("AB"), 'B');
  EXPECT_EQ(last_char(""), '\0');
}

TEST(CopyToEnd, JoinsTextsOneAfterAnother) {
  char buffer[16];
  // The fill makes a stray write visible: the joined text takes indexes 0 to 4 and its terminator
  // index 5, so index 6 must still hold 'x'.
  std::memset(buffer, 'x', sizeof buffer);
  char* end = copy_to_end(buffer, "AB");
  EXPECT_EQ(end, buffer + 2);
  end = copy_to_end(end, "");
  EXPECT_EQ(end, buffer + 2);
  end = copy_to_end(end, "CDE");
  EXPECT_EQ(end, buffer + 5);
  EXPECT_STREQ(buffer, "ABCDE");
  EXPECT_EQ(buffer[6], 'x');  // nothing written past the terminator
}

// The result keeps the low 16 bits, read as signed: 32768 becomes -32768 and 65537 becomes 1. A
// leading zero does not mean octal, so 012 is 12.
TEST(ParseNumber, Table) {
  struct Case {
    const char* text;
    int16_t value;
  } cases[] = {
      {"0x1A", 26},   {"0X1a", 26},      {"012", 12},     {" -5", -5},     {"abc", 0},
      {"", 0},        {"-", 0},          {"0", 0},        {"0x", 0},       {"42abc", 42},
      {"\t\n 7", 7},  {"65535", -1},     {"65536", 0},    {"65537", 1},    {"32767", 32767},
      {"32768", -32768}, {"-32768", -32768}, {"0xFFFF", -1}, {"0x10000", 0}, {"0xg", 0},
      {"- 5", 0},     {"--5", 0},
      {"99999999999999999999", -1},  // 99999999999999999999 mod 65536 = 65535
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
  }
}


// Case and classes are ASCII's whatever the process locale: the PC
// characters from 128 up (CP437's accented letters) have neither.
TEST(TextCase, OnlyAsciiLettersChangeCase) {
  EXPECT_EQ(upper("john doe 42 \x82\x84\xE9\xFF"), "JOHN DOE 42 \x82\x84\xE9\xFF");
  EXPECT_EQ(lower("MENU0000.CTL \x90\x8E"), "menu0000.ctl \x90\x8E");
  EXPECT_EQ(ascii_upper('z'), 'Z');
  EXPECT_EQ(ascii_upper('{'), '{');
  EXPECT_EQ(ascii_upper(0x4800), 0x4800);  // an extended key code stays
  EXPECT_EQ(ascii_lower('@'), '@');
  EXPECT_EQ(upper_char('\xE9'), '\xE9');
  // Where char is signed, '\xFF' arrives as -1, so the classes must answer for negative values
  // too.
  for (int c : {0x80, 0x82, 0x8E, 0x9A, 0xA4, 0xE0, 0xFF, -1, 256}) {
    EXPECT_FALSE(is_letter(c)) << c;
    EXPECT_FALSE(is_alnum(c)) << c;
    EXPECT_FALSE(is_digit(c)) << c;
    EXPECT_FALSE(is_space(c)) << c;
    EXPECT_EQ(hex_digit(c), -1) << c;
  }
  EXPECT_TRUE(is_letter('a') && is_letter('Z') && !is_letter('@') && !is_letter('['));
  EXPECT_TRUE(is_digit('0') && is_digit('9') && !is_digit('/') && !is_digit(':'));
  for (char c : C_SPACES) EXPECT_TRUE(is_space(c)) << int(c);
  EXPECT_FALSE(is_space('\x1A'));
  EXPECT_EQ(hex_digit('7'), 7);
  EXPECT_EQ(hex_digit('f'), 15);
  EXPECT_EQ(hex_digit('F'), 15);
  EXPECT_EQ(hex_digit('g'), -1);
}

TEST(TextCase, ComparingIgnoringCase) {
  EXPECT_TRUE(same_ignoring_case("files.cat", "FILES.CAT"));
  EXPECT_TRUE(same_ignoring_case("", ""));
  EXPECT_FALSE(same_ignoring_case("FILES.CA", "FILES.CAT"));
  EXPECT_FALSE(same_ignoring_case("\x82", "\x90"));  // CP437's e-acute and E-acute stay apart
  // '@' and '`' differ only in bit 0x20, as the two cases of a letter do, so a comparison that
  // just masked that bit would wrongly match them.
  EXPECT_FALSE(same_ignoring_case("a@", "A`"));
  EXPECT_TRUE(contains_ignoring_case("The Marlin Board", "marlin"));
  EXPECT_TRUE(contains_ignoring_case("abc", ""));
  EXPECT_TRUE(contains_ignoring_case("abc", "ABC"));
  EXPECT_FALSE(contains_ignoring_case("ab", "abc"));
  EXPECT_FALSE(contains_ignoring_case("", "a"));
}

TEST(Strip, GivenCharactersAtEitherEnd) {
  EXPECT_EQ(strip(" \t x y \t", " \t"), "x y");
  EXPECT_EQ(strip_left(" \tx ", " \t"), "x ");
  EXPECT_EQ(strip_right(" x\r\t", " \t\r"), " x");
  EXPECT_EQ(strip("   ", " "), "");
  EXPECT_EQ(strip("", " "), "");
  EXPECT_EQ(strip("x", ""), "x");
}

}  // namespace
}  // namespace marlin
