/*
 * Runs the export against a temporary system and reads back the files, side records and summaries
 * it leaves. Messages are posted straight into the base, as a caller's would be, and the import is
 * used to bring in a parent and to check that an exported message is known when it returns. A
 * board's first export only sets its mark, so a test exports once before posting what it expects
 * to see leave. Later runs then show what goes out and what does not go out again.
 */
#include "messages/ftn_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/ftn_text.h"
#include "messages/ftn_import.h"
#include "messages/ftn_test_support.h"

namespace marlin {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

FtnExportResult export_now(FtnSystemDir& s) { return ftn_export(s.dir.path(), s.system, s.boards, s.clock); }

// A message a caller wrote, appended as a node appends it.
uint16_t post(FtnSystemDir& s, int board, const std::string& from, const std::string& to,
              const std::string& subject, const std::string& text, uint16_t reply_to = 0, uint8_t flags = 0) {
  // Only expectations here: gtest's ASSERT macros need a function that returns void.
  FtnBase base;
  std::string error;
  EXPECT_EQ(base.open(s.dir.path(), 100, &error), FtnHold::held) << error;
  std::vector<FtnNewMessage> batch(1);
  MsgHeader& h = batch[0].header;
  h.board = static_cast<uint8_t>(board);
  h.msg_from = from;
  h.msg_to = to;
  h.subject = subject;
  // Month, day, year: the export must write this as "02 Jan 27".
  h.msg_date = {1, 2, 27};
  h.msg_time = {13, 14, 15};
  h.reply_to = reply_to;
  h.msg_flags = flags;
  batch[0].text = text;
  EXPECT_TRUE(base.append(batch, nullptr, 0, 100, &error)) << error;
  return batch[0].header.msg_number;
}

std::optional<FtnStoredMsg> stored_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return FtnStoredMsg::decode(std::string(std::istreambuf_iterator<char>(f), {}));
}

TEST(FtnExport, LocalPostsLeaveOnceWithTheirControlLinesAndImportedOnesNever) {
  FtnSystemDir s;
  post(s, 2, "OLD TIMER", "ALL", "Before the link", "old\n");
  FtnExportResult r = export_now(s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ftn_export_summary(r), "export: 0 messages") << "what a board held before it was linked stays here";

  const std::string hub = "The Sysop Of The Hub With A Long Name";  // 35: cut to 31 in the header
  s.drop(s.echo_dir(), 3, FtnSystemDir::stored(hub.substr(0, 35), "All", "Hello", "\x01MSGID: 2:5020/1042 0badcafe\rHi\r"));
  ASSERT_TRUE(ftn_import(s.dir.path(), s.system, s.boards, s.clock).ok);
  // The closing 2 is the number of the imported message, whose MSGID must come back in the REPLY
  // line. The name is cut to the 31 characters a header holds.
  const uint16_t reply = post(s, 2, "JOHN SMITH", hub.substr(0, 31), "Re: Hello", "Box \xc4\xc4 here\nline two\n", 2);
  post(s, 3, "JOHN SMITH", "ALL", "Local board", "stays\n");
  post(s, 2, "JOHN SMITH", "JANE DOE", "Private on an echo", "no\n", 0, MSG_PRIVATE);
  r = export_now(s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ftn_export_summary(r), "export: 1 messages");
  // One file for three new posts: board 3 is local and the third post is private. Numbers start at
  // 2.
  ASSERT_EQ(FtnSystemDir::files_in(s.echo_dir()), std::vector<std::string>{"2.msg"});
  std::optional<FtnStoredMsg> m = stored_file(s.echo_dir() + "/2.msg");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->from, "JOHN SMITH");
  EXPECT_EQ(m->to, hub.substr(0, 35)) << "the answered writer's whole name";
  EXPECT_EQ(m->subject, "Re: Hello");
  EXPECT_EQ(m->date_time, "02 Jan 27  13:14:15");
  EXPECT_EQ(m->attribute, FTN_LOCAL);
  EXPECT_EQ((FtnAddress{m->orig_zone, m->orig_net, m->orig_node, m->orig_point}), (FtnAddress{2, 5020, 1043, 0}));
  FtnText t = split_ftn_text(m->text);
  EXPECT_THAT(t.msgid, MatchesRegex("2:5020/1043 [0-9a-f]{8}"));
  EXPECT_EQ(t.reply, "2:5020/1042 0badcafe");
  EXPECT_EQ(t.chrs, "CP437 2");
  EXPECT_THAT(t.tzutc, MatchesRegex("-?[0-9]{4}"));
  EXPECT_THAT(m->text, HasSubstr("\rBox \xc4\xc4 here\rline two\r--- Marlin "));
  EXPECT_THAT(m->text, testing::EndsWith("\r * Origin: Marlin Test (2:5020/1043)\r"));
  EXPECT_EQ(s.side()[reply].msgid, t.msgid) << "kept for the replies that come back";

  r = export_now(s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ftn_export_summary(r), "export: 0 messages");
  // Coming back through the hub, it is a dupe.
  s.drop(s.echo_dir(), 10, FtnSystemDir::stored(m->from, m->to, m->subject, m->text, m->date_time));
  FtnImportResult in = ftn_import(s.dir.path(), s.system, s.boards, s.clock);
  EXPECT_EQ(ftn_import_summary(in), "import: 0 messages (1 dupes, 0 skipped)");
}

TEST(FtnExport, NetmailLeavesForItsAddressAndSerialsNeverRepeat) {
  FtnSystemDir s("board 2\n echo LINUX.BBS\n address 2:5020/1043.5\nboard 1\n netmail 1\n");
  // Sets the marks before anything is posted; without it the posts below would count as older than
  // the link.
  ASSERT_TRUE(export_now(s).ok);
  const uint16_t n = post(s, 1, "JOHN SMITH", "Jane Roe", "Netmail", "hello\n", 0, MSG_PRIVATE);
  FtnSide side;
  side.number = n;
  // The flag and a destination with a zone are what make the export take a message for netmail.
  side.flags = SIDE_NETMAIL;
  side.dest = {1, 2, 3, 4};
  ASSERT_TRUE(ftn_side_append(s.dir.path(), {side}));
  post(s, 2, "JOHN SMITH", "All", "Echo", "echo\n");
  post(s, 2, "JOHN SMITH", "All", "Echo again", "echo\n");
  FtnExportResult r = export_now(s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.exported, 3);
  std::optional<FtnStoredMsg> m = stored_file(s.netmail_dir() + "/2.msg");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->attribute, FTN_LOCAL | FTN_PRIVATE | FTN_KILL_SENT);
  EXPECT_EQ((FtnAddress{m->dest_zone, m->dest_net, m->dest_node, m->dest_point}), (FtnAddress{1, 2, 3, 4}));
  // The sender has no point, so no FMPT line stands before TOPT.
  EXPECT_THAT(m->text, testing::StartsWith("\x01INTL 1:2/3 2:5020/1043\r\x01TOPT 4\r\x01MSGID: 2:5020/1043 "));
  EXPECT_THAT(m->text, Not(HasSubstr("Origin")));

  std::optional<FtnStoredMsg> a = stored_file(s.echo_dir() + "/2.msg"), b = stored_file(s.echo_dir() + "/3.msg");
  ASSERT_TRUE(a && b);
  EXPECT_THAT(a->text, HasSubstr("\x01MSGID: 2:5020/1043.5 ")) << "the board's own address";
  EXPECT_THAT(a->text, HasSubstr("(2:5020/1043.5)\r"));
  const std::string id1 = split_ftn_text(m->text).msgid, id2 = split_ftn_text(a->text).msgid,
                    id3 = split_ftn_text(b->text).msgid;
  // Only the part from the blank on is compared, since the addresses differ between boards and
  // would hide equal serials.
  EXPECT_NE(id1.substr(id1.find(' ')), id2.substr(id2.find(' ')));
  EXPECT_NE(id2.substr(id2.find(' ')), id3.substr(id3.find(' ')));
  // The counter lost, the clock still keeps the serials apart.
  std::filesystem::remove(ftn_state_dir(s.system.dir) + "/msgid.seq");
  // Without the file the count would start again at 1; the later clock lifts the serial above
  // those given before.
  s.clock.set(2027, 1, 2, 12, 0, 5);
  post(s, 2, "JOHN SMITH", "All", "After the loss", "x\n");
  ASSERT_TRUE(export_now(s).ok);
  std::optional<FtnStoredMsg> c = stored_file(s.echo_dir() + "/4.msg");
  ASSERT_TRUE(c);
  const std::string id4 = split_ftn_text(c->text).msgid;
  for (const std::string* before : {&id1, &id2, &id3}) EXPECT_NE(id4.substr(id4.find(' ')), before->substr(before->find(' ')));
}

TEST(FtnExport, TheMarkStaysWhenTheFileCouldNotBeWritten) {
  FtnSystemDir s;
  ASSERT_TRUE(export_now(s).ok);
  post(s, 2, "JOHN SMITH", "All", "Waits", "x\n");
  std::filesystem::create_directories(s.system.dir + "/msg");
  // The write then fails with an error other than EEXIST, which ends the run instead of trying the
  // next number.
  s.dir.write("FTN/msg/LINUX.BBS", "a file where the directory should be");
  FtnExportResult r = export_now(s);
  EXPECT_FALSE(r.ok);
  std::filesystem::remove(s.dir.file("FTN/msg/LINUX.BBS"));
  // The MSGID was kept by the failed run, but no file carries it, so the message is written now.
  r = export_now(s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.exported, 1);
  EXPECT_EQ(FtnSystemDir::files_in(s.echo_dir()), std::vector<std::string>{"2.msg"});
}

}  // namespace
}  // namespace marlin
