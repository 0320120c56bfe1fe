#include "messages/msg_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "messages/msg_test_support.h"

namespace marlin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Writes a message through code 73 as the current user: board named by the
// argument, the keys of the header questions, then the text typed.
void enter(MsgSystem& s, const std::string& board, const std::string& header_keys, const std::string& text) {
  s.arg1 = board;
  ASSERT_TRUE(s.run(73, header_keys + text + "\r\rS" + "\r"));
}

TEST(EnterMessage, ANewMessageIsStoredByteForByteAndReadBack) {
  MsgSystem s;
  // JOHN DOE on board 1 writes to the sysop without being asked.
  enter(s, "GENERAL", "Hello there\r\r\r", "Line one");
  EXPECT_THAT(s.sent(), Not(HasSubstr("Message To? ")));
  EXPECT_THAT(s.sent(), HasSubstr("#1 saved."));
  std::string bytes = s.dir.read("MSGHDR.MSG");
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 1);  // board
  EXPECT_EQ(bytes.substr(9, 9), std::string("JOHN DOE\0", 9));
  EXPECT_EQ(bytes.substr(41, 10), std::string("THE SYSOP\0", 10));
  EXPECT_EQ(bytes.substr(73, 12), std::string("HELLO THERE\0", 12));
  EXPECT_EQ(bytes.substr(119, 4), std::string(4, '\0'));  // text at offset 0
  EXPECT_EQ(s.dir.read("MSGTXT.MSG"), std::string("Line one\r\n\0", 11));
  EXPECT_EQ(s.bbs.user.msgs_sent(), 1);
  EXPECT_FALSE(s.work_file_left());
  EXPECT_THAT(s.log(), HasSubstr("Msg# 1 To: THE SYSOP Subj: HELLO THERE"));

  s.as_user("THE SYSOP", 255);
  s.arg1 = "GENERAL";
  s.run(72, "F\rN");
  std::string out = s.sent();
  EXPECT_THAT(out, HasSubstr("Msg#: 1 *GENERAL*\r\n"));
  EXPECT_THAT(out, HasSubstr("From: JOHN DOE\r\n  To: THE SYSOP  (Open)\r\nSubj: HELLO THERE\r\n\r\nLine one\r\n"));
  std::vector<MsgHeader> h = s.headers();
  EXPECT_EQ(h[0].read_count, 1);
  EXPECT_TRUE(h[0].has(MSG_RECEIVED));
  EXPECT_EQ(s.bbs.user.msgs_received(), 1);
  EXPECT_EQ(s.bbs.user.high_msg_read(), 1);
}

}  // namespace
}  // namespace marlin
