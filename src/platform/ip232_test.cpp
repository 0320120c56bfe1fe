/*
 * Encodes bytes, decodes them again and compares, and checks that control codes reach the callback
 * and not the data. Each split gets a fresh decoder fed in two parts, so state must carry over
 * from one feed to the next.
 */
#include "platform/ip232.h"

#include <gtest/gtest.h>

namespace marlin {
namespace {

TEST(Ip232, EveryByteRoundTripsSplitAnywhere) {
  std::string plain;
  for (int i = 0; i < 256; ++i) plain.push_back(static_cast<char>(i));
  // With the 0xFF that ends the loop this makes four in a row, so some splits fall inside a run of
  // equal bytes.
  plain += "\xff\xff\xff";
  std::string wire;
  ip232_encode(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), wire);
  for (size_t split = 0; split <= wire.size(); ++split) {
    Ip232Decoder d;
    std::string out;
    int controls = 0;
    auto ctl = [&](uint8_t) { ++controls; };
    d.feed(reinterpret_cast<const uint8_t*>(wire.data()), split, out, ctl);
    d.feed(reinterpret_cast<const uint8_t*>(wire.data()) + split, wire.size() - split, out, ctl);
    ASSERT_EQ(out, plain) << "split at " << split;
    ASSERT_EQ(controls, 0);
  }
}

TEST(Ip232, ControlBytesAreReportedNotPassed) {
  std::string wire = "a" + ip232_control(IP232_CARRIER | IP232_RING) + "b" + ip232_control(0);
  Ip232Decoder d;
  std::string out;
  std::vector<int> seen;
  d.feed(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), out, [&](uint8_t c) { seen.push_back(c); });
  EXPECT_EQ(out, "ab");
  EXPECT_EQ(seen, (std::vector<int>{3, 0}));
}

}  // namespace
}  // namespace marlin
