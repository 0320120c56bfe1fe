/*
 * Runs the import on a system directory built afresh for each test: stored messages are dropped
 * where the tosser would leave them, then the base, the side records and the directories are read
 * back. Message numbers follow the order of import, so `base[n]` and `side[n + 1]` speak of the
 * same message. Some tests import twice on one directory, since dupes and reply links can depend
 * on what an earlier run left there.
 */
#include "messages/ftn_import.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "messages/ftn_test_support.h"
#include "messages/msg_pack_switch.h"

namespace marlin {
namespace {

// Reads the bytes unchanged. A fixture that can't be opened comes back empty instead of failing
// here, so the test fails later, at its counts.
std::string fixture(const std::string& name) {
  std::ifstream f(std::string(MARLIN_SOURCE_DIR) + "/tests/fixtures/ftn/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

FtnImportResult import(FtnSystemDir& s) { return ftn_import(s.dir.path(), s.system, s.boards, s.clock); }

TEST(FtnImport, TheTossersMessagesBecomeMessagesOnTheirBoards) {
  FtnSystemDir s;
  s.drop(s.echo_dir(), 3, fixture("echo.msg"));
  s.drop(s.echo_dir(), 4, fixture("utf8.msg"));
  s.drop(s.netmail_dir(), 3, fixture("netmail.msg"));
  FtnImportResult r = import(s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ftn_import_summary(r), "import: 3 messages (0 dupes, 0 skipped)");
  std::vector<StoredHeader> base = s.base();
  ASSERT_EQ(base.size(), 3u);
  const MsgHeader& echo = base[0].header;
  EXPECT_EQ(echo.msg_number, 1);
  EXPECT_EQ(echo.board, 2);
  EXPECT_EQ(echo.msg_from, "Hub Sysop");
  EXPECT_EQ(echo.msg_to, "All");
  EXPECT_EQ(echo.subject, "Golden echo");
  EXPECT_EQ(echo.msg_date, (PackedDate{1, 2, 27}));
  EXPECT_EQ(echo.msg_time, (PackedTime{19, 20, 57}));
  EXPECT_FALSE(echo.has(MSG_PRIVATE));
  EXPECT_EQ(base[0].text,
            "Hello from the hub.\nSecond line with a box: \xc4\xc4\n--- CrashWrite II/Linux 1.7\n"
            " * Origin: The Hub (2:5020/1042.0)\n");
  // The literal is broken before the `e` because `\xe1e` would read as one hex escape. The 17
  // bytes compared run through the line end, each accented letter and box character being a single
  // byte in the base.
  EXPECT_EQ(base[1].text.substr(0, 17), "Gr\x81\xe1" "e -- caf\x82 \xc4\xc4\n") << "UTF-8 by its CHRS";
  const MsgHeader& mail = base[2].header;
  EXPECT_EQ(mail.board, 1);
  EXPECT_EQ(mail.msg_to, "JANE DOE") << "the user of that name, as the user log has it";
  EXPECT_TRUE(mail.has(MSG_PRIVATE));
  EXPECT_EQ(base[2].text, "A private word.\n");

  std::map<uint16_t, FtnSide> side = s.side();
  ASSERT_EQ(side.size(), 3u);
  EXPECT_EQ(side[1].msgid, "2:5020/1042.0 394e1900");
  EXPECT_EQ(side[1].orig, (FtnAddress{2, 5020, 1042, 0}));
  EXPECT_TRUE(side[1].has(SIDE_FROM_NETWORK));
  EXPECT_FALSE(side[1].has(SIDE_NETMAIL));
  EXPECT_EQ(side[3].to, "Jane Doe");
  EXPECT_EQ(side[3].orig, (FtnAddress{2, 5020, 1042, 0}));
  EXPECT_EQ(side[3].dest, (FtnAddress{2, 5020, 1043, 0}));
  EXPECT_TRUE(side[3].has(SIDE_NETMAIL));
  EXPECT_TRUE(FtnSystemDir::files_in(s.echo_dir()).empty()) << "removed once the base holds them";
  EXPECT_TRUE(FtnSystemDir::files_in(s.netmail_dir()).empty());

  // The same delivery again is taken as dupes; nothing new in the base.
  s.drop(s.echo_dir(), 5, fixture("echo.msg"));
  // The file numbers differ from the first delivery's (echo.msg was 3 and is now 5), so the dupes
  // must be told by the messages and not by their file names.
  s.drop(s.echo_dir(), 6, fixture("utf8.msg"));
  s.drop(s.netmail_dir(), 4, fixture("netmail.msg"));
  r = import(s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ftn_import_summary(r), "import: 0 messages (3 dupes, 0 skipped)");
  EXPECT_EQ(s.base().size(), 3u);
  EXPECT_TRUE(FtnSystemDir::files_in(s.echo_dir()).empty());
}

TEST(FtnImport, LongFieldsAreCutInTheHeaderAndKeptWholeBeside) {
  FtnSystemDir s;
  // All three are longer than the 31 characters a header field keeps; `to` has 32 and passes it by
  // just one.
  const std::string from(35, 'F'), to = "Somebody With A Long Name Indeed", subject(71, 'S');
  // INTL names the destination first and the origin second, so 1:2/3 is the sender and FMPT makes
  // it 1:2/3.4. `\x01` stands apart from `FMPT` because F is a hex digit and would be taken into
  // the escape.
  s.drop(s.netmail_dir(), 2, FtnSystemDir::stored(from, to, subject, "\x01INTL 2:5020/1043 1:2/3\r\x01" "FMPT 4\rhi\r"));
  ASSERT_TRUE(import(s).ok);
  std::vector<StoredHeader> base = s.base();
  ASSERT_EQ(base.size(), 1u);
  EXPECT_EQ(base[0].header.msg_from, std::string(31, 'F'));
  EXPECT_EQ(base[0].header.subject, std::string(31, 'S'));
  EXPECT_EQ(base[0].header.msg_to, "SYSOP") << "no user of that name: the sysop";
  const FtnSide side = s.side()[1];
  EXPECT_EQ(side.from, from);
  EXPECT_EQ(side.to, to);
  EXPECT_EQ(side.subject, subject);
  EXPECT_EQ(side.orig, (FtnAddress{1, 2, 3, 4})) << "the address of INTL and the point of FMPT, over a header without them";
}

TEST(FtnImport, RepliesAreLinkedToTheMessagesTheyAnswer) {
  FtnSystemDir s;
  s.drop(s.echo_dir(), 2, FtnSystemDir::stored("A", "All", "Question", "\x01MSGID: 1:2/3 00000001\rWhy?\r"));
  // The question gets a run of its own, so the first reply below has to find it by a MSGID kept
  // from an earlier run.
  ASSERT_TRUE(import(s).ok);
  s.drop(s.echo_dir(), 3,
         FtnSystemDir::stored("B", "A", "Re: Question", "\x01MSGID: 1:2/4 0000000a\r\x01REPLY: 1:2/3 00000001\rBecause.\r"));
  // 0000000a is the MSGID of the reply just above, which is not in the base until this same run
  // puts it there.
  s.drop(s.echo_dir(), 4,
         FtnSystemDir::stored("C", "B", "Re: Question", "\x01REPLY: 1:2/4 0000000a\rIn one go.\r"));
  // A REPLY that names no known message leaves reply_to at 0; the message is still imported.
  s.drop(s.echo_dir(), 5, FtnSystemDir::stored("D", "X", "Other", "\x01REPLY: 9:9/9 12345678\rUnknown.\r"));
  ASSERT_TRUE(import(s).ok);
  std::vector<StoredHeader> base = s.base();
  ASSERT_EQ(base.size(), 4u);
  EXPECT_EQ(base[1].header.reply_to, 1);
  EXPECT_EQ(base[2].header.reply_to, 2) << "a reply to a message of the same delivery";
  EXPECT_EQ(base[3].header.reply_to, 0);
  EXPECT_TRUE(base[0].header.has(MSG_HAS_REPLIES));
  EXPECT_TRUE(base[1].header.has(MSG_HAS_REPLIES));
  EXPECT_FALSE(base[2].header.has(MSG_HAS_REPLIES));
}

TEST(FtnImport, ADamagedMessageIsSkippedWithALogLineAndNothingElseIsLost) {
  FtnSystemDir s;
  std::string no_nul = FtnSystemDir::stored("A", "All", "No NUL", "text");
  no_nul.pop_back();
  std::string huge = FtnSystemDir::stored("A", "All", "Huge", "");
  // Placed right behind the header, this gives a text 10 bytes over the limit: 131082 against
  // 131072.
  huge.insert(FTN_MSG_HEADER_SIZE, std::string(FTN_MSG_MAX_TEXT + 10, 'x'));
  s.drop(s.echo_dir(), 1, FtnSystemDir::stored("", "", "", "", "02 Jan 27  10:00:00", 0));  // the tosser's highwater
  s.drop(s.echo_dir(), 2, FtnSystemDir::stored("A", "All", "Good one", "\x01MSGID: 1:1/1 1\rfine\r"));
  s.drop(s.echo_dir(), 3, no_nul);
  s.drop(s.echo_dir(), 4, huge);
  s.drop(s.echo_dir(), 5, FtnSystemDir::stored("A", "All", "Bad date", "x\r", "31 Feb 27  10:00:00"));
  s.drop(s.echo_dir(), 6, "short");
  s.drop(s.echo_dir(), 7, FtnSystemDir::stored("A", "All", "Good two", "\x01MSGID: 1:1/1 2\rfine\r"));
  s.drop(s.echo_dir(), 8, FtnSystemDir::stored("Me", "All", "Mine, not yet sent", "x\r", "02 Jan 27  10:00:00", FTN_LOCAL));
  // Of the nine files two are imported and four skipped. The other three, 1.msg and the two marked
  // FTN_LOCAL, appear in no count, though this one is removed because it has FTN_SENT too.
  s.drop(s.echo_dir(), 9, FtnSystemDir::stored("Me", "All", "Mine, sent", "x\r", "02 Jan 27  10:00:00", FTN_LOCAL | FTN_SENT));
  FtnImportResult r = import(s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ftn_import_summary(r), "import: 2 messages (0 dupes, 4 skipped)");
  std::vector<StoredHeader> base = s.base();
  ASSERT_EQ(base.size(), 2u);
  EXPECT_EQ(base[0].header.subject, "Good one");
  EXPECT_EQ(base[1].header.subject, "Good two");
  const std::string log = s.dir.read("SYSLOG.TXT");
  for (const char* line : {"Network message LINUX.BBS/3.msg skipped: the text has no NUL",
                           "Network message LINUX.BBS/4.msg skipped: the text is longer than 131072 bytes",
                           "Network message LINUX.BBS/5.msg skipped: the date '31 Feb 27  10:00:00' is not one",
                           "Network message LINUX.BBS/6.msg skipped: shorter than its header"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(FtnSystemDir::files_in(s.echo_dir()), (std::vector<std::string>{"1.msg", "8.msg"}))
      << "the tosser's own stays; ours waits for the tosser; the one it sent is gone";
  // The new name takes in the echo's directory, as 3.msg becomes LINUX.BBS.3.msg.bad, so files of
  // the same number from two echoes stay apart here.
  EXPECT_EQ(FtnSystemDir::files_in(s.system.dir + "/bad"),
            (std::vector<std::string>{"LINUX.BBS.3.msg.bad", "LINUX.BBS.4.msg.bad", "LINUX.BBS.5.msg.bad",
                                      "LINUX.BBS.6.msg.bad"}));
}

TEST(FtnImport, WithoutAMsgidTheTextSenderAndDateTellDupes) {
  FtnSystemDir s;
  const std::string a = FtnSystemDir::stored("A", "All", "Same", "body\r\x01PID: X\r");
  s.drop(s.echo_dir(), 2, a);
  // Byte for byte the file before it, so this is the one dupe. The two below show the same body
  // but have another date or another sender, and both are imported.
  s.drop(s.echo_dir(), 3, a);
  s.drop(s.echo_dir(), 4, FtnSystemDir::stored("A", "All", "Same", "body\r", "02 Jan 27  10:00:01"));
  s.drop(s.echo_dir(), 5, FtnSystemDir::stored("B", "All", "Same", "body\r"));
  FtnImportResult r = import(s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ftn_import_summary(r), "import: 3 messages (1 dupes, 0 skipped)");
}

TEST(FtnImport, ABusyBaseOrASecondRunChangesNothing) {
  FtnSystemDir s;
  s.drop(s.echo_dir(), 2, FtnSystemDir::stored("A", "All", "Waits", "x\r"));
  {
    // Holds the lock that another import or export would hold. Leaving the block lets it go, so
    // the next block meets only the lock on the base.
    UniqueFd other;
    std::string error;
    ASSERT_EQ(ftn_state_lock(ftn_state_dir(s.system.dir), other, 0, &error), FtnHold::held) << error;
    FtnImportResult r = ftn_import(s.dir.path(), s.system, s.boards, s.clock, 20);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.busy);
  }
  {
    UniqueFd pack;
    ASSERT_EQ(hold_base_whole(s.dir.file("MSGHDR.MSG"), false, 0, pack), BaseHold::held);
    FtnImportResult r = ftn_import(s.dir.path(), s.system, s.boards, s.clock, 20);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.busy) << r.error;
  }
  EXPECT_TRUE(s.base().empty());
  EXPECT_EQ(FtnSystemDir::files_in(s.echo_dir()), std::vector<std::string>{"2.msg"});
  // With both locks gone the same file is imported and not taken as a dupe, so neither busy run
  // may have left it marked as already imported.
  EXPECT_TRUE(import(s).ok);
  EXPECT_EQ(s.base().size(), 1u);
}

}  // namespace
}  // namespace marlin
