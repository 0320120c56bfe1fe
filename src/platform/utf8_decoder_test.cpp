/*
 * Feeds the decoder byte by byte and compares the PC characters it gives, for whole texts through
 * a helper and for one sequence step by step. The table covers valid, broken, overlong and
 * unfinished sequences.
 */
#include "platform/utf8_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace marlin {
namespace {

// The PC characters a run of bytes gives, with a flush at the end when
// `flush` is set (the rest of a sequence never came).
std::string decode(const std::string& bytes, bool flush = true) {
  // A new decoder for each text keeps an unfinished sequence from leaking into the next case.
  Utf8Decoder d;
  std::string out;
  auto take = [&](const Utf8Decoder::Result& r) {
    // Appends by count, as a byte can complete zero, one or two characters.
    out.append(reinterpret_cast<const char*>(r.chars), static_cast<size_t>(r.count));
  };
  for (unsigned char b : bytes) take(d.feed(b));
  if (flush) take(d.flush());
  return out;
}

TEST(Utf8Decoder, CharactersAndFaultsTable) {
  // The literal "a\x80" "b" is split because b is a hex digit and would otherwise join the escape.
  // The overlong slash gives one replacement, not two, because its value is judged only after its
  // last byte.
  struct Case {
    const char* name;
    std::string bytes;
    std::string pc;
  } cases[] = {
      {"ASCII as it is", "Hi 7!\r", "Hi 7!\r"},
      {"two bytes: e acute", "\xC3\xA9", "\x82"},
      {"three bytes: a box corner and a shade", "\xE2\x94\x8C\xE2\x96\x91", "\xDA\xB0"},
      {"no PC character: a euro sign", "\xE2\x82\xAC", "?"},
      {"four bytes: no PC character", "\xF0\x9F\x98\x80", "?"},
      {"a stray continuation byte", "a\x80" "b", "a?b"},
      {"Latin-1 e acute followed by ASCII", "caf\xE9!", "caf?!"},
      {"a lead byte breaks the sequence before", "\xE2\x94\xC3\xA9", "?\x82"},
      {"overlong slash", "\xC0\xAF", "?"},
      {"a surrogate", "\xED\xA0\x80", "?"},
      {"past Unicode", "\xF4\x90\x80\x80", "?"},
      {"bytes that start nothing", "\xF8\xFF", "??"},
      {"the rest never came", "\xE2\x94", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.pc) << c.name;
}

TEST(Utf8Decoder, ASequenceWaitsForItsLastByte) {
  Utf8Decoder d;
  EXPECT_EQ(d.feed(0xE2).count, 0);
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.feed(0x94).count, 0);
  // The three bytes carry 2, 0x14 and 0, which join to U+2500.
  Utf8Decoder::Result r = d.feed(0x80);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.chars[0], 0xC4);  // the horizontal bar
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.flush().count, 0);
}

}  // namespace
}  // namespace marlin
