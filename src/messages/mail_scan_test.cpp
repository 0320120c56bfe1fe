#include "messages/mail_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "messages/msg_test_support.h"

namespace marlin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A base of 700 headers, most of them to ALL; around the edges of the
// blocks the mail check reads, headers to the caller that it lists and
// headers nearly so that it must pass over.
struct MailScanTest : ::testing::Test {
  MailScanTest() {
    s.add_board(4, "SECRET", BOARD_ACTIVE, 100);
    s.bbs.config.board_count = 4;
    std::string hdrs;
    for (int p = 1; p <= 700; ++p) {
      MsgHeader h;
      h.msg_number = static_cast<uint16_t>(p);
      h.board = 1;
      h.msg_from = "MARY ROE";
      h.msg_to = "ALL";
      h.subject = "SUBJECT " + std::to_string(p);
      switch (p) {
        case 256: h.msg_to = "JOHN DOE"; break;                                    // the end of a block
        case 257: h.msg_to = "JOHN DOE"; h.msg_flags = MSG_DELETED; break;
        case 300: h.msg_to = "JOHN DOE"; h.msg_flags = MSG_RECEIVED; break;
        case 301: h.msg_to = "JOHN DOE"; h.msg_flags = MSG_HIDDEN; break;          // sysops only
        case 302: h.msg_to = "JOHN DOES"; break;
        case 303: h.msg_to = "JOHN DO"; break;
        case 304: h.msg_to = "JOHN DOE"; h.board = 4; break;                        // level 100 to read
        case 305: h.msg_to = "JOHN DOE"; h.board = 200; break;                      // no such board
        case 512: h.msg_to = "john doe"; break;
        case 700: h.msg_to = "JOHN DOE"; h.board = 3; break;                        // the last header
        default: break;
      }
      ByteImage img = h.encode();
      hdrs.append(reinterpret_cast<const char*>(img.data()), img.size());
    }
    s.dir.write("MSGHDR.MSG", hdrs);
    s.dir.write("MSGTXT.MSG", std::string(1, '\0'));
    msgbase_free(s.bbs);
    msgbase_init(s.bbs);
  }
  // The positions the mail check listed.
  std::vector<int> listed() {
    std::vector<int> out;
    const std::string sent = s.sent();
    for (int p = 1; p <= 700; ++p)
      if (sent.find("Msg#: " + std::to_string(p) + " ") != std::string::npos) out.push_back(p);
    return out;
  }
  MsgSystem s;
};

TEST_F(MailScanTest, ListsOnlyMailWaitingAndReadsOnlyItsHeaders) {
  const uint32_t before = s.bbs.msgbase.headers_read;
  s.run(70, "N");
  EXPECT_EQ(listed(), (std::vector<int>{256, 700}));
  EXPECT_THAT(s.sent(), HasSubstr("Message(s) marked for later retrieval:"));
  // The open's first and last, the search for the first new number, then
  // only the two shown: not one read for each of the 700.
  EXPECT_LT(s.bbs.msgbase.headers_read - before, 20u);
  ASSERT_TRUE(s.bbs.msgbase.marked_messages);
  EXPECT_TRUE(s.bbs.msgbase.marked_messages->test(255));
  EXPECT_TRUE(s.bbs.msgbase.marked_messages->test(699));
  EXPECT_FALSE(s.bbs.msgbase.marked_messages->test(256));
}

TEST_F(MailScanTest, ASysopSeesHiddenMailAndEveryBoardButNotDeletedOrReceived) {
  s.as_user("JOHN DOE", 255);
  s.run(70, "N");
  EXPECT_EQ(listed(), (std::vector<int>{256, 301, 304, 700}));
}

TEST_F(MailScanTest, FromAPositionPastTheNewMessagesBase) {
  s.bbs.msgbase.new_msg_base = 256;
  s.run(70, "N");
  EXPECT_EQ(listed(), (std::vector<int>{700}));
  s.bbs.msgbase.new_msg_base = 700;
  s.run(70, "");
  EXPECT_THAT(s.sent(), HasSubstr("No personal mail waiting"));
  EXPECT_THAT(s.sent(), Not(HasSubstr("Msg#:")));
}

}  // namespace
}  // namespace marlin
