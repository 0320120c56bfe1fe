/*
 * Feeds the decoder library key codes, raw bytes and wide characters, and checks the PC keys that
 * come out. Most byte cases go through decode, which uses a new decoder for each string and
 * flushes it as a pause would, and show, which writes the keys as "character/scan" text to
 * compare.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#define NCURSES_NOMACROS 1
#include <curses.h>

namespace marlin {
namespace {

// Decodes bytes as the terminal sent them, then the pause after them.
std::deque<Key> decode(const std::string& bytes, bool pause = true) {
  KeyDecoder d;
  std::deque<Key> out;
  // unsigned char keeps a byte from 0x80 up from being sign-extended into a huge code.
  for (unsigned char c : bytes) d.feed_char(c, out);
  if (pause) d.flush(out);
  return out;
}

std::string show(const std::deque<Key>& keys) {
  std::string s;
  // Both numbers are followed by a space even for the last key, so the expected strings end in one
  // too.
  for (auto k : keys) s += std::to_string(k.ch) + "/" + std::to_string(k.scan) + " ";
  return s;
}

TEST(KeyDecoder, LibraryKeyCodesBecomePcKeys) {
  struct { int code; Key key; } cases[] = {
      {KEY_F(1), {0, 59}},   {KEY_F(2), {0, 60}},    {KEY_F(10), {0, 68}},
      {KEY_F(11), {0, 133}}, {KEY_F(13), {0, 84}},   {KEY_F(25), {0, 94}},
      {KEY_F(49), {0, 104}}, {KEY_UP, {0, 72}},      {KEY_DOWN, {0, 80}},
      {KEY_LEFT, {0, 75}},   {KEY_RIGHT, {0, 77}},   {KEY_HOME, {0, 71}},
      {KEY_END, {0, 79}},    {KEY_PPAGE, {0, 73}},   {KEY_NPAGE, {0, 81}},
      {KEY_IC, {0, 82}},     {KEY_DC, {0, 83}},      {KEY_BACKSPACE, {8, 14}},
      {KEY_ENTER, {13, 28}},
  };
  for (auto c : cases) {
    KeyDecoder d;
    std::deque<Key> out;
    d.feed(TermInput{true, static_cast<uint32_t>(c.code)}, out);
    ASSERT_EQ(out.size(), 1u) << c.code;
    EXPECT_EQ(out[0].ch, c.key.ch) << c.code;
    EXPECT_EQ(out[0].scan, c.key.scan) << c.code;
  }
  // Codes without a PC key must leave the queue empty and not add a zero key.
  KeyDecoder d;
  std::deque<Key> out;
  d.feed(TermInput{true, static_cast<uint32_t>(KEY_MOUSE)}, out);
  d.feed(TermInput{true, 0xFFFFFu}, out);
  EXPECT_TRUE(out.empty());
}

TEST(KeyDecoder, EscapeSequencesTheLibraryDidNotKnow) {
  // ESC [ 15;2~ is F5 with Shift, 84 + 4 = 88. The run of twenty digits is too long to be a key
  // but must be swallowed up to its '~', leaving only the 'x'.
  struct { const char* bytes; const char* keys; } cases[] = {
      {"\x1b[A", "0/72 "},        {"\x1b[B", "0/80 "},       {"\x1bOD", "0/75 "},
      {"\x1b[H", "0/71 "},        {"\x1b[4~", "0/79 "},      {"\x1b[5~", "0/73 "},
      {"\x1b[6~", "0/81 "},       {"\x1b[2~", "0/82 "},      {"\x1b[3~", "0/83 "},
      {"\x1bOP", "0/59 "},        {"\x1b[12~", "0/60 "},     {"\x1b[21~", "0/68 "},
      {"\x1b[[A", "0/59 "},       {"\x1b[1;5D", "0/115 "},   {"\x1b[15;2~", "0/88 "},
      {"\x1b[1;3P", "0/104 "},    {"\x1b[99~", ""},          {"\x1b[1;2;3;4A", ""},
      {"\x1b[11111111111111111111~x", "120/45 "},
  };
  // The + 1 skips the ESC, so a failure message does not send a live sequence to the terminal.
  for (auto c : cases) EXPECT_EQ(show(decode(c.bytes)), c.keys) << c.bytes + 1;
}

TEST(KeyDecoder, EscapeAloneAltLettersAndPlainKeys) {
  // Literals such as "\x1b" "a" are split because a hex escape would take the following 'a' or
  // digit as part of its number.
  struct { const char* bytes; const char* keys; } cases[] = {
      {"\x1b", "27/1 "},                  // a lone ESC after the pause
      {"\x1b\x1b", "27/1 27/1 "},
      {"\x1bx", "0/45 "},                 // Alt+X
      {"\x1bQ", "0/16 "},                 // Alt+Q, either case
      {"\x1b" "a\x1bm", "0/30 0/50 "},
      {"\x1b" "1\x1b" "0", "0/120 0/129 "},
      {"\x1b\r", "27/1 13/28 "},          // ESC, then ENTER
      {"\x1bO", "0/24 "},                 // Alt+O held at the pause
      {"a\r\x7f\b\t", "97/30 13/28 8/14 8/14 9/15 "},
      {"Z?", "90/44 63/53 "},
      {"\x01", "1/30 "},                  // Ctrl+A
  };
  for (auto c : cases) EXPECT_EQ(show(decode(c.bytes)), c.keys) << c.bytes;
  // Without the pause the ESC is still held back.
  EXPECT_TRUE(decode("\x1b", false).empty());
}

TEST(KeyDecoder, WideCharactersBecomeThePcCharacterSet) {
  KeyDecoder d;
  std::deque<Key> out;
  d.feed_char(U'é', out);
  d.feed_char(U'€', out);  // none on the PC: dropped
  d.feed_char(U'░', out);
  // Three characters give two keys: 130 and 176 are é and ░ in code page 437.
  EXPECT_EQ(show(out), "130/0 176/0 ");
}

TEST(KeyDecoder, MetaPrefixBeforeAFunctionKeyIsAlt) {
  KeyDecoder d;
  std::deque<Key> out;
  d.feed_char(27, out);
  d.feed(TermInput{true, static_cast<uint32_t>(KEY_F(3))}, out);
  d.feed_char(27, out);
  d.feed(TermInput{true, static_cast<uint32_t>(KEY_UP)}, out);
  // Alt+F3 is 104 + 2 = 106. Up has no Alt form here, so the held ESC comes out first.
  EXPECT_EQ(show(out), "0/106 27/1 0/72 ");
}

}  // namespace
}  // namespace marlin
