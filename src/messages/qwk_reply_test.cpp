/*
 * Builds reply packets block by block, posts them with post_rep_packet and compares the result,
 * the stored headers and texts, and the work directory with what is expected. The helpers chain:
 * first_block and reply_blocks make the image, post names it MARLINTE.MSG, and post_zip archives
 * and posts it. Damaged images are cut or patched from a good one. The last test posts a stored
 * packet instead and also walks its replies file to check the raw header fields.
 */
#include "messages/qwk_reply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "messages/msg_test_support.h"
#include "messages/qwk_test_support.h"

namespace marlin {
namespace {

// The byte that ends a line inside a packet's text; posting turns it into CR LF.
const std::string E3 = "\xE3";

// One reply as a reader writes it: the conference in the number field and
// in the binary field, the text in padded blocks.
std::string reply_blocks(int conference, const std::string& to, const std::string& subject,
                         const std::string& text, char status = ' ', uint32_t reference = 0) {
  std::string body = text;
  // Rounded up to whole blocks: 201 bytes give (201 + 127) / 128 = 2 blocks, so 256 bytes, the
  // rest blanks.
  body.resize((body.size() + 127) / 128 * 128, ' ');
  QwkHeader h;
  h.status = status;
  h.number = static_cast<uint32_t>(conference);
  h.conference = static_cast<uint16_t>(conference);
  h.date = "01-02-27";
  h.time = "10:00";
  h.to = to;
  h.from = "SOMEONE ELSE";  // never taken: the caller is the writer
  h.subject = subject;
  h.reference = reference;
  // The count includes the header's own block: 256 bytes of text make 3. The next header is looked
  // for by this number.
  h.blocks = static_cast<uint32_t>(body.size() / 128 + 1);
  ByteImage img = h.encode();
  return std::string(reinterpret_cast<const char*>(img.data()), img.size()) + body;
}

std::string first_block(const std::string& id = "MARLINTE") {
  std::string b = id;
  b.resize(128, ' ');
  return b;
}

struct QwkReplyTest : ::testing::Test, MsgSystem {
  QwkReplyTest() {
    bbs.config.system.system_name = "Marlin Test BBS";
    add_board(4, "READONLY", BOARD_ACTIVE, 0, 100);
    bbs.config.board_count = 4;
    // Must exist before work_empty is called: is_empty throws on a path that is not there.
    std::filesystem::create_directory(work());
  }
  std::string work() { return dir.file("work"); }
  RepResult post_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // EXPECT, since ASSERT cannot stand in a function that returns a value. Each call truncates
    // the archive of the one before, so a test can post many packets under one name.
    EXPECT_TRUE(make_zip(dir.file("MARLINTE.REP"), entries));
    MsgRun r = view();
    return post_rep_packet(r, "MARLINTE", dir.file("MARLINTE.REP"), work());
  }
  RepResult post(const std::string& msg) { return post_zip({{"MARLINTE.MSG", msg}}); }
  bool work_empty() { return std::filesystem::is_empty(work()); }
};

TEST_F(QwkReplyTest, PostsEachReplyAsTheEditorWouldFromTheCaller) {
  put(1, 3, "JANE ROE", "JOHN DOE", "question\n");
  // Three replies: one to message 1 with addressee and subject repeated in its text, one made
  // private by the '+' status, and one for board 1.
  std::string msg = first_block() +
                    reply_blocks(3, "JANE ROE", "Re: question",
                                 "To: JANE ROE" + E3 + "Subject: A subject longer than the header holds" + E3 +
                                     "Line one" + E3 + "\x1b[2JLine two" + E3,
                                 ' ', 1) +
                    reply_blocks(2, "jane roe", "private", "Just for you" + E3, '+') +
                    reply_blocks(1, "ANYONE", "to board 1", "Hello sysop" + E3);
  RepResult r = post(msg);
  ASSERT_TRUE(r.ok) << r.refused;
  EXPECT_EQ(r.posted, 3u);
  EXPECT_TRUE(r.refusals.empty());
  auto h = headers();
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[1].board, 3);
  EXPECT_EQ(h[1].msg_from, "JOHN DOE");
  EXPECT_EQ(h[1].msg_to, "JANE ROE");
  EXPECT_EQ(h[1].subject, "A SUBJECT LONGER THAN THE HEADE");  // 31 characters, upper case, as the mask keeps
  EXPECT_EQ(h[1].reply_to, 1);
  EXPECT_EQ(h[1].msg_flags, 0);
  // The To and Subject lines and the ESC [2J sequence are gone from the stored text.
  EXPECT_EQ(text_at(h[1].text_offset), "Line one\r\nLine two\r\n");
  EXPECT_TRUE(h[0].has(MSG_HAS_REPLIES));
  EXPECT_EQ(h[2].msg_to, "JANE ROE");
  EXPECT_EQ(h[2].msg_flags, MSG_PRIVATE);
  // On board 1 the reply goes to the sysop although its header names ANYONE.
  EXPECT_EQ(h[3].msg_to, "THE SYSOP");
  EXPECT_EQ(bbs.user.msgs_sent(), 3);
  EXPECT_TRUE(work_empty());

  // The same packet again posts nothing more.
  r = post(msg);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.posted, 0u);
  EXPECT_EQ(r.skipped, 3u);
  EXPECT_EQ(headers().size(), 4u);
}

// Replies refused one by one; the others of the packet are posted.
TEST_F(QwkReplyTest, RefusesRepliesTheCallerMayNotPost) {
  std::string msg = first_block() + reply_blocks(4, "ALL", "read only", "no" + E3) +
                    reply_blocks(9, "ALL", "no board", "no" + E3) +
                    reply_blocks(3, "ALL", "fine", "yes" + E3) +
                    reply_blocks(1 + 2, "ALL", "   ", "no subject" + E3) +
                    reply_blocks(3, "ALL", "blank", "   " + E3 + E3);
  // A private reply on a board that has no private messages.
  add_board(5, "OPEN", BOARD_ACTIVE);
  bbs.config.board_count = 5;
  // The sixth reply. Board 5 lacks BOARD_ASK_PRIVATE, which the board that accepts a private reply
  // in the last test has.
  msg += reply_blocks(5, "JANE ROE", "secret", "psst" + E3, '+');
  RepResult r = post(msg);
  // Refusing single replies leaves ok true; it is false for a packet refused whole.
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.posted, 1u);
  // RepRefusal has no comparison of its own, so place and reason go into pairs, which compare as a
  // list. Place 3 is missing from it because that reply is posted.
  std::vector<std::pair<uint32_t, std::string>> refused;
  for (const auto& f : r.refusals) refused.push_back({f.reply, f.reason});
  EXPECT_EQ(refused, (std::vector<std::pair<uint32_t, std::string>>{
                         {1, "Write access denied for this message board"},
                         {2, "Message board not found"},
                         {4, "No subject"},
                         {5, "Message aborted"},
                         {6, "Private messages are not allowed on this message board"}}));
  ASSERT_EQ(headers().size(), 1u);
  EXPECT_EQ(headers()[0].subject, "FINE");
}

// Packets refused whole: each with its text, nothing posted, nothing left.
TEST_F(QwkReplyTest, RefusesDamagedOrHostilePacketsWhole) {
  // Three blocks, 384 bytes: the id in block 0, a header in block 1, its text in block 2. Whatever
  // is appended starts at block 3 as message 2.
  const std::string good = first_block() + reply_blocks(3, "ALL", "fine", "yes" + E3);
  std::string two_blocks = reply_blocks(3, "ALL", "long", std::string(200, 'x') + E3);
  std::string undercounted = two_blocks;
  // The count is six characters at offset 116 of the header. Behind `good` this header is block 3,
  // so a count of 2 puts the next header at block 5, which still holds this message's text.
  undercounted.replace(116, 6, "2     ");  // says 2 blocks, has 3
  std::string huge = reply_blocks(3, "ALL", "huge", "x" + E3);
  huge.replace(116, 6, "999999");
  // The first two cases follow from sizes: 374 bytes are no multiple of 128, and `good` plus 256
  // bytes is 5 blocks, while message 2, starting at block 3 with 3 blocks, needs 6.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string refused;
  } cases[] = {
      {"inside a block", {{"MARLINTE.MSG", good.substr(0, good.size() - 10)}},
       "The reply packet is damaged (it ends inside a block)"},
      {"cut at a block", {{"MARLINTE.MSG", good + two_blocks.substr(0, 256)}},
       "The reply packet is damaged (message 2 claims 3 blocks, past the end of the packet)"},
      {"block count short", {{"MARLINTE.MSG", good + undercounted}},
       "The reply packet is damaged (block 5 is not a message header)"},
      {"huge count", {{"MARLINTE.MSG", good + huge}},
       "The reply packet is damaged (message 2 claims 999999 blocks, past the end of the packet)"},
      {"a path", {{"MARLINTE.MSG", good}, {"../x", "x"}}, "The reply packet holds a file it should not: ../x"},
      {"a directory", {{"sub/MARLINTE.MSG", good}}, "The reply packet holds a file it should not: sub/MARLINTE.MSG"},
      {"an unknown file", {{"MARLINTE.MSG", good}, {"RUN.EXE", "MZ"}},
       "The reply packet holds a file it should not: RUN.EXE"},
      {"no replies file", {{"TODOOR.EXT", ""}}, "The reply packet holds no MARLINTE.MSG"},
      {"a bomb", {{"MARLINTE.MSG", good + std::string(5 * 1024 * 1024, ' ')}}, "The reply packet is too large"},
      {"another system", {{"MARLINTE.MSG", first_block("OTHERBBS") + reply_blocks(3, "ALL", "x", "y" + E3)}},
       "The reply packet is for another system"},
      {"empty", {{"MARLINTE.MSG", ""}}, "The reply packet is damaged (the packet is empty)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepResult r = post_zip(c.entries);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.refused, c.refused);
    EXPECT_EQ(r.posted, 0u);
    // Nothing is put in the base beforehand, so a reply posted by one case would show here and in
    // the cases after it.
    EXPECT_TRUE(headers().empty());
    EXPECT_TRUE(work_empty());
  }

  // A bomb that lies: the archive says 128 bytes, the data inflates to 5 MB.
  ASSERT_TRUE(make_zip(dir.file("MARLINTE.REP"), {{"MARLINTE.MSG", good + std::string(5 * 1024 * 1024, ' ')}}));
  std::string zip = dir.read("MARLINTE.REP");
  // The length is given because the constructor would otherwise stop at the first NUL. Read as
  // little-endian, the bytes are 128.
  const std::string small("\x80\x00\x00\x00", 4);
  // Four bytes replace four, so the offsets recorded in the archive stay right.
  zip.replace(22, 4, small);  // the local header's size
  const size_t central = zip.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  zip.replace(central + 24, 4, small);  // the central directory's
  dir.write("MARLINTE.REP", zip);
  {
    // Calls post_rep_packet directly, since post_zip would build the archive anew and lose the
    // changed sizes.
    MsgRun run = view();
    RepResult r = post_rep_packet(run, "MARLINTE", dir.file("MARLINTE.REP"), work());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.refused, "The reply packet is too large");  // counted as it came
    EXPECT_TRUE(headers().empty());
    EXPECT_TRUE(work_empty());
  }

  dir.write("MARLINTE.REP", "PK not really a zip");
  MsgRun run = view();
  RepResult r = post_rep_packet(run, "MARLINTE", dir.file("MARLINTE.REP"), work());
  EXPECT_EQ(r.refused, "The reply packet is damaged (not a ZIP archive)");
  EXPECT_TRUE(work_empty());
}

}  // namespace
}  // namespace marlin

namespace marlin {
namespace {

// A reply packet written by a real offline reader, posted as it stands: the
// QWKE lines give the full addressee and subject, the empty line after them
// goes, the privacy and the message answered come from the header.
TEST(QwkReplyFixture, ReaderWrittenPacketPostsByteForByte) {
  MsgSystem s;
  s.bbs.config.system.system_name = "Marlin";
  s.add_board(1, "GENERAL", BOARD_ACTIVE | BOARD_ASK_PRIVATE);
  s.add_board(2, "TECH", BOARD_ACTIVE);
  s.bbs.config.board_count = 2;
  s.as_user("JOHN DOE", 255);
  // The messages being answered, at positions 1 and 2; reply_to is checked against these positions
  // below.
  s.put(1, 1, "JANE ROE", "JOHN DOE", "Hello\n");
  s.put(2, 2, "JANE ROE", "ALL", "Cables\n");
  const std::string fixtures = std::string(MARLIN_SOURCE_DIR) + "/tests/fixtures/qwk/";
  std::filesystem::create_directory(s.dir.file("work"));
  MsgRun run = s.view();
  RepResult r = post_rep_packet(run, "MARLIN", fixtures + "multimail_reply.rep", s.dir.file("work"));
  ASSERT_TRUE(r.ok) << r.refused;
  EXPECT_EQ(r.posted, 2u);
  auto h = s.headers();
  ASSERT_EQ(h.size(), 4u);
  const std::string text = "Fine, thanks Jane.\r\nSecond line of the reply.\r\n \r\n--- MultiMail/Linux v0.52\r\n";
  EXPECT_EQ(h[2].board, 2);
  EXPECT_EQ(h[2].msg_from, "JOHN DOE");
  EXPECT_EQ(h[2].msg_to, "JANE ROE");
  // The header's subject, checked further down, ends at "long"; the last word can only come from
  // the text's own subject line.
  EXPECT_EQ(h[2].subject, "RE: TECH TALK ABOUT LONG CABLES");
  EXPECT_EQ(h[2].reply_to, 2);
  EXPECT_EQ(h[2].msg_flags, 0);
  EXPECT_EQ(s.text_at(h[2].text_offset), text);
  EXPECT_EQ(h[3].board, 1);
  EXPECT_EQ(h[3].msg_to, "JANE ROE OF THE LONG NAME CLUB");
  EXPECT_EQ(h[3].subject, "RE: HELLO JOHN");
  EXPECT_EQ(h[3].reply_to, 1);
  EXPECT_EQ(h[3].msg_flags, MSG_PRIVATE);
  EXPECT_EQ(s.text_at(h[3].text_offset), text);

  // The replies file inside, walked as it is: every header field read at its offset.
  std::ifstream in(fixtures + "multimail_reply.msg", std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), {});
  std::string error, first;
  auto m = walk_messages(image, &error, &first);
  EXPECT_EQ(error, "");
  EXPECT_EQ(first, "MARLIN" + std::string(122, ' '));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].header.status, ' ');
  EXPECT_EQ(m[0].header.number, 2u);
  EXPECT_EQ(m[0].header.date, "01-02-27");
  EXPECT_EQ(m[0].header.time, "19:18");
  EXPECT_EQ(m[0].header.to, "JANE ROE");
  EXPECT_EQ(m[0].header.from, "JOHN DOE");
  EXPECT_EQ(m[0].header.subject, "Re: Tech talk about long");
  EXPECT_EQ(m[0].header.reference, 2u);
  EXPECT_EQ(m[0].header.blocks, 3u);
  EXPECT_EQ(m[0].header.conference, 2);
  // Marks the reply private, as '+' does in the built packets; it was stored with MSG_PRIVATE
  // above.
  EXPECT_EQ(m[1].header.status, '*');
  EXPECT_EQ(m[1].header.to, "Jane Roe of the Long Name");
  // The To line and the empty line after it are still here; the posted text has lost both and ends
  // its lines in CR LF.
  EXPECT_EQ(m[1].text, "To: Jane Roe of the Long Name Club\n\nFine, thanks Jane.\nSecond line of the reply.\n \n"
                       "--- MultiMail/Linux v0.52\n");
}

}  // namespace
}  // namespace marlin
