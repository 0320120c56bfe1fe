#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "messages/msg_commands.h"
#include "messages/msg_test_support.h"

namespace marlin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every header's text lies inside MSGTXT.MSG and the file holds whole records.
void expect_base_whole(MsgSystem& s) {
  std::string hdr = s.dir.read("MSGHDR.MSG");
  EXPECT_EQ(hdr.size() % 128, 0u);
  size_t txt = s.dir.read("MSGTXT.MSG").size();
  for (const MsgHeader& h : s.headers()) {
    EXPECT_GE(h.text_offset, 0);
    EXPECT_LT(static_cast<size_t>(h.text_offset), txt) << "message " << h.msg_number;
  }
}

TEST(Reply, GoesToTheWriterKeepsSubjectAndPrivacyAndMarksTheMessageAnswered) {
  MsgSystem s;
  s.put(1, 3, "MARY ROE", "JOHN DOE", "question\n", MSG_PRIVATE);
  s.arg1 = "CHOICE";
  // Read #1, R: keep the subject, type the answer, save, no forwarding.
  s.run(72, "F\rRN" "answer\r\rS" "N" "S");
  std::vector<MsgHeader> h = s.headers();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[1].msg_number, 2);
  EXPECT_EQ(h[1].reply_to, 1);
  EXPECT_EQ(h[1].msg_to, "MARY ROE");
  EXPECT_EQ(h[1].msg_from, "JOHN DOE");
  EXPECT_EQ(h[1].subject, "SUBJECT 1");
  EXPECT_EQ(h[1].board, 3);
  EXPECT_TRUE(h[1].has(MSG_PRIVATE));
  EXPECT_TRUE(h[0].has(MSG_HAS_REPLIES));
  EXPECT_EQ(s.text_at(h[1].text_offset), "answer\r\n");
  EXPECT_THAT(s.sent(), Not(HasSubstr("Is this correct")));  // a reply is not confirmed
  EXPECT_FALSE(s.work_file_left());

  // An abandoned reply writes nothing and leaves the flag alone.
  MsgSystem t;
  t.put(1, 1, "MARY ROE", "JOHN DOE", "question\n");
  t.arg1 = "GENERAL";
  t.run(72, "F\rRN" "words\r\rA" "S");
  EXPECT_EQ(t.headers().size(), 1u);
  EXPECT_FALSE(t.headers()[0].has(MSG_HAS_REPLIES));
  EXPECT_FALSE(t.work_file_left());
}

TEST(Forward, ACopyShowsFwdSharesTheTextAndKeepsPasswordAndPrivacy) {
  MsgSystem s;
  s.put(1, 1, "MARY ROE", "JOHN DOE", "pass it on\n", MSG_PRIVATE | MSG_RECEIVED, 0, "PW");
  s.arg1 = "GENERAL";
  s.run(72, "F\rFYBOB SMITH\rS");
  EXPECT_THAT(s.sent(), HasSubstr("Forwarding message...#2 saved.\r\n"));
  std::vector<MsgHeader> h = s.headers();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[1].text_offset, h[0].text_offset);
  EXPECT_EQ(h[1].msg_to, "BOB SMITH");
  EXPECT_EQ(h[1].msg_from, "MARY ROE");
  EXPECT_EQ(h[1].msg_password, "PW");
  EXPECT_EQ(h[1].msg_flags, MSG_PRIVATE | MSG_FORWARDED);
  s.as_user("BOB SMITH", 10);
  s.run(72, "F2\rN");
  EXPECT_THAT(s.sent(), HasSubstr("  To: BOB SMITH  (Prvt-Pw-FWD)\r\n"));
  EXPECT_THAT(s.sent(), HasSubstr("pass it on"));

  // Someone who is neither writer nor addressee is not offered a forward.
  s.as_user("ANN OTHER", 255 - 1);
  s.put(3, 1, "MARY ROE", "ALL", "open\n");
  s.run(72, "F3\rN");
  EXPECT_THAT(s.sent(), Not(HasSubstr("<F>wd")));
}

TEST(Delete, TheAddresseeGivesThePasswordTheWriterAndSysopsAreNotAsked) {
  struct Case {
    const char* name;
    int level;
    std::string keys;
    bool asked, deleted;
  } cases[] = {
      {"MARY ROE", 10, "DYWRONG\rS", true, false},
      {"MARY ROE", 10, "DYSECRET\rS", true, true},
      {"JOHN DOE", 10, "DYS", false, true},
      {"THE SYSOP", 255, "DYS", false, true},
  };
  for (const Case& c : cases) {
    MsgSystem s;
    s.put(1, 1, "JOHN DOE", "MARY ROE", "text\n", 0, 0, "SECRET");
    s.as_user(c.name, c.level);
    s.arg1 = "GENERAL";
    s.run(72, "F\r" + c.keys);
    EXPECT_EQ(s.sent().find("Message Password: ") != std::string::npos, c.asked) << c.name << c.keys;
    EXPECT_EQ(s.headers()[0].has(MSG_DELETED), c.deleted) << c.name << c.keys;
  }
  // By number: only the writer or a sysop; others end the command.
  MsgSystem s;
  s.put(1, 1, "JOHN DOE", "MARY ROE", "text\n");
  s.as_user("MARY ROE", 10);
  s.run(74, "1\rY");
  EXPECT_FALSE(s.headers()[0].has(MSG_DELETED));
  s.as_user("JOHN DOE", 10);
  s.run(74, "1\rY\r");
  EXPECT_TRUE(s.headers()[0].has(MSG_DELETED));
  EXPECT_THAT(s.sent(), HasSubstr("\r\nMessage has been deleted\r\n"));
  // A deleted message is never shown again, not even to a sysop.
  s.as_user("THE SYSOP", 255);
  s.arg1 = "GENERAL";
  s.run(72, "F\rN");
  EXPECT_THAT(s.sent(), Not(HasSubstr("Msg#: 1")));
}

TEST(Edit, TheWriterReplacesTheTextTheNumberStaysTheOldTextRemains) {
  MsgSystem s;
  s.put(1, 1, "JOHN DOE", "ALL", "old line\n");
  int32_t old_offset = s.headers()[0].text_offset;
  // Change "old" to "new" in line 1 of the loaded text.
  s.run(75, "1\rY" "EC1\rold\rnew\r\rS");
  std::vector<MsgHeader> h = s.headers();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_GT(h[0].text_offset, old_offset);
  EXPECT_EQ(s.text_at(h[0].text_offset), "new line\r\n\r\n");  // a text ending in a line feed gets an empty last line
  EXPECT_EQ(s.text_at(old_offset), "old line\r\n");
  EXPECT_THAT(s.log(), HasSubstr("Edited Msg# 1 To: ALL Subj: SUBJECT 1"));
  EXPECT_FALSE(s.work_file_left());
  // Someone else may not.
  s.as_user("MARY ROE", 10);
  s.run(75, "1\rY");
  EXPECT_THAT(s.sent(), Not(HasSubstr("Edit this message")));
}

TEST(Merge, AFileIsStoredAsAMessageUnlessTheDiskHasNoRoomForIt) {
  MsgSystem s;
  s.dir.write("BIG.TXT", std::string(70000, 'x'));
  s.arg1 = "GENERAL";
  s.free_space = [](const std::string&) -> uint64_t { return 69999; };
  s.run(76, "big.txt\r" "Big one\r\r\r");
  EXPECT_THAT(s.sent(), HasSubstr("Error: Not enough disk space to merge\r\n"));
  EXPECT_TRUE(s.headers().empty());
  EXPECT_EQ(s.dir.read("MSGTXT.MSG"), "");
  s.free_space = [](const std::string&) -> uint64_t { return 70000; };
  s.run(76, "big.txt\r" "Big one\r\r\r");
  ASSERT_EQ(s.headers().size(), 1u);
  EXPECT_EQ(s.text_at(0).size(), 70000u);
  EXPECT_THAT(s.log(), HasSubstr("File: BIG.TXT merged as Msg# 1 To: THE SYSOP Subj: BIG ONE"));
  EXPECT_TRUE(std::filesystem::exists(s.dir.file("BIG.TXT")));  // the merged file stays
  // A name with a directory in it is no file of the system directory.
  s.dir.write("../ESCAPE.TXT", "outside");
  s.run(76, "../escape.txt\r" "Nope\r\r\r");
  EXPECT_THAT(s.sent(), HasSubstr("File not found\r\n"));
  EXPECT_EQ(s.headers().size(), 1u);
}

TEST(EnterMessage, ABaseAtTheLastNumberRefusesBeforeAnyTextIsWritten) {
  MsgSystem s;
  s.put(65535, 1, "JOHN DOE", "ALL", "the last\n");
  std::string txt = s.dir.read("MSGTXT.MSG");
  s.arg1 = "GENERAL";
  s.run(73, "Subject\r\r\r" "typed\r\rS\r");
  EXPECT_THAT(s.sent(), HasSubstr("Message base is full\r\n"));
  EXPECT_THAT(s.sent(), Not(HasSubstr("Enter text.")));
  EXPECT_EQ(s.dir.read("MSGTXT.MSG"), txt);
  EXPECT_EQ(s.headers().size(), 1u);
  EXPECT_FALSE(s.work_file_left());
}

// Nodes share the system directory: a message saved at node 2 takes its
// own text and leaves node 1's work file (a text being typed) alone.
TEST(EnterMessage, EachNodeTypesIntoItsOwnWorkFile) {
  MsgSystem s;
  s.bbs.session.node_number = 2;
  s.dir.write("ED.MSG", "node 1's text\n");
  s.arg1 = "GENERAL";
  s.run(73, "Subject\r\r\r" "typed\r\rS\r");
  ASSERT_EQ(s.headers().size(), 1u);
  EXPECT_EQ(s.text_at(s.headers()[0].text_offset), "typed\r\n");
  EXPECT_EQ(s.dir.read("ED.MSG"), "node 1's text\n");
  EXPECT_FALSE(std::filesystem::exists(s.dir.file("ED2.MSG")));
}

TEST(EnterMessage, BoardListPrivacyQuestionAndTheLogoffOffer) {
  MsgSystem s;
  s.bbs.config.system.system_flags = SYS_LOGOFF_OFFER;
  bool logged_off = false;
  s.log_off = [&] { logged_off = true; };
  // No board named: the list, board 3 (asks about privacy), private, no password asked.
  s.run(73, "3\rMARY ROE\rHi\rY\r" "text\r\rS\r");
  std::string out = s.sent();
  EXPECT_THAT(out, HasSubstr("\r\nMessage Boards\r\n\r\n 1> GENERAL" + std::string(11, ' ') + " 2> EMAIL" + std::string(13, ' ') +
                          " 3> CHOICE" + std::string(11, ' ') + "\r\n\r\nEnter Message Board Number"));
  EXPECT_THAT(out, HasSubstr("Is this message private <y,N>? "));
  EXPECT_THAT(out, Not(HasSubstr("Enter Message Password")));
  EXPECT_THAT(out, HasSubstr("\r\nTo: MARY ROE\r\nSubject: HI\r\nStatus: PRIVATE\r\n"));
  EXPECT_TRUE(s.headers()[0].has(MSG_PRIVATE));
  EXPECT_THAT(out, Not(HasSubstr("log off now")));
  // Board 1 picked from the list: no offer. Named by the command: the offer.
  s.run(73, "1\rHi\r\r\r" "text\r\rS\r");
  EXPECT_THAT(s.sent(), Not(HasSubstr("log off now")));
  s.arg1 = "GENERAL";
  s.run(73, "Hi\r\r\r" "text\r\rS\rY");
  EXPECT_THAT(s.sent(), HasSubstr("\r\nDo you want to log off now <y,N>? "));
  EXPECT_TRUE(logged_off);
  // A mail board: private without a question; a sysop is asked the addressee on board 1.
  s.as_user("THE SYSOP", 255);
  s.arg1 = "EMAIL";
  s.run(73, "JOHN DOE\rMail\r\r" "text\r\rS\r");
  EXPECT_TRUE(s.headers().back().has(MSG_PRIVATE));
  s.arg1 = "GENERAL";
  s.run(73, "JOHN DOE\rNote\r\r\r" "text\r\rS\r");
  EXPECT_EQ(s.headers().back().msg_to, "JOHN DOE");
  // Write access is checked.
  s.as_user("NEWBIE", 0);
  s.bbs.config.boards[0].write_level = 5;
  s.run(73, "");
  EXPECT_THAT(s.sent(), HasSubstr("Write access denied for this message board\r\n"));
}

// The caller hangs up at every point of writing, replying, forwarding and
// deleting: the base stays whole and the work file is always gone.
TEST(HangUp, AtEveryKeyOfEnteringReplyingForwardingAndDeleting) {
  struct Script {
    int code;
    std::string arg, keys;
  } scripts[] = {
      {73, "GENERAL", "Subject\r\r\r" "line one\rline two\r\rS\r"},
      {73, "", "3\rMARY ROE\rHi\rY\r" "text\r\rEC1\rt\rT\r\rS\r"},
      {72, "GENERAL", "F\rRY" "NEW\r" "reply\r\rS" "Y" "BOB\rN"},
      {72, "GENERAL", "F\rFYBOB\rDYSECRET\rS"},
      {75, "", "1\rY" "ED1\rI1\rx\r\rS"},
      {74, "", "1\rY" "1\rY"},
  };
  for (const Script& sc : scripts) {
    for (size_t cut = 0; cut <= sc.keys.size(); ++cut) {
      MsgSystem s;
      s.put(1, 1, "JOHN DOE", "JOHN DOE", "first\n", MSG_HAS_REPLIES, 0, "SECRET");
      s.arg1 = sc.arg;
      s.run(sc.code, sc.keys.substr(0, cut));
      EXPECT_FALSE(s.work_file_left()) << sc.code << " cut at " << cut;
      expect_base_whole(s);
    }
  }
}

// MSGTXT.MSG on a disk that takes no more bytes: no way of writing a text
// leaves a header behind that points at what could not be written.
TEST(DiskFull, AFailedTextWriteLeavesNoHeaderOnAnyPath) {
  MsgSystem s;
  s.put(1, 1, "JOHN DOE", "JOHN DOE", "first\n");
  const MsgHeader before = s.headers()[0];
  std::filesystem::remove(s.dir.file("MSGTXT.MSG"));
  std::filesystem::create_symlink("/dev/full", s.dir.file("MSGTXT.MSG"));
  s.dir.write("NOTE.TXT", "merged\n");
  s.free_space = [](const std::string&) -> uint64_t { return 1 << 20; };
  struct Case {
    const char* what;
    int code;
    const char* arg;
    std::string keys;
    const char* reached;  // the text shown as the copy starts
    const char* said;     // the report, when the path has one
  } cases[] = {
      {"new message", 73, "GENERAL", "Subject\r\r\r" "text\r\rS\r", "Saving message...", nullptr},
      {"reply", 72, "GENERAL", "F\rRN\r" "reply\r\rS" "S", "Saving message...", nullptr},
      {"edit", 75, "", "1\rY" "Cnew text\r\rS", "Updating message...",
       "Error: Disk read/write error during update\r\n"},
      {"merge", 76, "GENERAL", "note.txt\r" "Merged\r\r\r", "Merging...",
       "Error: Disk read/write error during merge\r\n"},
  };
  for (const Case& c : cases) {
    s.arg1 = c.arg;
    s.run(c.code, c.keys);
    std::vector<MsgHeader> h = s.headers();
    ASSERT_EQ(h.size(), 1u) << c.what;
    EXPECT_EQ(h[0].text_offset, before.text_offset) << c.what;
    EXPECT_FALSE(h[0].has(MSG_HAS_REPLIES)) << c.what;
    EXPECT_THAT(s.sent(), HasSubstr(c.reached)) << c.what;
    EXPECT_THAT(s.sent(), Not(HasSubstr("saved."))) << c.what;
    if (c.said) {
      EXPECT_THAT(s.sent(), HasSubstr(c.said)) << c.what;
    }
    EXPECT_FALSE(s.work_file_left()) << c.what;
  }
  EXPECT_EQ(s.bbs.user.msgs_sent(), 0);
}

}  // namespace
}  // namespace marlin
