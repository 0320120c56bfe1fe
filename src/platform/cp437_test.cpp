#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace marlin {
namespace {

TEST(Cp437, EveryByteHasOneDistinctGlyphThatMapsBack) {
  for (int b = 0; b < 256; ++b) {
    char32_t g = cp437_glyph(static_cast<uint8_t>(b));
    if (b == 0) {
      EXPECT_EQ(g, U' ');
      continue;
    }
    EXPECT_EQ(unicode_to_cp437(g), b) << b;
    for (int o = b + 1; o < 256; ++o) EXPECT_NE(g, cp437_glyph(static_cast<uint8_t>(o))) << b << " " << o;
  }
}

TEST(Cp437, KnownCharacters) {
  struct { uint8_t byte; char32_t uni; } cases[] = {
      {0xC4, U'─'}, {0xBA, U'║'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xB0, U'░'},
      {0x82, U'é'}, {0xE1, U'ß'}, {0x9E, U'₧'}, {0xFE, U'■'}, {0xFF, 0xA0},
      {0x01, U'☺'}, {0x7F, U'⌂'}, {'A', U'A'},
  };
  for (auto c : cases) EXPECT_EQ(cp437_glyph(c.byte), c.uni) << int(c.byte);
  // In text the control codes stay themselves.
  EXPECT_EQ(cp437_to_unicode(0x0D), U'\r');
  EXPECT_EQ(cp437_to_unicode(0x7F), U'\x7f');
  EXPECT_EQ(unicode_to_cp437(U'€'), -1);
}

TEST(Cp437, TextRoundTripsThroughUtf8ByteForByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string utf8 = cp437_to_utf8(all);
  EXPECT_EQ(utf8_to_cp437(utf8), all);
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB"), "╔═╗");
}

TEST(Cp437, BrokenOrForeignUtf8BecomesTheReplacement) {
  struct { const char* in; const char* out; } cases[] = {
      {"a\x80z", "a?z"},               // a stray continuation byte
      {"a\xC3", "a?"},                 // cut off at the end
      {"\xC3(", "?("},                 // a lead byte without its continuation
      {"\xC0\xAF", "?"},               // an overlong slash
      {"\xED\xA0\x80", "?"},           // a surrogate
      {"\xF4\x90\x80\x80", "?"},       // beyond U+10FFFF
      {"\xFF\xFE", "??"},
      {"x€y", "x?y"},                  // no such character on the PC
      {"☺β", "\x01\xE1"},              // a symbol, and beta for the sharp s
  };
  for (auto c : cases) EXPECT_EQ(utf8_to_cp437(c.in), c.out) << c.in;
  EXPECT_EQ(utf8_to_cp437("€", '_'), "_");
}

}  // namespace
}  // namespace marlin
