#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "messages/msg_commands.h"
#include "messages/msg_test_support.h"

namespace marlin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Reads the board forward from the first message, answering N at every prompt.
std::string read_forward(MsgSystem& s, const std::string& board, const std::string& after = "") {
  s.arg1 = board;
  s.run(72, "F\r" + std::string(20, 'N') + after);
  return s.sent();
}

TEST(Reading, PrivateMessagesOnAStandardBoardOnlyForWriterAddresseeAndSysop) {
  MsgSystem s;
  s.put(1, 1, "JOHN DOE", "MARY ROE", "private words\n", MSG_PRIVATE);
  s.put(2, 1, "JOHN DOE", "ALL", "open words\n");
  struct Case {
    const char* name;
    int level;
    bool sees_private;
  } cases[] = {{"BOB BYSTANDER", 10, false}, {"JOHN DOE", 10, true}, {"MARY ROE", 10, true}, {"THE SYSOP", 255, true}};
  for (const Case& c : cases) {
    s.as_user(c.name, c.level);
    std::string out = read_forward(s, "GENERAL");
    EXPECT_EQ(out.find("private words") != std::string::npos, c.sees_private) << c.name;
    EXPECT_THAT(out, HasSubstr("open words")) << c.name;
  }
}

TEST(Reading, ModeToOnAMailBoardShowsOnlyMailToTheCallerEvenForASysop) {
  MsgSystem s;
  s.put(1, 2, "JOHN DOE", "MARY ROE", "for mary\n", MSG_PRIVATE);
  s.put(2, 2, "MARY ROE", "THE SYSOP", "for the sysop\n", MSG_PRIVATE);
  s.put(3, 2, "THE SYSOP", "MARY ROE", "from the sysop\n", MSG_PRIVATE);
  s.as_user("THE SYSOP", 255);
  s.arg1 = "EMAIL";
  s.run(72, "T" + std::string(10, 'N'));
  std::string out = s.sent();
  EXPECT_THAT(out, HasSubstr("\r\nRead EMAIL:\r\n<T>o you\r\n<F>rom you\r\n<B>oth To and From you\r\n<M>arked Mail"));
  EXPECT_THAT(out, HasSubstr("for the sysop"));
  EXPECT_THAT(out, Not(HasSubstr("for mary")));
  EXPECT_THAT(out, Not(HasSubstr("from the sysop")));
  // The date line of a mail board has no read count.
  EXPECT_THAT(out, Not(HasSubstr("Read 0 Times")));
}

TEST(MailCheck, FindsNewMailOnEveryReadableBoardThenReadsItThroughTheCombinedBoards) {
  MsgSystem s;
  s.put(1, 1, "MARY ROE", "JOHN DOE", "old mail\n");
  s.put(2, 1, "MARY ROE", "JOHN DOE", "general mail\n");
  s.put(3, 3, "MARY ROE", "JOHN DOE", "choice mail\n");
  s.put(4, 1, "MARY ROE", "BOB", "not mine\n");
  s.bbs.msgbase.new_msg_base = 1;
  // Board 3 is left out of combined reading.
  s.run(78, "YYN");
  ASSERT_TRUE(s.bbs.msgbase.combined_boards);
  EXPECT_FALSE(s.bbs.msgbase.combined_boards->test(2));
  s.run(70, "YN" + std::string(5, 'N'));
  std::string out = s.sent();
  EXPECT_THAT(out, HasSubstr("\r\nChecking messages...\r\n"));
  EXPECT_THAT(out, HasSubstr("Msg#: 2 *GENERAL*"));
  EXPECT_THAT(out, HasSubstr("Msg#: 3 *CHOICE*"));  // the check ignores the combined boards
  EXPECT_THAT(out, Not(HasSubstr("Msg#: 1 ")));     // not new
  EXPECT_THAT(out, HasSubstr("\r\nMessage(s) marked for later retrieval:\r\n"));
  EXPECT_THAT(out, HasSubstr("general mail"));       // read through the combined boards:
  EXPECT_THAT(out, Not(HasSubstr("choice mail")));   // board 3 is not among them
  std::vector<MsgHeader> h = s.headers();
  EXPECT_TRUE(h[1].has(MSG_RECEIVED));
  EXPECT_FALSE(h[2].has(MSG_RECEIVED));
  EXPECT_EQ(s.bbs.user.msgs_received(), 1);
  // Reading it again counts nothing more.
  read_forward(s, "GENERAL");
  EXPECT_EQ(s.bbs.user.msgs_received(), 2);  // message 1 was new to the count, message 2 not
  read_forward(s, "GENERAL");
  EXPECT_EQ(s.bbs.user.msgs_received(), 2);
  EXPECT_EQ(s.headers()[1].read_count, 3);

  // What is left unread is only the mail on board 3.
  s.arg1 = "";  // every board
  s.run(70, "N");
  EXPECT_THAT(s.sent(), HasSubstr("Msg#: 3 *CHOICE*"));
  EXPECT_THAT(s.sent(), Not(HasSubstr("Msg#: 2 ")));
  MsgSystem empty;
  empty.run(70, "");
  EXPECT_THAT(empty.sent(), HasSubstr("No personal mail waiting\r\n\r\n"));
}

TEST(Scanning, AScanChangesNoHeaderByteAndMarksForTheMarkedRead) {
  MsgSystem s;
  s.put(1, 1, "MARY ROE", "JOHN DOE", "one\n");
  s.put(2, 1, "MARY ROE", "JOHN DOE", "two\n");
  std::string before = s.dir.read("MSGHDR.MSG");
  s.arg1 = "GENERAL";
  s.run(71, "F\r\rNY");  // mark messages: yes; first: no, second: yes
  EXPECT_EQ(s.dir.read("MSGHDR.MSG"), before);
  EXPECT_EQ(s.bbs.user.high_msg_read(), 0);
  EXPECT_EQ(s.bbs.user.msgs_received(), 0);
  EXPECT_THAT(s.sent(), Not(HasSubstr("one\r\n")));  // headers only
  s.run(72, "MN");
  std::string out = s.sent();
  EXPECT_THAT(out, HasSubstr("two\r\n"));
  EXPECT_THAT(out, Not(HasSubstr("one\r\n")));
}

TEST(Reading, AMessageShownInAReplyChainIsNotShownAgainByThePass) {
  MsgSystem s;
  s.put(1, 1, "MARY ROE", "ALL", "first\n", MSG_HAS_REPLIES);
  s.put(2, 1, "BOB", "ALL", "second\n");
  s.put(3, 1, "JOHN DOE", "MARY ROE", "the reply\n", 0, 1);
  s.put(4, 1, "BOB", "ALL", "last\n");
  s.arg1 = "GENERAL";
  s.run(72, "F\r*NN" "NNN");  // replies of #1, next (none: "add yours" no), then on
  std::string out = s.sent();
  EXPECT_EQ(count_of(out, "the reply"), 1u);
  EXPECT_EQ(count_of(out, "second"), 1u);
  EXPECT_EQ(count_of(out, "last"), 1u);
  EXPECT_THAT(out, HasSubstr("<*>Replies\r\n"));
  EXPECT_THAT(out, HasSubstr("Subj: SUBJECT 3 (REPLY TO #1)"));
  EXPECT_THAT(out, HasSubstr("\r\nEnd of replies, add yours <y,N>? "));
}

TEST(Reading, BackToTheMessageAnsweredAndAReplyChainError) {
  MsgSystem s;
  s.put(1, 1, "MARY ROE", "ALL", "first\n");
  s.put(2, 1, "JOHN DOE", "MARY ROE", "the reply\n", 0, 1);
  s.put(3, 1, "JOHN DOE", "MARY ROE", "lost parent\n", 0, 99);
  s.arg1 = "GENERAL";
  s.run(72, "F2\r-NN-S");
  std::string out = s.sent();
  EXPECT_EQ(count_of(out, "first"), 1u);     // "-" from #2 went back to #1
  EXPECT_EQ(count_of(out, "the reply"), 2u);  // and on again to #2
  EXPECT_EQ(count_of(out, "lost parent"), 2u);  // no #99: the message stays
}

TEST(Reading, ReverseAndIndividualReadingOfferNoReplies) {
  MsgSystem s;
  s.put(1, 1, "MARY ROE", "ALL", "first\n", MSG_HAS_REPLIES);
  s.put(2, 1, "JOHN DOE", "ALL", "second\n", 0, 1);
  s.arg1 = "GENERAL";
  s.run(72, "R\r-N");
  std::string out = s.sent();
  EXPECT_LT(out.find("second"), out.find("first"));
  EXPECT_THAT(out, Not(HasSubstr("<*>Replies")));
  s.run(72, "I1\rN\r");
  EXPECT_THAT(s.sent(), Not(HasSubstr("<*>Replies")));
  // A number outside the range asks again; 0 ends.
  s.run(72, "I7\r0\r");
  EXPECT_EQ(count_of(s.sent(), "Message(s) range from 1 to 2"), 2u);
}

TEST(Reading, NAndSDuringTheDisplayAndSelectiveReading) {
  MsgSystem s;
  s.put(1, 1, "MARY ROE", "ALL", "from mary\n");
  s.put(2, 1, "BOB", "ALL", "from bob\n");
  s.put(3, 1, "MARY ROE", "JOHN DOE", "mary again\n");
  s.arg1 = "GENERAL";
  s.run(72, "S\rFMARY\rNN");
  std::string out = s.sent();
  EXPECT_THAT(out, HasSubstr("from mary"));
  EXPECT_THAT(out, HasSubstr("mary again"));
  EXPECT_THAT(out, Not(HasSubstr("from bob")));
  s.bbs.msgbase.new_msg_base = 3;
  s.run(72, "N");
  EXPECT_THAT(s.sent(), HasSubstr("No new messages found\r\n\r\n"));
}

TEST(MailCheck, ABoardNamedInTheArgumentIsTheOnlyOneCheckedAndAnUnknownOneEndsIt) {
  MsgSystem s;
  s.put(1, 3, "MARY ROE", "JOHN DOE", "choice mail\n");
  s.put(2, 1, "MARY ROE", "JOHN DOE", "general mail\n");
  s.arg1 = "GENERAL";
  s.run(70, "N");
  EXPECT_THAT(s.sent(), HasSubstr("Msg#: 2 *GENERAL*"));
  EXPECT_THAT(s.sent(), Not(HasSubstr("Msg#: 1 ")));
  s.arg1 = "NOWHERE";
  s.run(70, "");
  EXPECT_THAT(s.sent(), HasSubstr("Message board not found\r\n"));
  EXPECT_THAT(s.sent(), Not(HasSubstr("Checking messages")));
}

TEST(Reading, UnknownBoardAndAMissingBase) {
  MsgSystem s;
  s.arg1 = "NOWHERE";
  s.run(72, "");
  EXPECT_THAT(s.sent(), HasSubstr("Message board not found\r\n"));
  std::filesystem::remove(s.dir.file("MSGTXT.MSG"));
  s.arg1 = "GENERAL";
  s.run(72, "");
  EXPECT_THAT(s.sent(), HasSubstr("Can't open message base file(s)\r\n"));
}

// A damaged base: a text past the end of MSGTXT.MSG, a board past the table,
// replies that answer each other; any keys at all end without a hang.
TEST(Reading, ADamagedBaseIsReadWithoutACrashOrAnEndlessLoop) {
  MsgSystem s;
  s.put(1, 1, "MARY ROE", "THE SYSOP", "one\n", MSG_HAS_REPLIES, 2);
  s.put(2, 1, "MARY ROE", "THE SYSOP", "two\n", MSG_HAS_REPLIES, 1);
  MsgHeader past;
  past.msg_number = 3;
  past.board = 1;
  past.text_offset = 1 << 30;
  s.put_header(past);
  MsgHeader nowhere;
  nowhere.msg_number = 4;
  nowhere.board = 200;
  s.put_header(nowhere);
  MsgHeader negative;
  negative.msg_number = 5;
  negative.board = 1;
  negative.text_offset = -7;
  s.put_header(negative);
  s.as_user("THE SYSOP", 255);
  std::mt19937 rng(7);
  const std::string keys = "*-ANSF\rYN12345";
  for (int round = 0; round < 40; ++round) {
    std::string typed = round % 2 ? "F\r" : "";
    for (int i = 0; i < 60; ++i) typed += keys[rng() % keys.size()];
    s.arg1 = round % 3 ? "GENERAL" : "";
    s.run(72, typed);
    s.clock.waits = 0;
  }
  std::string hdr = s.dir.read("MSGHDR.MSG");
  EXPECT_EQ(hdr.size() % 128, 0u);

  // Numbers out of order: the first above the last. A typed number is still
  // looked for, and ENTER does not ask again for ever.
  MsgSystem odd;
  odd.put(9, 1, "MARY ROE", "ALL", "nine\n");
  odd.put(2, 1, "MARY ROE", "ALL", "two\n");
  odd.arg1 = "GENERAL";
  odd.run(72, "I2\rN\r");
  EXPECT_THAT(odd.sent(), HasSubstr("two"));
  odd.run(72, "F\rN");
  EXPECT_EQ(count_of(odd.sent(), "Message(s) range from"), 1u);
}

// N or S typed while a message is being shown: N goes on to the next message
// without counting a read of this one, S stops the pass.
TEST(Reading, NOrSTypedDuringTheDisplay) {
  MsgSystem s;
  s.put(1, 1, "MARY ROE", "JOHN DOE", "first text\n");
  s.put(2, 1, "MARY ROE", "JOHN DOE", "second text\n");
  s.arg1 = "GENERAL";
  // The key after ENTER arrives with it, so it is there while #1 is shown.
  std::vector<std::string> typed;
  size_t next = 0;
  s.clock.on_wait = [&] {
    if (!s.fake.input.empty()) return;
    if (next >= typed.size()) s.fake.carrier_on = false;
    else if (s.pace.ready(s.clock, typed[next][0])) s.fake.input += typed[next++];
  };
  typed = {"F", "\rN", "S"};
  s.run(72, "");
  std::string out = s.sent();
  EXPECT_THAT(out, HasSubstr("\r\nPress <P> to Pause, <S> to Stop or <N> for Next Message\r\n"));
  EXPECT_THAT(out, Not(HasSubstr("first text")));
  EXPECT_THAT(out, HasSubstr("second text"));
  std::vector<MsgHeader> h = s.headers();
  EXPECT_EQ(h[0].read_count, 0);
  EXPECT_FALSE(h[0].has(MSG_RECEIVED));
  EXPECT_EQ(h[1].read_count, 1);
  EXPECT_EQ(s.bbs.user.msgs_received(), 1);

  typed = {"F", "\rS"};
  next = 0;
  s.run(72, "");
  out = s.sent();
  EXPECT_THAT(out, Not(HasSubstr("first text")));
  EXPECT_THAT(out, Not(HasSubstr("Msg#: 2")));
  EXPECT_THAT(out, Not(HasSubstr("No messages found")));  // #1 was shown, if only in part
  EXPECT_EQ(s.headers()[0].read_count, 0);
}

// After N on a message with replies the chain is offered; S inside the chain
// aborts it and the pass goes on after the message the chain began at.
TEST(Reading, RepliesOfferedAfterNextAndAChainAborted) {
  MsgSystem s;
  s.put(1, 1, "MARY ROE", "ALL", "first\n", MSG_HAS_REPLIES);
  s.put(2, 1, "BOB", "ALL", "second\n");
  s.put(3, 1, "JOHN DOE", "MARY ROE", "the reply\n", 0, 1);
  s.put(4, 1, "BOB", "ALL", "last\n");
  s.arg1 = "GENERAL";
  s.run(72, "F\rNY" "S" "NN");
  std::string out = s.sent();
  size_t first = out.find("first"), ask = out.find("\r\nMessage has replies, read now <y,N>? "),
         reply = out.find("the reply"), aborted = out.find("\r\n\r\n** REPLY CHAIN ABORTED **\r\n\r\n"),
         second = out.find("second"), last = out.find("last");
  ASSERT_NE(last, std::string::npos) << out;
  EXPECT_TRUE(first < ask && ask < reply && reply < aborted && aborted < second && second < last) << out;
  EXPECT_EQ(count_of(out, "the reply"), 1u);  // shown in the chain, not again by the pass
}

// Numbers out of order (a damaged base) lose the message a chain began at:
// going back from its reply reports it.
TEST(Reading, AChainWhoseStartCannotBeFoundIsReported) {
  MsgSystem s;
  s.put(5, 1, "MARY ROE", "ALL", "start\n", MSG_HAS_REPLIES);
  s.put(2, 1, "JOHN DOE", "MARY ROE", "answer\n", 0, 5);
  s.put(1, 1, "BOB", "ALL", "later\n");
  s.bbs.msgbase.marked_messages->set(0);  // the marked pass starts there without a search
  s.arg1 = "GENERAL";
  s.run(72, "M*-");
  std::string out = s.sent();
  EXPECT_THAT(out, HasSubstr("answer"));
  EXPECT_THAT(out, HasSubstr("\r\n\r\nReply chain error detected at message #5\r\n"));
  EXPECT_THAT(s.log(), HasSubstr("Reply chain error detected at message #5\n"));
}

TEST(CombinedBoards, ChoiceAndListShowEachBoardTheCallerMayUse) {
  MsgSystem s;
  s.add_board(4, "HIDDEN", BOARD_ACTIVE, 100, 100);  // beyond the caller's level
  s.add_board(5, "ASLEEP", 0);                        // not active
  s.bbs.config.board_count = 5;
  s.run(78, "YNY");
  std::string out = s.sent();
  EXPECT_THAT(out, HasSubstr("Board Name        Read Mode\r\n----------------  ---------\r\n"
                             "GENERAL           Combined   : Combined Read <Y,n>? "));
  EXPECT_THAT(out, HasSubstr("EMAIL             Combined   : Combined Read <Y,n>? "));
  EXPECT_THAT(out, Not(HasSubstr("HIDDEN")));
  EXPECT_THAT(out, Not(HasSubstr("ASLEEP")));
  s.run(79, "\r");
  out = s.sent();
  EXPECT_THAT(out, HasSubstr("GENERAL           Combined\r\nEMAIL             STANDARD\r\nCHOICE            Combined\r\n"));
}

// A header shown while other colours are set brings back the configured ones
// on a cleared screen; with the right colours already set nothing is cleared.
TEST(Reading, TheHeaderRestoresTheConfiguredColoursOnAClearedScreen) {
  MsgSystem s;
  s.put(1, 1, "MARY ROE", "ALL", "words\n");
  output_option(s.bbs.io, OPTION_SET, OUT_ANSI, 0xFF);
  set_local_colours(s.bbs.io, 14, 1);
  std::string out = read_forward(s, "GENERAL");
  size_t clear = out.find("\x1b[2J\x1b[H");
  ASSERT_NE(clear, std::string::npos) << out;
  EXPECT_LT(clear, out.find("Msg#: 1 *GENERAL*"));
  EXPECT_EQ(s.bbs.io.screen.fg, 14);
  EXPECT_EQ(s.bbs.io.screen.bg, 1);
  out = read_forward(s, "GENERAL");
  EXPECT_THAT(out, HasSubstr("Msg#: 1 *GENERAL*"));
  EXPECT_THAT(out, Not(HasSubstr("\x1b[2J")));
}

}  // namespace
}  // namespace marlin
