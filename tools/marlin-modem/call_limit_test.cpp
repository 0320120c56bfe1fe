#include "call_limit.h"

#include <gtest/gtest.h>

namespace marlin {
namespace {

IpAddress addr(const char* text) { return *IpAddress::parse(text); }

TEST(CallLimiter, AnAddressGetsItsCallsInAnyWindowAndTheRestAreRefusedLoggedOnce) {
  CallLimiter limiter({.calls = 3, .window_ms = 60000});
  IpAddress a = addr("192.0.2.1"), b = addr("2001:db8::1");
  int64_t t = 1000;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.call(a, t + i * 10000).allowed) << i;
  // The fourth within the minute: refused, logged; the ones after it are not.
  auto d = limiter.call(a, t + 30000);
  EXPECT_FALSE(d.allowed);
  EXPECT_TRUE(d.log);
  for (int i = 0; i < 20; ++i) {
    d = limiter.call(a, t + 30001 + i);
    EXPECT_FALSE(d.allowed);
    EXPECT_FALSE(d.log);
  }
  // Another address, and the same address in its IPv4-mapped form.
  EXPECT_TRUE(limiter.call(b, t + 30000).allowed);
  EXPECT_FALSE(limiter.call(addr("::ffff:192.0.2.1"), t + 30000).allowed);
  // A sliding window: the first call leaves it a minute after it was made.
  EXPECT_FALSE(limiter.call(a, t + 59999).allowed);
  EXPECT_TRUE(limiter.call(a, t + 60000).allowed);
  EXPECT_FALSE(limiter.call(a, t + 60001).allowed);
  // Refused calls do not count: the second call's place frees at 70 s.
  EXPECT_TRUE(limiter.call(a, t + 70000).allowed);
  d = limiter.call(a, t + 79999);
  EXPECT_FALSE(d.allowed);
  EXPECT_FALSE(d.log);  // still the quiet minute of the first refusal
  // The next refusal after the quiet minute is logged again.
  EXPECT_TRUE(limiter.call(a, t + 90000).allowed);
  d = limiter.call(a, t + 90001);
  EXPECT_FALSE(d.allowed);
  EXPECT_TRUE(d.log);
}

TEST(CallLimiter, LoopbackIsExemptUnlessAskedAndZeroIsNoLimit) {
  CallLimiter exempt({.calls = 1, .window_ms = 60000});
  for (const char* l : {"127.0.0.1", "::1", "::ffff:127.0.0.5"}) {
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(exempt.call(addr(l), i).allowed) << l;
  }
  EXPECT_EQ(exempt.tracked(), 0u);
  CallLimiter counted({.calls = 1, .window_ms = 60000, .loopback = true});
  EXPECT_TRUE(counted.call(addr("127.0.0.1"), 0).allowed);
  EXPECT_FALSE(counted.call(addr("127.0.0.1"), 1).allowed);
  CallLimiter off({.calls = 0, .window_ms = 60000, .loopback = true});
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(off.call(addr("192.0.2.1"), i).allowed);
}

TEST(CallLimiter, TheTableStaysBoundedAndBusyAddressesAreForgottenLast) {
  CallLimiter limiter({.calls = 1, .window_ms = 60000});
  IpAddress kept = addr("192.0.2.1");
  ASSERT_TRUE(limiter.call(kept, 0).allowed);
  // Far more addresses than the table holds, all within the window.
  for (uint32_t i = 0; i < CallLimiter::MAX_ADDRESSES * 3; ++i) {
    IpAddress a = addr("2001:db8::");
    a.bytes[12] = static_cast<uint8_t>(i >> 24);
    a.bytes[13] = static_cast<uint8_t>(i >> 16);
    a.bytes[14] = static_cast<uint8_t>(i >> 8);
    a.bytes[15] = static_cast<uint8_t>(i);
    limiter.call(a, 1 + i / 1000);
    if (i % 1000 == 0) {
      EXPECT_FALSE(limiter.call(kept, 1 + i / 1000).allowed);  // seen again: kept
    }
    ASSERT_LE(limiter.tracked(), CallLimiter::MAX_ADDRESSES);
  }
  EXPECT_FALSE(limiter.call(kept, 100).allowed);
}

TEST(CallLimiter, RefusalsForOtherReasonsAreLoggedOnceAWindow) {
  CallLimiter limiter({.calls = 0, .window_ms = 60000});
  IpAddress a = addr("203.0.113.9");
  EXPECT_TRUE(limiter.log_refusal(a, 0));
  EXPECT_FALSE(limiter.log_refusal(a, 59999));
  EXPECT_TRUE(limiter.log_refusal(addr("203.0.113.10"), 1));
  EXPECT_TRUE(limiter.log_refusal(a, 60000));
}

}  // namespace
}  // namespace marlin
