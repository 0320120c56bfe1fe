// The events the session fuzz target decodes its input into: each kind
// expands as it says, the keys stay bounded, and a handful of bytes take a
// whole call through the message menu and the line editor.
#include "../fuzz/session_events.h"

#include <gtest/gtest.h>

#include <vector>

#include "chaos_call.h"

namespace marlin {
namespace {

std::string keys_of(unsigned logon, const std::vector<uint8_t>& bytes) {
  return fuzz::session_keys(logon, bytes.data(), bytes.size());
}

TEST(SessionEvents, EachKindExpandsAsDescribed) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string keys;
  } cases[] = {
      {"raw run", {0x02, 'a', 'b', 'c', 0x40}, "abc\r"},
      {"raw run cut by the end", {0x05, 'a', 'b'}, "ab"},
      {"token", {0x43, 0x46, 0x7F}, "ME\xe9"},
      {"repeat of a token", {0x46, 0x82}, "EEEE"},
      {"repeats add up", {0x46, 0x80, 0x80}, "EEE"},
      {"repeat with nothing before", {0x85}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_of(0, c.bytes), c.keys) << c.what;

  std::string line = keys_of(0, {0xC1, 9});
  ASSERT_EQ(line.size(), 65u);
  EXPECT_EQ(line.back(), '\r');
  EXPECT_NE(line.find(' '), std::string::npos);  // words, so the editor wraps
  for (char ch : line.substr(0, 64)) EXPECT_TRUE(ch == ' ' || (ch >= 'a' && ch <= 'z'));
  EXPECT_EQ(keys_of(0, {0xC1, 9}), line);  // the same byte gives the same line
  EXPECT_NE(keys_of(0, {0xC1, 10}), line);

  EXPECT_EQ(keys_of(1, {}), fuzz::LOGONS[1]);
  EXPECT_EQ(keys_of(7, {0x40}), std::string(fuzz::LOGONS[3]) + "\r");  // two bits choose
}

TEST(SessionEvents, KeysNeverGrowPastTheBound) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 200; ++i) {
    bytes.push_back(0xFF);  // 2,048 characters
    bytes.push_back(static_cast<uint8_t>(i));
    bytes.push_back(0xBF);  // and 64 more of them
  }
  EXPECT_EQ(keys_of(2, bytes).size(), fuzz::MAX_KEYS);
}

TEST(SessionEvents, AFewBytesWriteAMessageInTheEditor) {
  chaos::Script s;
  s.chunks = {1};
  // Messages, Enter, board 2 (GENERAL), to ALL, a subject, not private, no
  // password, correct; a line that wraps and a long typed one; save, do not
  // forward, ENTER at the pause, goodbye and yes.
  s.keys = keys_of(1, {0x43, 0x46, 0x5E, 0x63, 0x68, 0x42, 0x40, 0x40, 0x69, 0xC3, 7, 0x40, 0x45, 0x42, 0x40, 0x4D, 0x41});
  chaos::Outcome out = chaos::run_call(s);
  EXPECT_EQ(out.problem, "");
  EXPECT_NE(out.sent.find("Enter text."), std::string::npos) << out.sent;
  EXPECT_NE(out.sent.find("#1 saved."), std::string::npos) << out.sent;
  EXPECT_EQ(out.exit_code, 1);
}

}  // namespace
}  // namespace marlin
