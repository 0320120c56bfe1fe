#include "data/msg_number_map.h"

#include <gtest/gtest.h>

namespace marlin {
namespace {

// A map written by hand: magic, generation, flags, count, then the numbers.
std::string map_bytes(uint32_t generation, uint32_t flags, std::vector<uint16_t> numbers, int count_delta = 0) {
  std::string b = "MSGNUMAP";
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  u32(generation);
  u32(flags);
  u32(static_cast<uint32_t>(static_cast<int>(numbers.size()) + count_delta));
  for (uint16_t n : numbers) {
    b.push_back(static_cast<char>(n & 0xFF));
    b.push_back(static_cast<char>(n >> 8));
  }
  return b;
}

TEST(MsgNumberMap, ReadsTheFileAndMapsPointersAndNumbers) {
  const std::string bytes = map_bytes(2, MAP_RENUMBERED, {3, 7, 9});
  std::optional<MsgNumberMap> map = MsgNumberMap::decode(bytes);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->generation, 2u);
  EXPECT_TRUE(map->renumbered);
  EXPECT_EQ(map->encode(), bytes);
  // Pointers: the highest kept at or below, by its new number.
  EXPECT_EQ(map->pointer(0), 0);
  EXPECT_EQ(map->pointer(2), 0);
  EXPECT_EQ(map->pointer(7), 2);
  EXPECT_EQ(map->pointer(8), 2);
  EXPECT_EQ(map->pointer(60000), 3);
  EXPECT_EQ(map->number(7), 2);
  EXPECT_EQ(map->number(8), 0);  // removed
  std::optional<MsgNumberMap> kept = MsgNumberMap::decode(map_bytes(1, 0, {3, 7}));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->pointer(8), 7);
  EXPECT_EQ(kept->number(7), 7);
}

TEST(MsgNumberMap, ADamagedFileIsNoMap) {
  const std::string cases[] = {
      map_bytes(1, MAP_RENUMBERED, {3, 7}).substr(0, 19),  // a cut header
      "MSGNUMAX" + map_bytes(1, 0, {3}).substr(8),          // another magic
      map_bytes(1, 0, {3, 7}, 1),                           // a count the file does not hold
      map_bytes(1, 0, {7, 3}),                              // out of order
      map_bytes(1, 0, {0, 3}),                              // number 0
      map_bytes(1, 0x00FF0000, {3}),                        // flags this version does not know
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(MsgNumberMap::decode(bytes)) << bytes.size();
}

}  // namespace
}  // namespace marlin
