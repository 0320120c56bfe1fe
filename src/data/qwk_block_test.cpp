/*
 * Exercises QWK message headers and message text in both directions. Header cases encode a
 * QwkHeader, overwrite bytes of the block and decode it again. Text cases run in a fixed order:
 * qwk_text_lines makes plain lines of the packet text, then qwke_take removes the To and Subject
 * lines from that result.
 */
#include "data/qwk_block.h"

#include <gtest/gtest.h>

namespace marlin {
namespace {

std::string block_of(const QwkHeader& h) {
  ByteImage img = h.encode();
  return std::string(reinterpret_cast<const char*>(img.data()), img.size());
}

// What makes a block no header: the walk tells a text block or a damaged
// header from a real one by these.
TEST(QwkHeader, DecodeRefusesBlocksThatAreNoHeader) {
  QwkHeader h;
  h.number = 12;
  h.blocks = 3;
  const std::string good = block_of(h);
  struct Case {
    const char* name;
    size_t at;
    std::string bytes;
    bool header;
  } cases[] = {
      {"as written", 0, "", true},
      {"inactive", qwkhdr::ACTIVE, "\xE2", true},
      {"active flag a blank", qwkhdr::ACTIVE, " ", false},
      {"no block count", qwkhdr::BLOCKS, "      ", false},
      {"a count of 0", qwkhdr::BLOCKS, "0     ", false},
      {"a sign", qwkhdr::BLOCKS, "-3    ", false},
      {"letters after digits", qwkhdr::BLOCKS, "3x    ", false},
      {"leading blanks", qwkhdr::BLOCKS, "    3 ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string b = good;
    // Each patch replaces as many bytes as it brings, so the block keeps its length and the other
    // fields their offsets.
    b.replace(c.at, c.bytes.size(), c.bytes);
    auto d = QwkHeader::decode(reinterpret_cast<const uint8_t*>(b.data()));
    EXPECT_EQ(d.has_value(), c.header);
    if (d) {
      EXPECT_EQ(d->blocks, 3u);
    }
  }
}

TEST(QwkHeader, LongFieldsAreCutInTheHeaderAndCarriedByQwkeLines) {
  QwkHeader h;
  h.to = "TWENTY SIX CHARACTERS LONG";
  h.subject = "exactly twenty-five chars";
  h.blocks = 1;
  // The string from block_of is a temporary that lives to the end of this statement, so the
  // pointer is good for the decode call.
  auto d = QwkHeader::decode(reinterpret_cast<const uint8_t*>(block_of(h).data()));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->to, "TWENTY SIX CHARACTERS LON");
  EXPECT_EQ(d->subject, "exactly twenty-five chars");
  // Only the 26-character name gets a line; JANE and the 25-character subject fit and add none.
  EXPECT_EQ(qwke_lines(h.to, "JANE", h.subject), "To: TWENTY SIX CHARACTERS LONG\xE3");
}

TEST(QwkText, LinesAndQwkeFieldsOfAReply) {
  // One literal below is split before "body" because b is a hex digit and would be read as part of
  // the \xE3 escape.
  struct Case {
    std::string packet, text, to, subject;
  } cases[] = {
      {"one\xE3two\xE3   ", "one\ntwo\n", "", ""},
      {"dos\r\nlines\rtoo\xE3\xE3\xE3", "dos\nlines\ntoo\n", "", ""},
      {std::string("n\0l\xE3", 4), "nl\n", "", ""},
      {"To: Jane\xE3subject: Hi there \xE3\xE3" "body\xE3", "body\n", "Jane", "Hi there"},
      {"Body first\xE3To: not a field\xE3", "Body first\nTo: not a field\n", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packet);
    std::string text = qwk_text_lines(c.packet);
    QwkeFields f = qwke_take(text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(f.to, c.to);
    EXPECT_EQ(f.subject, c.subject);
  }
}

}  // namespace
}  // namespace marlin
