// A node running across a pack: it holds the base through a command so the
// pack waits for it, and afterwards it reads positions and numbers of the
// new base, not the old.
#include <gtest/gtest.h>

#include "messages/msg_common.h"
#include "messages/msg_pack.h"
#include "messages/msg_test_support.h"

namespace marlin {
namespace {

PackOptions quick(bool renumber) {
  PackOptions o;
  o.renumber = renumber;
  o.today = {6, 15, 24};
  o.wait_ms = 50;
  return o;
}

TEST(MsgPackNode, APackWaitsForACommandInHandAndRefusesWhenItStays) {
  MsgSystem sys;
  sys.put(1, 1, "A", "B", "one\n", MSG_DELETED);
  sys.put(2, 1, "A", "B", "two\n");
  MsgRun run = sys.view();
  {
    OpenBase open(run);
    ASSERT_TRUE(open);
    PackResult r = msg_pack(sys.dir.path(), quick(true));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.busy);
    EXPECT_NE(r.error.find("inside a message command"), std::string::npos) << r.error;
    // A reopen inside the command (after a reply) keeps the hold.
    ASSERT_TRUE(msgbase_open(run));
    EXPECT_FALSE(msg_pack(sys.dir.path(), quick(true)).ok);
  }
  EXPECT_TRUE(msg_pack(sys.dir.path(), quick(true)).ok) << "once the command is over";
}

TEST(MsgPackNode, ANodeRunningAcrossAPackFollowsItsPositionsAndNumbers) {
  MsgSystem sys;
  sys.put(1, 1, "A", "B", "one\n", MSG_DELETED);
  sys.put(2, 2, "A", "B", "two\n");
  sys.put(3, 1, "A", "B", "three\n", MSG_DELETED);
  sys.put(4, 1, "A", "B", "four\n");
  sys.put(5, 2, "A", "B", "five\n");
  // At logon: the record read, new messages above 3.
  sys.bbs.user.set_high_msg_read(3);
  sys.bbs.msgbase.new_msg_base = 3;
  ASSERT_TRUE(msg_pack(sys.dir.path(), quick(true)).ok);

  MsgRun run = sys.view();
  OpenBase open(run);
  ASSERT_TRUE(open);
  MsgBase& mb = sys.bbs.msgbase;
  EXPECT_EQ(mb.msg_count, 3);
  EXPECT_EQ(mb.low_msg, 1);
  EXPECT_EQ(mb.high_msg, 3);
  // Kept: old 2, 4, 5 as 1, 2, 3; read up to old 3 is read up to new 1.
  EXPECT_EQ(sys.bbs.user.high_msg_read(), 1);
  EXPECT_EQ(mb.new_msg_base, 1);
  ASSERT_TRUE(mb.board_index);
  EXPECT_EQ(mb.board_index->count(), 3u);
  EXPECT_EQ(mb.board_index->get(1), 2);
  EXPECT_EQ(mb.board_index->get(2), 1);
  EXPECT_EQ(mb.board_index->get(3), 2);
  // The next message takes the next free number.
  mb.hdr = MsgHeader{};
  mb.hdr.board = 1;
  ASSERT_TRUE(msg_save_header(run));
  EXPECT_EQ(sys.headers().back().msg_number, 4);
}

TEST(MsgPackNode, AFullBaseTakesMessagesAgainAfterARenumberingPack) {
  MsgSystem sys;
  sys.put(65534, 1, "A", "B", "old\n", MSG_DELETED);
  sys.put(65535, 1, "A", "B", "last\n");
  MsgRun run = sys.view();
  {
    OpenBase open(run);
    EXPECT_TRUE(base_full(run));
  }
  ASSERT_TRUE(msg_pack(sys.dir.path(), quick(false)).ok);
  OpenBase open(run);
  EXPECT_FALSE(base_full(run));
  EXPECT_EQ(sys.bbs.msgbase.high_msg, 1);
}

}  // namespace
}  // namespace marlin
