#include "platform/record.h"

#include <gtest/gtest.h>

namespace marlin {
namespace {

TEST(ByteImage, FieldsAreLittleEndianAtTheirOffsets) {
  const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 'A', 'B', 0, 'Z'};
  ByteImage img(bytes, sizeof bytes, 12);
  EXPECT_EQ(img.u16(0), 0x1234);
  EXPECT_EQ(img.u32(2), 0x12345678u);
  EXPECT_EQ(img.str(6, 4), "AB");
  EXPECT_EQ(img.u8(10), 0);  // zero-filled beyond the data
  EXPECT_EQ(img.u16(11), 0);  // half outside: the missing byte reads 0
  EXPECT_EQ(img.u32(100), 0u);
}

TEST(ByteImage, UnterminatedStringStopsAtItsWidth) {
  const uint8_t bytes[] = {'A', 'B', 'C', 'D', 'E'};
  ByteImage img(bytes, sizeof bytes, 5);
  EXPECT_EQ(img.str(0, 3), "ABC");
  EXPECT_EQ(img.str(3, 10), "DE");
}

TEST(ByteImage, SetStrCutsToWidthAndKeepsOtherBytes) {
  ByteImage img(8);
  img.set_u8(7, 0xEE);
  img.set_str(0, 4, "HELLO");
  EXPECT_EQ(img.str(0, 4), "HEL");
  EXPECT_EQ(img.u8(3), 0);
  EXPECT_EQ(img.u8(7), 0xEE);
  img.set_u16(7, 0xFFFF);  // the byte past the end is dropped
  EXPECT_EQ(img.u8(7), 0xFF);
  EXPECT_EQ(img.size(), 8u);
}

}  // namespace
}  // namespace marlin

namespace marlin {
namespace {

// The close reports what fclose says: a buffered write that cannot reach the
// disk fails there, not at the write.
TEST(FileClose, ReportsTheFlushOfBufferedBytes) {
  File full("/dev/full", "w");
  ASSERT_TRUE(full);
  EXPECT_EQ(std::fwrite("x", 1, 1, full.get()), 1u);
  EXPECT_FALSE(full.close());
  EXPECT_FALSE(full);
  EXPECT_TRUE(full.close());  // nothing open: nothing failed
  File null("/dev/null", "w");
  std::fwrite("x", 1, 1, null.get());
  EXPECT_TRUE(null.close());
}

}  // namespace
}  // namespace marlin
