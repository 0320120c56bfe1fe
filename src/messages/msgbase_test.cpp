/*
 * Tests the message base over real MSGHDR.MSG and MSGTXT.MSG files in a rig's directory. Most
 * tests lay the files down byte by byte with write_base, start up with msgbase_init, open with
 * msgbase_open, and then check the shared MsgBase: its counts, its header buffer, its cursor and
 * its board index. Other checks read the files back, so that what is stored is tested as well as
 * what is in memory. Torn and damaged files are made by cutting or patching those bytes between a
 * close and the next start-up. The last test runs two rigs on one directory from two threads.
 */
#include "messages/msgbase.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>
#include <thread>
#include <set>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/config.h"
#include "testing/test_rig.h"

namespace marlin {
namespace {

// One message for write_base to store. It stays an aggregate, so a test can list messages in
// braces and leave out the flags, which are then 0.
struct Msg {
  uint16_t number;
  uint8_t board;
  std::string text;  // as the program sees it (LF line ends)
  uint8_t flags = 0;
};

// A system directory holding a message base of the given messages.
struct BaseTest : ::testing::Test {
  TestRig ts;
  // Both references point into ts, so ts has to be declared before them: members are initialised
  // in the order of their declaration.
  RigRun& bbs = ts.bbs;
  MsgBase& mb = ts.bbs.msgbase;

  // Sends reports to the file that log() reads; the tests that look for an error text depend on
  // it.
  BaseTest() { bbs.config.system.log_flags = LOG_TO_FILE; }

  // Stores the messages without going through the msg_save functions, so a test is free to choose
  // gaps in the numbers, deleted messages or a board that does not exist. An empty list gives two
  // empty files, which is a valid base with no messages.
  void write_base(const std::vector<Msg>& msgs) {
    std::string hdrs, txt;
    for (const Msg& m : msgs) {
      MsgHeader h;
      h.msg_number = m.number;
      h.board = m.board;
      h.msg_flags = m.flags;
      h.msg_from = "WRITER";
      // Taken before the text is added, so it is where this text will start. With the texts "a"
      // and "b" the offsets are 0 and 2, as "a" takes one byte and its NUL another.
      h.text_offset = static_cast<int32_t>(txt.size());
      for (char c : m.text) txt += c == '\n' ? std::string("\r\n") : std::string(1, c);
      txt.push_back('\0');
      ByteImage img = h.encode();
      hdrs.append(reinterpret_cast<const char*>(img.data()), img.size());
    }
    ts.dir.write("MSGHDR.MSG", hdrs);
    ts.dir.write("MSGTXT.MSG", txt);
  }

  // Reads up to the NUL or the end of the file. An offset that msg_text_at refuses gives an empty
  // string too, so a test that must tell the two apart calls msg_text_at itself.
  std::string text_at(int32_t offset) {
    std::FILE* f = msg_text_at(bbs, offset);
    std::string s;
    int c;
    while (f && (c = text_getc(f)) > 0) s.push_back(static_cast<char>(c));
    return s;
  }

  // Writes a new message of `text` on `board` through a work file.
  bool write_message(uint8_t board, const std::string& text) {
    std::FILE* work = std::tmpfile();
    std::fputs(text.c_str(), work);
    // Writing left the stream at its end; without this there would be no text to read from it.
    std::rewind(work);
    // Starts from a blank header, so that flags, names or a reply link of the message last in the
    // buffer do not get into the new one.
    mb.hdr = MsgHeader{};
    mb.hdr.board = board;
    mb.hdr.msg_to = "ALL";
    bool ok = msg_write_new(bbs, work);
    std::fclose(work);
    return ok;
  }

  std::string log() { return unix_line_ends(ts.dir.read("SYSLOG.TXT")); }
};

TEST_F(BaseTest, MissingFilesFailTheOpenAndTheStartUp) {
  EXPECT_FALSE(msgbase_init(bbs));
  EXPECT_NE(log().find("Can't open message base file(s)"), std::string::npos);
  // With one file present, the open must still fail and leave neither handle set, not a base that
  // is half open.
  ts.dir.write("MSGHDR.MSG", "");  // the text file is still missing
  EXPECT_FALSE(msgbase_open(bbs));
  EXPECT_FALSE(mb.hdr_file);
  EXPECT_FALSE(mb.txt_file);
  EXPECT_FALSE(std::filesystem::exists(ts.dir.file("MSGTXT.MSG")));  // never created
}

TEST_F(BaseTest, EmptyBaseCountsZeroAndFirstMessageIsNumberOne) {
  write_base({});
  ASSERT_TRUE(msgbase_init(bbs));
  EXPECT_EQ(mb.msg_count, 0);
  EXPECT_EQ(mb.low_msg, 0);
  EXPECT_EQ(mb.high_msg, 0);
  ASSERT_TRUE(msgbase_open(bbs));
  // A search upwards from 1 has no position to answer with, and must say so instead of reading a
  // header.
  EXPECT_EQ(msg_find_number(bbs, 1, FIND_ABOVE), -1);
  // The number is high_msg + 1, so an empty base gives 1, and low_msg has to rise from 0 with it.
  ASSERT_TRUE(write_message(1, "Hello\nthere\n"));
  EXPECT_EQ(mb.hdr.msg_number, 1);
  EXPECT_EQ(mb.hdr.text_offset, 0);
  EXPECT_EQ(mb.msg_count, 1);
  EXPECT_EQ(mb.low_msg, 1);
  EXPECT_EQ(mb.high_msg, 1);
  msgbase_close(bbs);
  // The length is given because the literal holds a NUL: 5 + 2 for the first line, 5 + 2 for the
  // second and 1 for the NUL make 15.
  EXPECT_EQ(ts.dir.read("MSGTXT.MSG"), std::string("Hello\r\nthere\r\n\0", 15));
  EXPECT_EQ(ts.dir.read("MSGHDR.MSG").size(), 128u);
  ASSERT_TRUE(msgbase_open(bbs));
  EXPECT_EQ(mb.msg_count, 1);
  EXPECT_EQ(text_at(mb.hdr.text_offset), "Hello\nthere\n");
}

TEST_F(BaseTest, StartUpCountsAndBoardIndex) {
  // The numbers have gaps, so that a mix-up of numbers and positions shows: the last message is
  // number 12 but stands at position 5.
  write_base({{3, 1, "a"}, {4, 2, "b"}, {7, 1, "c"}, {9, 3, "d"}, {12, 1, "e"}});
  ASSERT_TRUE(msgbase_init(bbs));
  EXPECT_FALSE(mb.is_open());  // closed again after start-up
  EXPECT_EQ(mb.msg_count, 5);
  EXPECT_EQ(mb.low_msg, 3);
  EXPECT_EQ(mb.high_msg, 12);
  ASSERT_TRUE(mb.board_index);
  // Five headers plus the BOARD_INDEX_SLACK of 200.
  EXPECT_EQ(mb.board_index->capacity(), 205u);
  std::vector<uint16_t> boards;
  for (size_t p = 1; p <= mb.board_index->count(); ++p) boards.push_back(mb.board_index->get(p));
  EXPECT_EQ(boards, (std::vector<uint16_t>{1, 2, 1, 3, 1}));
  ASSERT_TRUE(mb.marked_messages);
  EXPECT_EQ(mb.marked_messages->size(), 5u);
  ASSERT_TRUE(msgbase_open(bbs));
  ASSERT_TRUE(mb.reply_chain);
  // One entry for each message, as no chain can hold more different messages than the base has.
  EXPECT_EQ(mb.reply_chain->capacity(), 5u);
  EXPECT_EQ(mb.hdr.msg_number, 3);  // the first header was read last
  msgbase_free(bbs);
  EXPECT_FALSE(mb.is_open());
  EXPECT_FALSE(mb.board_index);
  EXPECT_FALSE(mb.marked_messages);
}

TEST_F(BaseTest, BoardNextAndPrevFollowTheCurrentBoard) {
  // Positions 1..5 on boards 1, 2, 1, 3, 1.
  write_base({{1, 1, "a"}, {2, 2, "b"}, {3, 1, "c"}, {4, 3, "d"}, {5, 1, "e"}});
  ASSERT_TRUE(msgbase_init(bbs));
  ASSERT_TRUE(msgbase_open(bbs));
  // Board 0 takes every position and board -1 none. The start counts too, so board 1 forward from
  // 1 finds 1, while from 2 it passes board 2 and finds 3. Starts outside 1..5 are allowed: board
  // 0 backward from 9 finds 5, and forward from 0 finds 1.
  struct Case {
    int board;
    bool forward;
    int from, found;
  } cases[] = {
      {1, true, 1, 1},   {1, true, 2, 3},   {1, true, 4, 5},  {1, true, 6, -1},
      {1, false, 5, 5},  {1, false, 4, 3},  {1, false, 2, 1}, {3, true, 1, 4},
      {3, true, 5, -1},  {3, false, 3, -1}, {2, false, 9, 2}, {9, true, 1, -1},
      {0, true, 2, 2},   {0, false, 9, 5},  {0, true, 6, -1}, {0, true, 0, 1},
      {-1, true, 1, -1},
  };
  for (const auto& c : cases) {
    mb.cursor.follow(c.board);
    int got = c.forward ? board_next(bbs, c.from) : board_prev(bbs, c.from);
    EXPECT_EQ(got, c.found) << "board " << c.board << (c.forward ? " next " : " prev ") << c.from;
    if (got > 0) {
      // Numbers equal positions in this base, so the number shows which header was read.
      EXPECT_EQ(mb.hdr.msg_number, got);  // the found header is in the buffer
    }
  }
  // None found: position p itself is read again.
  mb.cursor.follow(3);
  // Board 3 has only position 4, so nothing is found from 5 on, yet header 5 must be in the buffer
  // afterwards.
  EXPECT_EQ(board_next(bbs, 5), -1);
  EXPECT_EQ(mb.hdr.msg_number, 5);
}

TEST_F(BaseTest, TheCursorHoldsOnlyAPositionWhoseHeaderIsInTheBuffer) {
  write_base({{1, 1, "a"}, {2, 2, "b"}, {3, 1, "c"}, {4, 2, "d"}});
  ASSERT_TRUE(msgbase_init(bbs));
  ASSERT_TRUE(msgbase_open(bbs));
  EXPECT_EQ(mb.cursor.held(), 1);  // the open reads the first header last
  // Loads that find the header held read nothing; the others read it.
  auto reads_to_load = [&](int p) {
    // Counts file reads by the change in headers_read, which tells a header taken from the buffer
    // from one read again.
    uint32_t before = mb.headers_read;
    EXPECT_TRUE(hdr_load(bbs, p)) << p;
    EXPECT_EQ(mb.hdr.msg_number, p);
    EXPECT_EQ(mb.cursor.held(), p);
    return mb.headers_read - before;
  };
  EXPECT_EQ(reads_to_load(1), 0u);
  EXPECT_EQ(reads_to_load(3), 1u);
  EXPECT_EQ(reads_to_load(3), 0u);

  // Each step starts with position 1 held, and held is the position expected after it, 0 for none.
  // The order matters: the step from 5 has to run while the base has four messages, because the
  // new message added later makes position 5 exist.
  struct Case {
    const char* step;
    std::function<void()> run;
    int held;
  } cases[] = {
      {"a failed read", [&] { hdr_read(bbs, 9); }, 0},
      {"a search", [&] { msg_find_number(bbs, 4, FIND_EXACT); }, 0},
      {"a step to the next on the board", [&] { mb.cursor.follow(2); board_next(bbs, 3); }, 4},
      {"a step that finds none, past the end", [&] { mb.cursor.follow(2); board_next(bbs, 5); }, 0},
      {"a header being made", [&] { hdr_compose(bbs).subject = "NEW"; }, 0},
      {"a write", [&] { hdr_write(bbs, 2); }, 2},
      {"a new message", [&] { write_message(1, "e\n"); }, 5},
      {"a text saved for an edit",
       [&] {
         // An empty text is enough here: saving it gives the buffer a text_offset that no stored
         // header has, so the buffer no longer matches position 1.
         std::FILE* text = std::tmpfile();
         msg_save_text(bbs, text);
         std::fclose(text);
       },
       0},
  };
  for (const Case& c : cases) {
    // Also undoes what the step before left in the buffer. The write step therefore stores a copy
    // of header 1 at position 2, which is why the checks after the loop use positions 1 and 3
    // only.
    ASSERT_TRUE(hdr_read(bbs, 1));
    c.run();
    EXPECT_EQ(mb.cursor.held(), c.held) << c.step;
  }
  mb.cursor.follow(0);
  // What a header being made left in the buffer is never taken for a stored one.
  ASSERT_TRUE(hdr_read(bbs, 3));
  // The change is made in the buffer alone. Loading position 3 must then cost one read and bring
  // back the empty subject from the file.
  hdr_compose(bbs).subject = "CHANGED";
  EXPECT_EQ(reads_to_load(3), 1u);
  EXPECT_EQ(mb.hdr.subject, "");

  // An open ends a reply chain and holds the header it read last; the board
  // followed stays the reader's.
  mb.cursor.start_chain();
  mb.cursor.follow(2);
  ASSERT_TRUE(msgbase_open(bbs));
  EXPECT_FALSE(mb.cursor.in_chain());
  EXPECT_EQ(mb.cursor.board(), 2);
  EXPECT_EQ(mb.cursor.held(), 1);
  msgbase_close(bbs);
  // After the close no header counts as held, so a later load has to read the file.
  EXPECT_EQ(mb.cursor.held(), 0);
}

TEST_F(BaseTest, PositionsBeyondTheIndexBelongToNoBoardUntilTheyAreIndexed) {
  write_base({{1, 1, "a"}, {2, 2, "b"}});
  ASSERT_TRUE(msgbase_open(bbs));  // no start-up: there is no index
  mb.cursor.follow(1);
  // Position 1 is on board 1 in its header, but board_next goes by the index, and without one it
  // finds nothing.
  EXPECT_EQ(board_next(bbs, 1), -1);
  mb.cursor.follow(0);
  EXPECT_EQ(board_next(bbs, 2), 2);  // all boards need no index
  msgbase_close(bbs);

  // A header the message base editor appended while the host ran gets its
  // own board at the next open, and the host's next message the position
  // after it.
  ASSERT_TRUE(msgbase_init(bbs));
  std::string hdrs = ts.dir.read("MSGHDR.MSG");
  MsgHeader extra;
  // Written straight to the file, behind the back of the index built by the start-up, which knows
  // two positions.
  extra.msg_number = 3;
  extra.board = 2;
  ByteImage img = extra.encode();
  hdrs.append(reinterpret_cast<const char*>(img.data()), img.size());
  ts.dir.write("MSGHDR.MSG", hdrs);
  ASSERT_TRUE(msgbase_open(bbs));
  ASSERT_TRUE(write_message(1, "new\n"));
  EXPECT_EQ(mb.hdr.msg_number, 4);
  // The open has to index position 3 before the new message is added; otherwise board 1 would be
  // entered for position 3 and the later boards would be off by one.
  EXPECT_EQ(mb.board_index->get(3), 2);
  EXPECT_EQ(mb.board_index->get(4), 1);
  mb.cursor.follow(2);
  EXPECT_EQ(board_next(bbs, 3), 3);
  mb.cursor.follow(1);
  // Positions 2 and 3 are on board 2, so the search passes both and stops at the new message.
  EXPECT_EQ(board_next(bbs, 2), 4);
}

TEST_F(BaseTest, NumbersAreNeverReusedAndForwardedCopiesShareTheText) {
  // The highest number belongs to a deleted message. It still counts, or the next message would be
  // given number 2 again.
  write_base({{1, 1, "first\n"}, {2, 1, "second\n", MSG_DELETED}});
  ASSERT_TRUE(msgbase_init(bbs));
  ASSERT_TRUE(msgbase_open(bbs));
  EXPECT_EQ(mb.high_msg, 2);  // the deleted last message keeps its number
  ASSERT_TRUE(write_message(2, "third\n"));
  EXPECT_EQ(mb.hdr.msg_number, 3);

  // Forward message 1: a copy of its header with the next number.
  ASSERT_TRUE(hdr_read(bbs, 1));
  int32_t shared = mb.hdr.text_offset;
  mb.hdr.msg_flags = static_cast<uint8_t>((mb.hdr.msg_flags & ~(MSG_RECEIVED | MSG_HAS_REPLIES)) | MSG_FORWARDED);
  mb.hdr.msg_to = "SOMEONE";
  // Only the header is saved, so no text is written and the copy keeps the offset of message 1.
  ASSERT_TRUE(msg_save_header(bbs));
  EXPECT_EQ(mb.hdr.msg_number, 4);
  EXPECT_EQ(mb.msg_count, 4);
  EXPECT_EQ(mb.high_msg, 4);
  EXPECT_EQ(mb.board_index->get(4), 1);

  // Closing and opening again makes the checks below read the files, not what the writes left in
  // memory.
  msgbase_close(bbs);
  ASSERT_TRUE(msgbase_open(bbs));
  EXPECT_EQ(mb.msg_count, 4);
  EXPECT_EQ(mb.high_msg, 4);
  ASSERT_EQ(msg_find_number(bbs, 4, FIND_EXACT), 4);
  EXPECT_EQ(mb.hdr.text_offset, shared);
  EXPECT_TRUE(mb.hdr.has(MSG_FORWARDED));
  EXPECT_EQ(text_at(mb.hdr.text_offset), "first\n");
  ASSERT_EQ(msg_find_number(bbs, 2, FIND_EXACT), 2);
  EXPECT_TRUE(mb.hdr.has(MSG_DELETED));
  ASSERT_EQ(msg_find_number(bbs, 3, FIND_EXACT), 3);
  EXPECT_EQ(text_at(mb.hdr.text_offset), "third\n");

  // Editing moves only this header's text.
  ASSERT_TRUE(hdr_read(bbs, 4));
  std::FILE* work = std::tmpfile();
  std::fputs("edited\n", work);
  std::rewind(work);
  // This appends the text and changes text_offset in the buffer only. The stored header 4 points
  // at the old text until hdr_write replaces it.
  ASSERT_TRUE(msg_save_text(bbs, work));
  std::fclose(work);
  ASSERT_TRUE(hdr_write(bbs, 4));
  ASSERT_TRUE(hdr_read(bbs, 4));
  EXPECT_EQ(text_at(mb.hdr.text_offset), "edited\n");
  // Message 1 shared its text with message 4 before the edit and must still show the old one,
  // which shows that the edit did not overwrite it in place.
  ASSERT_TRUE(hdr_read(bbs, 1));
  EXPECT_EQ(text_at(mb.hdr.text_offset), "first\n");
}

TEST_F(BaseTest, TornHeaderAfterItsTextLeavesTheBaseWhole) {
  // A crash while the header of message 3 was being written, cut at every
  // byte of its record: its text is in the file, unreferenced.
  write_base({{1, 1, "one\n"}, {2, 2, "two\n"}});
  ASSERT_TRUE(msgbase_init(bbs));
  ASSERT_TRUE(msgbase_open(bbs));
  ASSERT_TRUE(write_message(1, "lost\n"));
  msgbase_close(bbs);
  const std::string full_hdr = ts.dir.read("MSGHDR.MSG");
  const std::string full_txt = ts.dir.read("MSGTXT.MSG");
  ASSERT_EQ(full_hdr.size(), 3 * 128u);

  // Cut 0 leaves nothing of the third record and cut 127 all but its last byte. The file is 256 +
  // cut bytes long, so it holds two whole records in every round.
  for (size_t cut = 0; cut < 128; ++cut) {
    SCOPED_TRACE(cut);
    ts.dir.write("MSGHDR.MSG", full_hdr.substr(0, 2 * 128 + cut));
    ts.dir.write("MSGTXT.MSG", full_txt);
    // Each round starts up as a new run would, without the index of the round before.
    mb.board_index.reset();
    ASSERT_TRUE(msgbase_init(bbs));
    ASSERT_TRUE(msgbase_open(bbs));
    EXPECT_EQ(mb.msg_count, 2);
    EXPECT_EQ(mb.high_msg, 2);
    ASSERT_TRUE(write_message(2, "kept\n"));
    EXPECT_EQ(mb.hdr.msg_number, 3);
    // The text of the lost message stays in the file, and the new text goes after it, at the old
    // end of the file.
    EXPECT_EQ(mb.hdr.text_offset, static_cast<int32_t>(full_txt.size()));
    msgbase_close(bbs);
    // Exactly three records: the new header has taken the place of the torn bytes and was not put
    // after them, where it would stand off the 128-byte grid.
    EXPECT_EQ(ts.dir.read("MSGHDR.MSG").size(), 3 * 128u);
    ASSERT_TRUE(msgbase_open(bbs));
    EXPECT_EQ(mb.msg_count, 3);
    EXPECT_EQ(mb.high_msg, 3);
    ASSERT_EQ(msg_find_number(bbs, 3, FIND_EXACT), 3);
    EXPECT_EQ(mb.hdr.board, 2);
    EXPECT_EQ(text_at(mb.hdr.text_offset), "kept\n");
    msgbase_close(bbs);
  }
}

TEST_F(BaseTest, LastNumberTakenRefusesNewMessages) {
  // 65535 is the largest number a uint16_t holds; one more would wrap to 0, so the write has to be
  // refused.
  write_base({{65535, 1, "last\n"}});
  ASSERT_TRUE(msgbase_init(bbs));
  ASSERT_TRUE(msgbase_open(bbs));
  EXPECT_FALSE(write_message(1, "one more\n"));
  EXPECT_EQ(mb.msg_count, 1);
  EXPECT_EQ(mb.high_msg, 65535);
  msgbase_close(bbs);
  // No second header was stored, so the file agrees with the count of 1.
  EXPECT_EQ(ts.dir.read("MSGHDR.MSG").size(), 128u);
  EXPECT_NE(log().find("Message base is full"), std::string::npos);
}

TEST_F(BaseTest, DamagedHeadersAndTextsStayInsideTheFiles) {
  write_base({{1, 200, "a"}, {2, 1, "no nul"}});
  std::string hdrs = ts.dir.read("MSGHDR.MSG");
  hdrs[119] = '\x7F'; hdrs[122] = '\x7F';                  // text_offset far past the end
  // The top byte of the second record's text_offset; 0x80 sets the sign bit.
  hdrs[128 + 122] = '\x80';                                // a negative text_offset
  std::string txt = ts.dir.read("MSGTXT.MSG");
  ts.dir.write("MSGTXT.MSG", txt.substr(0, txt.size() - 1));  // last text lost its NUL
  // Five bytes are less than a record, so the count stays at 2 and position 3 cannot be read.
  ts.dir.write("MSGHDR.MSG", hdrs + std::string(5, '\xFF'));
  ASSERT_TRUE(msgbase_init(bbs));
  ASSERT_TRUE(msgbase_open(bbs));
  EXPECT_EQ(mb.msg_count, 2);
  ASSERT_TRUE(hdr_read(bbs, 1));
  EXPECT_EQ(board_mode(bbs, mb.hdr.board), BOARD_MODE_UNKNOWN);
  EXPECT_EQ(text_at(mb.hdr.text_offset), "");
  ASSERT_TRUE(hdr_read(bbs, 2));
  EXPECT_EQ(msg_text_at(bbs, mb.hdr.text_offset), nullptr);
  // Header 2 has lost its offset, so the true one is given here: the first text, "a" and its NUL,
  // takes bytes 0 and 1.
  EXPECT_EQ(text_at(2), "no nul");  // the text without NUL ends with the file
  EXPECT_FALSE(hdr_read(bbs, 3));
}

TEST_F(BaseTest, BoardsByNameModeAndCombinedSet) {
  // Fills board n, counted from 1, in slot n - 1, with one level for both reading and writing.
  auto board = [&](int n, const char* name, uint16_t flags, uint16_t read_level) {
    BoardDef& b = bbs.config.boards[n - 1];
    b.name = name;
    b.board_flags = flags;
    b.read_level = read_level;
    b.write_level = read_level;
  };
  board(1, "GENERAL", BOARD_ACTIVE, 0);
  board(2, "MAIL", BOARD_ACTIVE | BOARD_MAIL, 0);
  board(3, "SYSOP", BOARD_ACTIVE, 100);
  board(4, "OLD", 0, 0);
  board(6, "UNREACHABLE", BOARD_ACTIVE, 0);  // behind the empty slot 5
  // The count stops at the first slot without a name. Slots 1 to 4 are named and 5 is not, so it
  // is 4, though slot 6 is filled.
  config_count(bbs.config);
  ASSERT_EQ(bbs.config.board_count, 4);

  // Names match whole and with their case, so "mail" and "GENERA" find no board.
  struct Case {
    const char* name;
    int board, mode;
  } cases[] = {
      {"", 0, BOARD_MODE_ALL},          {"GENERAL", 1, BOARD_MODE_STANDARD},
      {"MAIL", 2, BOARD_MODE_MAIL},     {"mail", -1, BOARD_MODE_UNKNOWN},
      {"GENERA", -1, BOARD_MODE_UNKNOWN}, {"UNREACHABLE", -1, BOARD_MODE_UNKNOWN},
  };
  for (const auto& c : cases) {
    int b = board_find_name(bbs, c.name);
    EXPECT_EQ(b, c.board) << c.name;
    EXPECT_EQ(board_mode(bbs, b), c.mode) << c.name;
  }
  EXPECT_EQ(board_mode(bbs, 5), BOARD_MODE_UNKNOWN);
  EXPECT_EQ(board_mode(bbs, 129), BOARD_MODE_UNKNOWN);

  // Level 10 is enough for boards 1 and 2, which ask for 0, but not for board 3, which asks for
  // 100.
  bbs.user.set_privilege_level(10);
  combined_init(bbs);
  ASSERT_TRUE(mb.combined_boards);
  EXPECT_EQ(mb.combined_boards->size(), 128u);
  EXPECT_TRUE(mb.combined_boards->test(0));
  EXPECT_TRUE(mb.combined_boards->test(1));
  EXPECT_FALSE(mb.combined_boards->test(2));  // no access
  EXPECT_FALSE(mb.combined_boards->test(3));  // not active
  EXPECT_FALSE(mb.combined_boards->test(5));
  // The set is worked out for the user's level at the time of the call, so it is built again after
  // the level changes.
  bbs.user.set_privilege_level(255);
  combined_init(bbs);
  EXPECT_TRUE(mb.combined_boards->test(2));
}

// Two nodes on one message base, each with its own state of the run (a rig
// whose home is the first one's directory), posting at the same moment.
TEST(BaseNodes, TwoNodesPostingAtOnceGetTheirOwnNumbersAndTexts) {
  TestRig a, b;
  // Has to come before b's start-up, so that both nodes open the files in a's directory.
  b.bbs.session.home_dir = a.dir.path();
  a.dir.write("MSGHDR.MSG", "");
  a.dir.write("MSGTXT.MSG", "");
  // Each thread works on a rig of its own, so the files are all they share. A failed ASSERT ends
  // only the lambda it is in, and the join below is still reached.
  auto node = [](TestRig& t, char tag) {
    ASSERT_TRUE(msgbase_init(t.bbs));
    ASSERT_TRUE(msgbase_open(t.bbs));
    // The base stays open over all 200 messages, so each write has to allow for what the other
    // node added since the open.
    for (int i = 0; i < 200; ++i) {
      std::FILE* work = std::tmpfile();
      std::fprintf(work, "NODE %c MESSAGE %d\n", tag, i);
      std::rewind(work);
      t.bbs.msgbase.hdr = MsgHeader{};
      t.bbs.msgbase.hdr.board = 1;
      t.bbs.msgbase.hdr.msg_from = std::string("NODE ") + tag;
      EXPECT_TRUE(msg_write_new(t.bbs, work));
      std::fclose(work);
    }
    msgbase_close(t.bbs);
  };
  std::thread other([&] { node(b, 'B'); });
  node(a, 'A');
  other.join();

  // 400 whole headers with ascending numbers, each pointing at its own text.
  std::string hdrs = a.dir.read("MSGHDR.MSG"), txt = a.dir.read("MSGTXT.MSG");
  ASSERT_EQ(hdrs.size(), 400 * MSG_HEADER_SIZE);
  std::set<std::string> texts;
  for (size_t p = 0; p < 400; ++p) {
    MsgHeader h = MsgHeader::decode(reinterpret_cast<const uint8_t*>(hdrs.data()) + p * MSG_HEADER_SIZE, MSG_HEADER_SIZE);
    // Position p counted from 0 holds number p + 1, which rules out a number given twice, a gap
    // and a wrong order at once.
    EXPECT_EQ(h.msg_number, p + 1);
    ASSERT_GE(h.text_offset, 0);
    ASSERT_LT(static_cast<size_t>(h.text_offset), txt.size());
    std::string text = txt.substr(static_cast<size_t>(h.text_offset));
    text = text.substr(0, text.find('\0'));
    // Finding the prefix at 0 means the text starts with its own header's sender, so no header of
    // node A points at a text of node B.
    EXPECT_EQ(text.rfind(h.msg_from + " MESSAGE ", 0), 0u) << text;
    texts.insert(text);
  }
  // The 400 texts all differ, so none was lost and no two headers point at the same one.
  EXPECT_EQ(texts.size(), 400u);
}

}  // namespace
}  // namespace marlin
