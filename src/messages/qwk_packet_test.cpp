#include "messages/qwk_packet.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "messages/msg_test_support.h"
#include "messages/qwk_test_support.h"

namespace marlin {
namespace {

struct QwkPacketTest : ::testing::Test, MsgSystem {
  QwkPacketTest() {
    bbs.config.system.system_name = "Marlin Test BBS";
    clock.set(2027, 1, 2, 10, 30, 15);
  }
  QwkPacketResult build(const QwkOptions& options = {}) {
    MsgRun r = view();
    return build_qwk_packet(r, options, dir.file("MARLINTE.QWK"));
  }
  std::map<std::string, std::string> packet() { return zip_entries(dir.file("MARLINTE.QWK")); }
  std::vector<WalkedMessage> messages() {
    std::string error;
    auto out = walk_messages(packet()["MESSAGES.DAT"], &error);
    EXPECT_EQ(error, "");
    return out;
  }
  std::vector<uint32_t> numbers() {
    std::vector<uint32_t> out;
    for (const auto& m : messages()) out.push_back(m.header.number);
    return out;
  }
};

TEST(QwkBbsid, LettersAndDigitsUpperCaseAtMostEight) {
  EXPECT_EQ(qwk_bbsid("Marlin Test BBS"), "MARLINTE");
  EXPECT_EQ(qwk_bbsid("The 1st"), "THE1ST");
  EXPECT_EQ(qwk_bbsid("-- !! --"), "MARLIN");
  EXPECT_EQ(qwk_bbsid("a\x82z"), "AZ");  // PC letters are no ASCII letters
}

// Which messages a packet takes, and the conferences it lists.
TEST_F(QwkPacketTest, TakesNewReadableChosenMessagesOnly) {
  add_board(4, "SECRET", BOARD_ACTIVE, 100, 100);  // the caller may not read it
  add_board(5, "OTHER", BOARD_ACTIVE);             // readable, not chosen below
  bbs.config.board_count = 5;
  put(1, 1, "JANE ROE", "ALL", "old\n");                                // below the mark
  put(2, 1, "JANE ROE", "ALL", "public\n");                             // taken
  put(3, 2, "JANE ROE", "JOHN DOE", "to you\n", MSG_PRIVATE);           // taken
  put(4, 2, "JANE ROE", "MARY MAJOR", "not to you\n", MSG_PRIVATE);     // private for another
  put(5, 1, "JOHN DOE", "MARY MAJOR", "from you\n", MSG_PRIVATE);       // only for its addressee
  put(6, 1, "JANE ROE", "ALL", "locked\n", 0, 0, "SECRET");             // a password
  put(7, 1, "JANE ROE", "ALL", "gone\n", MSG_DELETED);
  put(8, 1, "JANE ROE", "ALL", "hidden\n", MSG_HIDDEN);
  put(9, 4, "JANE ROE", "ALL", "secret board\n");
  put(10, 5, "JANE ROE", "ALL", "not chosen\n");
  put(11, 3, "JANE ROE", "ALL", "last\n");
  bbs.user.set_high_msg_read(1);
  combined_init(bbs);
  bbs.msgbase.combined_boards->clear(4);

  QwkPacketResult r = build();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(numbers(), (std::vector<uint32_t>{2, 3, 11}));
  EXPECT_EQ(r.messages, 3u);
  EXPECT_FALSE(r.cut);
  EXPECT_EQ(r.new_high_read, 11);
  EXPECT_EQ(bbs.user.high_msg_read(), 1) << "the mark moves only after the transfer";
  std::vector<std::pair<int, uint32_t>> counts;
  for (const auto& c : r.conferences) counts.push_back({c.board, c.messages});
  EXPECT_EQ(counts, (std::vector<std::pair<int, uint32_t>>{{1, 1}, {2, 1}, {3, 1}, {5, 0}}));
  auto m = messages();
  EXPECT_EQ(m[1].header.status, QWK_PRIVATE);
  EXPECT_EQ(m[1].header.conference, 2);
  EXPECT_EQ(m[1].text, "to you\n");

  // A sysop gets hidden messages, but still no one else's private mail.
  as_user("THE SYSOP", 255);
  bbs.user.set_high_msg_read(1);
  bbs.msgbase.combined_boards.reset();  // the default: every active board the caller may read
  ASSERT_TRUE(build().ok);
  EXPECT_EQ(numbers(), (std::vector<uint32_t>{2, 8, 9, 10, 11}));
}

TEST_F(QwkPacketTest, WritesControlDatDoorIdAndToReaderExt) {
  add_board(4, "READONLY", BOARD_ACTIVE, 0, 100);
  bbs.config.board_count = 4;
  put(1, 1, "JANE ROE", "ALL", "hi\n");
  QwkOptions o;
  o.place = "Anytown, USA";
  o.phone = "555-0100";
  ASSERT_TRUE(build(o).ok);
  auto files = packet();
  EXPECT_EQ(files.size(), 4u);
  EXPECT_EQ(files["CONTROL.DAT"],
            "Marlin Test BBS\r\n"
            "Anytown, USA\r\n"
            "555-0100\r\n"
            "THE SYSOP, Sysop\r\n"
            "0,MARLINTE\r\n"
            "01-02-2027,10:30:15\r\n"
            "JOHN DOE\r\n"
            "\r\n"
            "0\r\n"
            "1\r\n"
            "3\r\n"
            "1\r\nGENERAL\r\n"
            "2\r\nEMAIL\r\n"
            "3\r\nCHOICE\r\n"
            "4\r\nREADONLY\r\n"
            "HELLO\r\nNEWS\r\nGOODBYE\r\n");
  EXPECT_EQ(files["TOREADER.EXT"], "AREA 1 a\r\nAREA 2 aP\r\nAREA 3 a\r\nAREA 4 aO\r\n");
  EXPECT_NE(files["DOOR.ID"].find("DOOR = Marlin\r\n"), std::string::npos);
}

// MESSAGES.DAT byte for byte against a hand-written image: the producer
// block, a header with every field at its offset, the text with 0xE3 line
// ends padded to its block, and QWKE lines for fields longer than 25.
TEST_F(QwkPacketTest, MessagesDatMatchesHandWrittenBlocks) {
  MsgHeader h;
  h.msg_number = 2;
  h.board = 3;
  h.msg_date = {1, 2, 27};
  h.msg_time = {9, 5, 59};
  h.msg_from = "JANE ROE";
  h.msg_to = "A VERY LONG ADDRESSEE NAME HERE";  // 31 characters
  h.subject = "Short";
  h.reply_to = 1;
  h.text_offset = 0;
  dir.write("MSGTXT.MSG", std::string("Hello\r\nworld\r\n") + '\0');
  put_header(h);
  ASSERT_TRUE(build().ok);

  const std::string E3 = "\xE3";
  std::string producer = "Produced by Marlin" + std::string(110, ' ');
  std::string header = std::string(" 2      ") + "01-02-27" + "09:05" +
                       "A VERY LONG ADDRESSEE NAM" + "JANE ROE                 " +
                       "Short                    " + std::string(12, ' ') + "1       " + "2     " +
                       "\xE1" + std::string("\x03\x00\x01\x00", 4) + " ";
  std::string text = "To: A VERY LONG ADDRESSEE NAME HERE" + E3 + "Hello" + E3 + "world" + E3;
  text.resize(128, ' ');
  ASSERT_EQ(header.size(), 128u);
  EXPECT_EQ(packet()["MESSAGES.DAT"], producer + header + text);
}

// The caps stop a packet between messages, say so, and give the mark from
// which the next packet goes on.
TEST_F(QwkPacketTest, CapsCutThePacketAndTheNextGoesOn) {
  for (uint16_t n = 1; n <= 5; ++n) put(n, 1, "JANE ROE", "ALL", std::string(200, 'x') + "\n");
  QwkOptions o;
  o.max_messages = 2;
  std::vector<std::vector<uint32_t>> packets;
  for (int i = 0; i < 3; ++i) {
    QwkPacketResult r = build(o);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.cut, i < 2);
    packets.push_back(numbers());
    bbs.user.set_high_msg_read(r.new_high_read);
  }
  EXPECT_EQ(packets, (std::vector<std::vector<uint32_t>>{{1, 2}, {3, 4}, {5}}));

  // By size: a header and two blocks each, with room for two such.
  bbs.user.set_high_msg_read(0);
  o = {};
  o.max_bytes = 128 + 2 * 3 * 128;
  QwkPacketResult r = build(o);
  EXPECT_TRUE(r.cut);
  EXPECT_EQ(numbers(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(r.new_high_read, 2);

  // A first message bigger than the cap still goes, cut to it, so that the
  // caller is never stuck behind it.
  o.max_bytes = 128 + 128 + 64;
  r = build(o);
  EXPECT_TRUE(r.cut);
  ASSERT_EQ(numbers(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(messages()[0].text, std::string(64, 'x') + "\n");
  EXPECT_EQ(r.new_high_read, 1);
}

TEST_F(QwkPacketTest, NothingNewGivesAnEmptyPacketAndLeavesNothingBeside) {
  put(1, 1, "JANE ROE", "ALL", "seen\n");
  bbs.user.set_high_msg_read(1);
  QwkPacketResult r = build();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.messages, 0u);
  EXPECT_EQ(r.new_high_read, 1);
  EXPECT_EQ(packet()["MESSAGES.DAT"].size(), 128u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"MARLINTE.QWK", "MSGHDR.MSG", "MSGTXT.MSG"}));

  std::filesystem::remove(dir.file("MSGHDR.MSG"));
  r = build();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Can't open message base file(s)");
}

}  // namespace
}  // namespace marlin
