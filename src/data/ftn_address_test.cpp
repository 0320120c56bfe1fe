/*
 * Pins the address text form from both sides: texts with their value and the form written back,
 * then texts that must give nothing.
 */
#include "data/ftn_address.h"

#include <gtest/gtest.h>

namespace marlin {
namespace {

TEST(FtnAddress, ReadsAndWritesTheTextForm) {
  const struct {
    const char* text;
    FtnAddress address;
    const char* formatted;
  } cases[] = {
      {"2:5020/1042", {2, 5020, 1042, 0}, "2:5020/1042"},
      {"1:1/0", {1, 1, 0, 0}, "1:1/0"},
      {"21:3/100.7", {21, 3, 100, 7}, "21:3/100.7"},
      {"1:2/3.0", {1, 2, 3, 0}, "1:2/3"},
      {"65535:65535/65535.65535", {65535, 65535, 65535, 65535}, "65535:65535/65535.65535"},
      {"00002:05020/00001", {2, 5020, 1, 0}, "2:5020/1"},
  };
  for (const auto& c : cases) {
    std::optional<FtnAddress> a = parse_ftn_address(c.text);
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(*a, c.address) << c.text;
    // Compared with its own column, since leading zeros and a .0 point are read but not written
    // back.
    EXPECT_EQ(format_ftn_address(*a), c.formatted);
  }
}

TEST(FtnAddress, RefusesAnythingElse) {
  for (const char* text : {"", "2", "2:5020", "2:5020/", ":5020/1", "0:5020/1", "2:0/1", "2:5020/1.",
                           "2:5020/1.2.3", "65536:1/1", "1:1/65536", "1:1/1.65536", "1:1/000001", " 1:1/1",
                           "1:1/1 ", "+1:1/1", "1:-1/1", "1:1/1@fidonet", "1:1/1\n", "1;1/1", "a:b/c",
                           "2:5020/1042.1000000000000000000000"})
    EXPECT_FALSE(parse_ftn_address(text)) << text;
  // The explicit length of 6 brings the NUL into the view; as a plain literal the text would end
  // before it and be accepted.
  EXPECT_FALSE(parse_ftn_address(std::string_view("1:1/1\0", 6)));
}

}  // namespace
}  // namespace marlin
