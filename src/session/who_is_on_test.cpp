#include "session/who_is_on.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include "platform/file_lock.h"
#include "platform/record.h"
#include "platform/unique_fd.h"
#include "session/testing.h"
#include "users/user_log.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

// Two nodes of one system: each with its own run, both on one directory.
struct WhoIsOn : ::testing::Test {
  WhoIsOn() {
    b.bbs.session.home_dir = a.dir.path();
    a.bbs.session.node_number = 1;
    b.bbs.session.node_number = 2;
    write_user_log(a, {test_user("SYSOP"), test_user("JOHN SMITH", "BOSTON, MA"), test_user("ANN LEE")});
    for (TestSystem* t : {&a, &b}) EXPECT_TRUE(user_index_build(t->bbs));
  }
  void on(TestSystem& t, const char* name) {
    ASSERT_NE(user_find(t.bbs, name), 0);
    t.bbs.session.connect_time = "10:30:00";
    who_set(t.bbs);
  }
  TestSystem a, b;
};

TEST_F(WhoIsOn, EachNodeSeesWhoIsOnAtTheOthers) {
  EXPECT_TRUE(who_list(b.bbs).empty());
  on(a, "JOHN SMITH");
  EXPECT_EQ(who_elsewhere(b.bbs, 2), 1);
  EXPECT_EQ(who_elsewhere(b.bbs, 3), 0);
  EXPECT_EQ(who_elsewhere(a.bbs, 2), 0);  // a node's own caller is not "elsewhere"
  on(b, "ANN LEE");
  std::vector<NodeCaller> list = who_list(b.bbs);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].node, 1);
  EXPECT_EQ(list[0].name, "JOHN SMITH");
  EXPECT_EQ(list[0].city, "BOSTON, MA");
  EXPECT_EQ(list[0].since, "10:30:00");
  EXPECT_EQ(list[1].node, 2);
  EXPECT_EQ(list[1].user_number, 3);

  // The end of a call clears the node; a node that died clears itself.
  who_clear(a.bbs);
  EXPECT_EQ(who_elsewhere(b.bbs, 2), 0);
  on(a, "JOHN SMITH");
  a.bbs.who_on.reset();  // the process is gone: its lock with it, the file stays
  EXPECT_TRUE(file_exists(a.dir.file("WHOSON1.DAT")));
  EXPECT_EQ(who_elsewhere(b.bbs, 2), 0);
}

TEST_F(WhoIsOn, OddFilesCountForNothing) {
  a.dir.write("WHOSON7.DAT", "2\r\nJOHN SMITH\r\n");  // nobody holds it
  a.dir.write("WHOSONX.DAT", "2\r\n");
  a.dir.write("WHOSON123.DAT", "2\r\n");
  UniqueFd held(::open(a.dir.file("WHOSON8.DAT").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(file_lock(held.get(), LockKind::exclusive));  // live, but empty
  EXPECT_TRUE(who_list(b.bbs).empty());
}

}  // namespace
}  // namespace marlin
