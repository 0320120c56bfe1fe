/*
 * Checks the header file functions on temporary files built record by record. The search is tried
 * on known tables, against a linear search, with counts that do not fit the file and with numbers
 * out of order; the last test covers a torn record at the end. Every test makes and closes its own
 * stream, so none depends on another.
 */
#include "messages/msg_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlin {
namespace {

// A header file made of records with these message numbers (board 1 each).
std::FILE* header_file(const std::vector<uint16_t>& numbers, const std::string& tail = "") {
  // The temporary file goes away when the test closes it, so the caller owns the stream and must
  // close it.
  std::FILE* f = std::tmpfile();
  for (uint16_t n : numbers) {
    uint8_t rec[128] = {};
    // Message numbers are stored low byte first: 258 becomes 2, 1.
    rec[0] = static_cast<uint8_t>(n & 0xFF);
    rec[1] = static_cast<uint8_t>(n >> 8);
    rec[2] = 1;
    std::fwrite(rec, 1, 128, f);
  }
  std::fwrite(tail.data(), 1, tail.size(), f);
  // A C stream may not turn from writing to reading without a flush or a seek between.
  std::fflush(f);
  return f;
}

TEST(MsgFile, FindNumberInEveryMode) {
  // Positions 1..5 hold 10, 20, 30, 40, 50.
  std::FILE* f = header_file({10, 20, 30, 40, 50});
  struct Case {
    uint16_t n;
    int exact, below, above;
  } cases[] = {
      {10, 1, 1, 1},   {30, 3, 3, 3},    {50, 5, 5, 5},     // hits, first and last
      {25, -1, 2, 3},  {11, -1, 1, 2},   {49, -1, 4, 5},    // between two numbers
      {5, -1, -1, 1},  {0, -1, -1, 1},                      // below the first
      {51, -1, 5, -1}, {65535, -1, 5, -1},                  // above the last
  };
  MsgHeader h;
  for (const auto& c : cases) {
    EXPECT_EQ(msg_find_number(f, 5, c.n, FIND_EXACT, h), c.exact) << c.n;
    EXPECT_EQ(msg_find_number(f, 5, c.n, FIND_BELOW, h), c.below) << c.n;
    EXPECT_EQ(msg_find_number(f, 5, c.n, FIND_ABOVE, h), c.above) << c.n;
  }
  std::fclose(f);
}

TEST(MsgFile, FindNumberOverEveryLengthAndGap) {
  // Bases of 1..40 messages numbered with gaps (3, 6, 9, ...): every number
  // around them gives the neighbour a linear search gives.
  for (uint16_t count = 1; count <= 40; ++count) {
    std::vector<uint16_t> nums;
    for (uint16_t i = 1; i <= count; ++i) nums.push_back(static_cast<uint16_t>(3 * i));
    std::FILE* f = header_file(nums);
    MsgHeader h;
    for (uint16_t n = 0; n <= 3 * count + 2; ++n) {
      int below = -1, above = -1, exact = -1;
      for (int p = 1; p <= count; ++p) {
        if (nums[p - 1] == n) exact = p;
        // An exact hit counts as both neighbours, because the search returns it in every mode.
        if (nums[p - 1] <= n) below = p;
        if (above < 0 && nums[p - 1] >= n) above = p;
      }
      ASSERT_EQ(msg_find_number(f, count, n, FIND_EXACT, h), exact) << count << " " << n;
      ASSERT_EQ(msg_find_number(f, count, n, FIND_BELOW, h), below) << count << " " << n;
      ASSERT_EQ(msg_find_number(f, count, n, FIND_ABOVE, h), above) << count << " " << n;
    }
    std::fclose(f);
  }
}

TEST(MsgFile, EmptyFileAndWrongCountsEndTheSearch) {
  MsgHeader h;
  std::FILE* empty = header_file({});
  for (int mode : {FIND_EXACT, FIND_BELOW, FIND_ABOVE}) EXPECT_EQ(msg_find_number(empty, 0, 1, mode, h), -1);
  std::fclose(empty);
  // A count that does not match the file: the search stays bounded.
  std::FILE* f = header_file({1, 2, 3});
  // With a count of 0 the span is 0, yet position 1 is still read once: number 1 is found there,
  // while 9 is not and the search ends.
  EXPECT_EQ(msg_find_number(f, 0, 1, FIND_EXACT, h), 1);
  EXPECT_EQ(msg_find_number(f, 0, 9, FIND_EXACT, h), -1);
  // The first probe is position 51, past the three records, so the failed read gives -1 although
  // message 3 exists.
  EXPECT_EQ(msg_find_number(f, 100, 3, FIND_BELOW, h), -1);  // reads past the end fail
  std::fclose(f);
}

TEST(MsgFile, HeadersOutOfOrderGiveAnAnswerNotACrash) {
  std::FILE* f = header_file({50, 10, 40, 20, 30, 65535, 0});
  MsgHeader h;
  // 255 steps of 257 land exactly on 65535, so both ends are tried; the 32-bit counter can pass
  // that value and end the loop.
  for (uint32_t n = 0; n <= 65535; n += 257)
    for (int mode : {FIND_EXACT, FIND_BELOW, FIND_ABOVE}) {
      int p = msg_find_number(f, 7, static_cast<uint16_t>(n), mode, h);
      EXPECT_TRUE(p == -1 || (p >= 1 && p <= 7));
    }
  std::fclose(f);
}

TEST(MsgFile, PartialLastRecordIsIgnoredAndOverwrittenByTheNextAppend) {
  // The file is 2 * 128 + 70 = 326 bytes long, which makes two whole records.
  std::FILE* f = header_file({1, 2}, std::string(70, 'x'));
  EXPECT_EQ(hdr_count(f), 2u);
  MsgHeader h;
  EXPECT_TRUE(hdr_read_at(f, 2, h));
  EXPECT_FALSE(hdr_read_at(f, 3, h));  // the torn record
  EXPECT_FALSE(hdr_read_at(f, 0, h));
  h.msg_number = 3;
  EXPECT_FALSE(hdr_write_at(f, 4, h));  // would leave a gap
  EXPECT_FALSE(hdr_write_at(f, 0, h));
  ASSERT_TRUE(hdr_write_at(f, 3, h));
  EXPECT_EQ(hdr_count(f), 3u);
  std::fseek(f, 0, SEEK_END);
  // The length of 384 shows that the new record replaced the 70 torn bytes instead of following
  // them.
  EXPECT_EQ(std::ftell(f), 3 * 128);
  EXPECT_TRUE(hdr_read_at(f, 3, h));
  EXPECT_EQ(h.msg_number, 3);
  std::fclose(f);
}

}  // namespace
}  // namespace marlin
