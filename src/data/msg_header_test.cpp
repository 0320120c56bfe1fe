#include "data/msg_header.h"

#include <gtest/gtest.h>

#include <cstring>

namespace marlin {
namespace {

// A record laid out by hand, byte by byte, the way the message base editor
// writes one: junk behind string terminators and in the reserved tail.
std::vector<uint8_t> fixture() {
  std::vector<uint8_t> b(128, 0);
  b[0] = 0x34; b[1] = 0x12;                 // msg_number 0x1234
  b[2] = 7;                                 // board
  b[3] = 12; b[4] = 31; b[5] = 89;          // 12/31/89
  b[6] = 23; b[7] = 59; b[8] = 58;          // 23:59:58
  std::memcpy(&b[9], "JOHN DOE", 8);
  b[9 + 20] = 'X';                          // left over behind the NUL
  std::memcpy(&b[41], "ALL", 3);
  std::memcpy(&b[73], "0123456789012345678901234567890", 31);  // full field
  b[105] = 0x01; b[106] = 0x02;             // reply_to 0x0201
  b[107] = 0xFF; b[108] = 0xFF;             // read_count 65535
  std::memcpy(&b[109], "SECRET", 6);
  b[118] = 0x20 | 0x80 | 0x01 | 0x10;       // private, received, two meaningless bits
  b[119] = 0x78; b[120] = 0x56; b[121] = 0x34; b[122] = 0x12;  // text_offset
  b[123] = 0xDE; b[124] = 0xAD; b[125] = 0xBE; b[126] = 0xEF; b[127] = 0x01;
  return b;
}

TEST(MsgHeader, DecodesEveryFieldAndEncodesTheSameBytes) {
  auto bytes = fixture();
  MsgHeader h = MsgHeader::decode(bytes.data(), bytes.size());
  EXPECT_EQ(h.msg_number, 0x1234);
  EXPECT_EQ(h.board, 7);
  EXPECT_EQ(h.msg_date.month, 12);
  EXPECT_EQ(h.msg_date.day, 31);
  EXPECT_EQ(h.msg_date.year, 89);
  EXPECT_EQ(h.msg_time.hour, 23);
  EXPECT_EQ(h.msg_time.minute, 59);
  EXPECT_EQ(h.msg_time.second, 58);
  EXPECT_EQ(h.msg_from, "JOHN DOE");
  EXPECT_EQ(h.msg_to, "ALL");
  EXPECT_EQ(h.subject, "0123456789012345678901234567890");
  EXPECT_EQ(h.reply_to, 0x0201);
  EXPECT_EQ(h.read_count, 65535);
  EXPECT_EQ(h.msg_password, "SECRET");
  EXPECT_TRUE(h.has(MSG_PRIVATE));
  EXPECT_TRUE(h.has(MSG_RECEIVED));
  EXPECT_FALSE(h.has(MSG_DELETED));
  EXPECT_EQ(h.text_offset, 0x12345678);
  EXPECT_EQ(h.encode().bytes(), bytes);
}

TEST(MsgHeader, RewritingFieldsKeepsReservedBytesAndUnknownFlagBits) {
  auto bytes = fixture();
  MsgHeader h = MsgHeader::decode(bytes.data(), bytes.size());
  h.msg_flags |= MSG_DELETED;
  h.msg_to = "SYSOP";
  h.subject = std::string(40, 'S');  // longer than the field takes
  h.text_offset = 99;
  ByteImage out = h.encode();
  for (int i = 123; i < 128; ++i) EXPECT_EQ(out.u8(i), bytes[i]) << i;
  EXPECT_EQ(out.u8(118), 0x20 | 0x80 | 0x01 | 0x10 | 0x40);
  EXPECT_EQ(out.str(41, 32), "SYSOP");
  EXPECT_EQ(out.u8(41 + 5), 0);
  EXPECT_EQ(out.str(73, 32), std::string(31, 'S'));
  EXPECT_EQ(out.u8(104), 0);  // terminator stays inside the field
  EXPECT_EQ(out.u8(105), 0x01);
  EXPECT_EQ(out.u32(119), 99u);
  EXPECT_EQ(out.u8(9 + 20), 'X');  // an unchanged field is left alone
}

TEST(MsgHeader, ShortBufferReadsAsZeros) {
  uint8_t two[2] = {5, 0};
  MsgHeader h = MsgHeader::decode(two, 2);
  EXPECT_EQ(h.msg_number, 5);
  EXPECT_EQ(h.board, 0);
  EXPECT_EQ(h.text_offset, 0);
  EXPECT_EQ(h.encode().size(), 128u);
}

}  // namespace
}  // namespace marlin
