/*
 * Takes NumberList and BitMap to their bounds and past them, where a call must answer 0 or false
 * and change nothing.
 */
#include "messages/number_list.h"

#include <gtest/gtest.h>

#include "messages/bit_map.h"

namespace marlin {
namespace {

TEST(NumberList, BoundedAppendPopFindAndGet) {
  NumberList list(2);
  EXPECT_EQ(list.pop(), 0);  // empty
  EXPECT_EQ(list.get(1), 0);
  EXPECT_EQ(list.append(10), 1);
  EXPECT_EQ(list.append(20), 1);
  EXPECT_EQ(list.append(30), 0);  // full
  EXPECT_EQ(list.count(), 2u);
  EXPECT_EQ(list.find(20), 2u);
  EXPECT_EQ(list.find(30), 0u);
  EXPECT_EQ(list.get(0), 0);
  EXPECT_EQ(list.get(2), 20);
  EXPECT_EQ(list.get(3), 0);  // past the capacity
  EXPECT_EQ(list.pop(), 20);
  // Index 2 is still within the capacity; get goes by the entries present.
  EXPECT_EQ(list.get(2), 0);  // popped entries are gone
  EXPECT_EQ(list.append(30), 1);
}

TEST(NumberList, ZeroCapacityTakesNothing) {
  NumberList list(0);
  EXPECT_EQ(list.append(1), 0);
  EXPECT_EQ(list.pop(), 0);
}

TEST(BitMap, BitsInsideAndOutside) {
  BitMap map(10);
  // Ten bits need two bytes, the second only partly used.
  EXPECT_EQ(map.bytes().size(), 2u);
  map.set(0);
  map.set(9);
  map.set(10);      // outside: nothing
  map.set(100000);  // far outside: nothing
  EXPECT_TRUE(map.test(0));
  EXPECT_TRUE(map.test(9));
  EXPECT_FALSE(map.test(10));
  EXPECT_FALSE(map.test(100000));
  EXPECT_EQ(map.bytes()[0], 0x01);
  EXPECT_EQ(map.bytes()[1], 0x02);  // bit 9 is mask 1 << 1 of byte 1
  map.clear(9);
  map.clear(10);
  EXPECT_FALSE(map.test(9));
  EXPECT_TRUE(map.test(0));
  // A map made without a size has no bits, so even bit 0 is outside.
  BitMap none;
  none.set(0);
  EXPECT_FALSE(none.test(0));
}

TEST(BitMap, HoldsMoreThanSixteenBitsOfPositions) {
  // Kept in 16 bits, position 129999 would wrap to 64463.
  BitMap map(2 * 65000);
  map.set(129999);
  EXPECT_TRUE(map.test(129999));
  EXPECT_FALSE(map.test(130000));
}

}  // namespace
}  // namespace marlin
