// The message codes as the session wires them: each is there for the
// dispatcher (but the uploaded message, which comes with the transfers), and
// the caller's record is saved after each, also when the call ends inside it.
#include "session/message_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "io/end_call.h"
#include "session/code_table.h"
#include "session/dispatch.h"
#include "session/testing.h"
#include "users/user_log.h"

namespace marlin {
namespace {

struct MessageCodesTest : ::testing::Test {
  MessageCodesTest() : line(ts.attach_line()) {
    ts.dir.write("MSGHDR.MSG", "");
    ts.dir.write("MSGTXT.MSG", "");
    UserRecord sysop, caller;
    sysop.set_name("SYSOP");
    sysop.set_privilege_level(255);
    caller.set_name("JOHN DOE");
    caller.set_privilege_level(10);
    ts.dir.write("USERLOG.DAT", bytes(sysop) + bytes(caller));
    ts.bbs.user = caller;
    ts.bbs.userlog.current = 2;
    EXPECT_TRUE(msgbase_init(ts.bbs));
    dispatch_operations(ts.bbs).keep_only(message_code_entries());  // the message codes alone
    input_option(ts.bbs.io, OPTION_SET, IN_CHECK_CARRIER, 0xFF);
  }
  static std::string bytes(const UserRecord& r) {
    return std::string(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  }
  UserRecord stored(uint16_t n) {
    std::string log = ts.dir.read("USERLOG.DAT");
    return user_record_from_bytes(reinterpret_cast<const uint8_t*>(log.data()) + (n - 1) * USER_RECORD_SIZE,
                                  USER_RECORD_SIZE);
  }
  std::string sent() {
    io_flush(ts.bbs.io);
    return line.output;
  }

  TestSystem ts;
  FakeLine& line;
};

TEST_F(MessageCodesTest, EveryMessageCodeButTheUploadIsThere) {
  for (int code : {70, 71, 72, 73, 74, 75, 76, 78, 79})
    EXPECT_TRUE(dispatch_operations(ts.bbs).available(code)) << code;
  EXPECT_FALSE(dispatch_operations(ts.bbs).available(77));

  line.input = "\r";
  dispatch(ts.bbs, 79);
  EXPECT_NE(sent().find("Board Name        Read Mode"), std::string::npos) << sent();
  EXPECT_EQ(sent().find("not available"), std::string::npos);
}

TEST_F(MessageCodesTest, TheCallersRecordIsSavedAfterACommandAndWhenTheCallEndsInIt) {
  ts.bbs.user.set_msgs_sent(7);
  line.input = "\r";
  dispatch(ts.bbs, 79);
  EXPECT_EQ(stored(2).msgs_sent(), 7);

  ts.bbs.user.set_msgs_sent(8);
  line.carrier_on = false;  // gone at the press-ENTER prompt
  EXPECT_THROW(dispatch(ts.bbs, 79), EndCall);
  EXPECT_EQ(stored(2).msgs_sent(), 8);
  EXPECT_EQ(stored(1).name(), "SYSOP");
}

}  // namespace
}  // namespace marlin
