/*
 * Drives whole message sessions from scripted keys, then checks the screen output, the headers and
 * the side records. The keys are one unbroken stream, so a prompt that is added or missing shifts
 * the rest into the wrong question.
 */
#include "messages/ftn_netmail.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/ftn_side.h"
#include "messages/msg_test_support.h"

namespace marlin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(NetmailEntry, TheNetmailBoardAsksForTheAddressUntilItIsOne) {
  MsgSystem s;
  s.dir.write("FTN.CFG", "address 2:5020/1043\nnetmail_level 100\n");
  s.as_user("THE SYSOP", 255);
  s.arg1 = "EMAIL";  // the first active mail board
  // 1:2/x has no node number and 0:1/1 has zone 0; each is refused and the question repeated
  // before 1:2/3.4 is taken.
  s.run(73, "JANE ROE\r" "1:2/x\r" "0:1/1\r" "1:2/3.4\r" "Mail\r\r" "text\r\rS\r");
  std::string out = s.sent();
  EXPECT_THAT(out, HasSubstr(std::string(NETMAIL_ADDRESS_PROMPT)));
  size_t bad = 0;
  // Stepping on by one from each hit lets find go on to the next.
  for (size_t at = 0; (at = out.find("That is no network address", at)) != std::string::npos; ++at) ++bad;
  EXPECT_EQ(bad, 2u) << "once per bad answer";
  std::vector<MsgHeader> h = s.headers();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].msg_to, "JANE ROE");
  EXPECT_TRUE(h[0].has(MSG_PRIVATE));
  std::map<uint16_t, FtnSide> side = ftn_side_read(s.dir.path());
  // Checked before `side[1]` is used, as operator[] would add an empty record for a missing
  // number.
  ASSERT_EQ(side.count(1), 1u);
  EXPECT_TRUE(side[1].has(SIDE_NETMAIL));
  EXPECT_FALSE(side[1].has(SIDE_FROM_NETWORK));
  EXPECT_EQ(side[1].dest, (FtnAddress{1, 2, 3, 4}));
  EXPECT_EQ(side[1].to, "JANE ROE");

  // No address: nothing is written.
  s.run(73, "JANE ROE\r\r");
  EXPECT_EQ(s.headers().size(), 1u);
  // A caller below the netmail level writes local mail, unasked.
  s.as_user("JOHN DOE", 99);
  // Level 99 is one below netmail_level, so `Local` is read as the subject right after the name.
  s.run(73, "MARY ROE\rLocal\r\rtext\r\rS\r");
  EXPECT_THAT(s.sent(), Not(HasSubstr(std::string(NETMAIL_ADDRESS_PROMPT))));
  ASSERT_EQ(s.headers().size(), 2u);
  EXPECT_EQ(ftn_side_read(s.dir.path()).count(2), 0u);
  // Other boards are never netmail.
  s.as_user("THE SYSOP", 255);
  s.arg1 = "CHOICE";
  s.run(73, "ALL\rHi\rN\r\r\rtext\r\rS\r");
  EXPECT_THAT(s.sent(), Not(HasSubstr(std::string(NETMAIL_ADDRESS_PROMPT))));
}

TEST(NetmailEntry, AReplyToANetmailGoesBackToWhereItCameFrom) {
  MsgSystem s;
  s.dir.write("FTN.CFG", "address 2:5020/1043\n");
  s.put(1, 2, "HUB SYSOP", "JOHN DOE", "from afar\n", MSG_PRIVATE);
  FtnSide in;
  in.number = 1;
  in.flags = SIDE_FROM_NETWORK | SIDE_NETMAIL;
  in.orig = {2, 5020, 1042, 0};
  ASSERT_TRUE(ftn_side_append(s.dir.path(), {in}));
  s.arg1 = "EMAIL";
  // No address is among the keys: it must come from `orig` above, which `dest` is compared with
  // below.
  s.run(72, "TRN" "answer\r\rS" "N" "S");
  std::vector<MsgHeader> h = s.headers();
  ASSERT_EQ(h.size(), 2u) << s.sent();
  EXPECT_EQ(h[1].reply_to, 1);
  EXPECT_THAT(s.sent(), Not(HasSubstr(std::string(NETMAIL_ADDRESS_PROMPT))));
  std::map<uint16_t, FtnSide> side = ftn_side_read(s.dir.path());
  ASSERT_EQ(side.count(2), 1u);
  EXPECT_EQ(side[2].dest, (FtnAddress{2, 5020, 1042, 0}));
  EXPECT_TRUE(side[2].has(SIDE_NETMAIL));
}

}  // namespace
}  // namespace marlin
