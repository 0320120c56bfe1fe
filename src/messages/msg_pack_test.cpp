/*
 * Builds small message bases whose bytes are all known, packs them and reads the files back to
 * compare them with what went in. A Base writes the header, text and user files and keeps the
 * images and texts it wrote as the expected values. The table of cases drives one field-by-field
 * test, and further tests cover the network details, the dry run, automatic renumbering, a header
 * out of order, recovery and the keep rules. The clock is handed to the pack as fixed values, so
 * results do not depend on the day of the run.
 */
#include "messages/msg_pack.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/ftn_side.h"
#include "data/msg_header.h"
#include "data/msg_number_map.h"
#include "data/user_record.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

// Month, day, year. The dates below are counted back from this one: May 6 is 25 days of May and 15
// of June earlier, which makes 40. LATER lies five days ahead, for a message dated after the pack
// began.
constexpr PackedDate TODAY{6, 15, 24};
constexpr PackedTime NOW{3, 0, 0};
constexpr PackedDate DAYS_40{5, 6, 24};
constexpr PackedDate DAYS_10{6, 5, 24};
constexpr PackedDate DAYS_3{6, 12, 24};
constexpr PackedDate LATER{6, 20, 24};

// One row of a base to build. The defaults let a case spell out only what it is about: {2, 1,
// MSG_DELETED} is number 2 on board 1, deleted, three days old and answering nothing.
struct Msg {
  uint16_t number;
  uint8_t board = 1;
  uint8_t flags = 0;
  PackedDate date = DAYS_3;
  uint16_t reply_to = 0;
  // Must be lower than this message's own index, since the constructor looks up an offset and text
  // it has already stored. With -1 the message gets a text of its own.
  int shares = -1;  // index of the message whose text this one shares (a forwarded copy)
};

// A base in a temporary system directory, every field known, and a few
// users with their pointers; each text names its message and has a line end.
struct Base {
  TempDir dir;
  // These three vectors run parallel: the same index gives a message, the text it should show and
  // the header record written for it.
  std::vector<Msg> msgs;
  std::vector<std::string> texts;
  std::vector<ByteImage> images;

  // Writes the three files of the base. No number map is written, so the first pack of a Base is
  // generation 1.
  Base(std::vector<Msg> m, const std::vector<uint16_t>& pointers) : msgs(std::move(m)) {
    // No header points to these 30 bytes (29 and a NUL), so the first message's text starts at
    // offset 30 and the pack has to move it. Were they copied along, the size check on the packed
    // text file would fail.
    std::string hdrs, txt = "stray text before the first\r\n";
    txt.push_back('\0');
    std::vector<int32_t> offsets;
    for (size_t i = 0; i < msgs.size(); ++i) {
      const Msg& g = msgs[i];
      std::string text = "Text of #" + std::to_string(g.number) + "\r\nsecond line\r\n";
      int32_t offset = static_cast<int32_t>(txt.size());
      // A forwarded copy adds nothing to the text file: its header gets the same offset as the
      // earlier message.
      if (g.shares >= 0) {
        offset = offsets[static_cast<size_t>(g.shares)];
        text = texts[static_cast<size_t>(g.shares)];
      } else {
        txt += text;
        txt.push_back('\0');
        // Text that no header points to follows each message's own, so a pack that copied
        // everything up to the next offset would leave the file too large.
        txt += "an edited text left behind";
        txt.push_back('\0');
      }
      offsets.push_back(offset);
      texts.push_back(text);
      MsgHeader h;
      h.msg_number = g.number;
      h.board = g.board;
      h.msg_date = g.date;
      h.msg_time = {1, 2, 3};
      h.msg_from = "FROM " + std::to_string(i);
      h.msg_to = "TO " + std::to_string(i);
      h.subject = "SUBJECT " + std::to_string(g.number);
      h.reply_to = g.reply_to;
      // Counts, names and reserved bytes differ from row to row, so a record that ended up in
      // another's place shows in the byte comparison.
      h.read_count = static_cast<uint16_t>(7 + i);
      h.msg_password = i % 2 ? "PW" : "";
      h.msg_flags = static_cast<uint8_t>(g.flags | 0x10);  // a bit without meaning rides along
      h.text_offset = offset;
      for (size_t r = 0; r < msghdr::RESERVED_WIDTH; ++r) h.image.set_u8(msghdr::RESERVED + r, static_cast<uint8_t>(0xA0 + i + r));
      // Kept as the expected record, against which the packed header is compared byte by byte.
      images.push_back(h.encode());
      hdrs.append(reinterpret_cast<const char*>(images.back().data()), MSG_HEADER_SIZE);
    }
    dir.write("MSGHDR.MSG", hdrs);
    dir.write("MSGTXT.MSG", txt);
    std::string users;
    for (size_t i = 0; i < pointers.size(); ++i) {
      UserRecord u;
      u.set_name("USER " + std::to_string(i));
      u.set_high_msg_read(pointers[i]);
      u.image.set_u8(280, 0x5A);  // the reserved tail rides along
      users.append(reinterpret_cast<const char*>(u.image.data()), USER_RECORD_SIZE);
    }
    users += "torn";  // a partial record at the end stays for the next append
    dir.write("USERLOG.DAT", users);
    ::chmod(dir.file("USERLOG.DAT").c_str(), 0600);
  }

  // Runs the pack with the fixed clock. Nothing else holds the base in these tests, so a short
  // wait for the locks is enough.
  PackResult pack(bool renumber, const BoardSettings& settings = {}, bool dry_run = false) {
    PackOptions o;
    o.renumber = renumber;
    o.dry_run = dry_run;
    o.settings = settings;
    o.today = TODAY;
    o.now = NOW;
    o.wait_ms = 100;
    return msg_pack(dir.path(), o);
  }
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Settings that do
// not parse fail the test, which then goes on with the defaults.
BoardSettings settings_of(const std::string& text) {
  std::string error;
  std::optional<BoardSettings> s = parse_board_settings(text, &error);
  EXPECT_TRUE(s) << error;
  return s.value_or(BoardSettings{});
}

// `kept`, `numbers` and `replies` run parallel, one entry for each surviving message; `pointers`
// and `pointers_after` likewise, one for each user.
struct Case {
  const char* name;
  std::vector<Msg> msgs;
  const char* settings;
  bool renumber;
  std::vector<uint16_t> kept;          // old numbers, in order
  std::vector<uint16_t> numbers;       // their numbers after the pack
  std::vector<uint16_t> replies;       // their reply links after the pack
  std::vector<uint16_t> pointers;      // users' high_msg_read before
  std::vector<uint16_t> pointers_after;
};

// A user's pointer goes to the new number of the last kept message at or below it, or to 0 if
// there is none: with 1 and 3 kept as 1 and 2, a pointer of 2 becomes 1 and 9 becomes 2. A reply
// link to a message that is gone becomes 0. Private messages do not count towards max_messages, so
// a limit of 2 keeps 4 and 5 beside private 6.
const Case CASES[] = {
    {"deleted in the middle, kept numbers",
     {{1}, {2, 1, MSG_DELETED}, {3}},
     "", false, {1, 3}, {1, 3}, {0, 0}, {0, 1, 2, 3, 9}, {0, 1, 1, 3, 3}},
    {"deleted in the middle, renumbered",
     {{1}, {2, 1, MSG_DELETED}, {3}},
     "", true, {1, 3}, {1, 2}, {0, 0}, {0, 1, 2, 3, 9}, {0, 1, 1, 2, 2}},
    {"deleted at both ends, so the highest number goes down",
     {{4, 1, MSG_DELETED}, {5}, {6}, {7, 1, MSG_DELETED}},
     "", false, {5, 6}, {5, 6}, {0, 0}, {3, 4, 5, 7, 65535}, {0, 0, 5, 6, 6}},
    {"a board over its count keeps its newest, other boards untouched",
     {{1}, {2}, {3, 2}, {4}, {5}, {6, 1, MSG_PRIVATE}},
     "board 1\nmax_messages 2\n", true, {3, 4, 5, 6}, {1, 2, 3, 4}, {0, 0, 0, 0}, {2, 3, 4}, {0, 1, 2}},
    {"messages past their age; one dated after the start stays",
     {{1, 1, 0, DAYS_40}, {2, 1, 0, DAYS_10}, {3, 1, 0, LATER}, {4, 2, 0, DAYS_40}},
     "board 1\nmax_days 30\n", false, {2, 3, 4}, {2, 3, 4}, {0, 0, 0}, {1}, {0}},
    {"private mail: read and old goes, unread stays however old",
     {{1, 3, MSG_PRIVATE | MSG_RECEIVED, DAYS_10},
      {2, 3, MSG_PRIVATE, DAYS_40},
      {3, 3, MSG_PRIVATE | MSG_RECEIVED, DAYS_3},
      {4, 3, MSG_PRIVATE | MSG_RECEIVED, DAYS_40}},
     "board 3\nmail_days 7\nmax_messages 1\n", true, {2, 3}, {1, 2}, {0, 0}, {1, 2, 4}, {0, 1, 2}},
    {"reply chains across a removed message",
     {{10}, {11, 1, MSG_DELETED, DAYS_3, 10}, {12, 1, 0, DAYS_3, 11}, {13, 1, 0, DAYS_3, 10}, {14, 1, 0, DAYS_3, 99}},
     "", true, {10, 12, 13, 14}, {1, 2, 3, 4}, {0, 0, 1, 0}, {11, 12}, {1, 2}},
    {"a forwarded copy keeps sharing its original's text",
     {{1}, {2, 1, MSG_FORWARDED, DAYS_3, 0, 0}, {3, 1, MSG_DELETED}},
     "", true, {1, 2}, {1, 2}, {0, 0}, {3}, {2}},
    {"everything removed",
     {{1, 1, MSG_DELETED}, {2, 1, MSG_DELETED}},
     "", false, {}, {}, {}, {2}, {0}},
};

// The network details beside the base follow their messages: a removed
// message's go, the kept ones' take the new numbers, and a pack killed
// before its switch leaves the old file.
TEST(MsgPack, NetworkDetailsFollowTheirMessages) {
  Base b({{1}, {2, 1, MSG_DELETED}, {3}, {4}}, {});
  std::vector<FtnSide> records;
  // The deleted #2 gets a record too, so that its removal can be seen.
  for (uint16_t n : {1, 2, 3, 4}) {
    FtnSide side;
    side.number = n;
    side.flags = SIDE_FROM_NETWORK;
    side.msgid = "1:2/3 " + std::to_string(n);
    records.push_back(side);
  }
  ASSERT_TRUE(ftn_side_append(b.dir.path(), records));
  ASSERT_TRUE(b.pack(true).ok);
  std::map<uint16_t, FtnSide> side = ftn_side_read(b.dir.path());
  // Old numbers 1, 3 and 4 are now 1, 2 and 3, while each msgid still names the old number, so
  // entry 2 must hold the msgid of old #3. The size is asserted first because looking up a missing
  // key in a map would add an empty entry.
  ASSERT_EQ(side.size(), 3u);
  EXPECT_EQ(side[1].msgid, "1:2/3 1");
  EXPECT_EQ(side[2].msgid, "1:2/3 3");
  EXPECT_EQ(side[3].msgid, "1:2/3 4");
  EXPECT_EQ(side[3].number, 3);
  EXPECT_FALSE(file_exists(b.dir.file(FTN_SIDE_NEW)));

  // Staged but never committed: rolled back, the file as it was.
  const std::string before = b.dir.read(FTN_SIDE_FILE);
  b.dir.write(FTN_SIDE_NEW, "half a pack");
  EXPECT_EQ(msg_pack_recover(b.dir.path(), 100), PackRecovery::rolled_back);
  EXPECT_EQ(b.dir.read(FTN_SIDE_FILE), before);
  EXPECT_FALSE(file_exists(b.dir.file(FTN_SIDE_NEW)));
}

TEST(MsgPack, PacksEachBaseFieldByField) {
  // A failed ASSERT leaves the whole test, so the cases after it do not run; a failed EXPECT lets
  // them go on.
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    Base base(c.msgs, c.pointers);
    const std::string users_before = base.dir.read("USERLOG.DAT");
    PackResult r = base.pack(c.renumber, settings_of(c.settings));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.after, static_cast<int>(c.kept.size()));
    EXPECT_EQ(r.renumbered, c.renumber);

    const std::string hdrs = base.dir.read("MSGHDR.MSG"), txt = base.dir.read("MSGTXT.MSG");
    // Asserted because the records below are read through raw pointers into this string.
    ASSERT_EQ(hdrs.size(), c.kept.size() * MSG_HEADER_SIZE);
    // Keyed by offset, so a text that two headers share is counted once.
    std::map<int32_t, std::string> distinct;
    for (size_t k = 0; k < c.kept.size(); ++k) {
      // Finds the row by its old number. The search has no end check, so each number in `kept`
      // must be among the case's messages.
      size_t i = 0;
      while (base.msgs[i].number != c.kept[k]) ++i;
      const uint8_t* rec = reinterpret_cast<const uint8_t*>(hdrs.data()) + k * MSG_HEADER_SIZE;
      MsgHeader h = MsgHeader::decode(rec, MSG_HEADER_SIZE);
      EXPECT_EQ(h.msg_number, c.numbers[k]) << "kept #" << c.kept[k];
      EXPECT_EQ(h.reply_to, c.replies[k]) << "kept #" << c.kept[k];
      // Every other byte of the record is the one it had.
      for (size_t b = 0; b < MSG_HEADER_SIZE; ++b) {
        // The pack may rewrite just three fields: the number in the first two bytes, the reply
        // link and the text offset. A change to any other byte is an error.
        const bool moved = b < 2 || (b >= msghdr::REPLY_TO && b < msghdr::REPLY_TO + 2) ||
                           (b >= msghdr::TEXT_OFFSET && b < msghdr::TEXT_OFFSET + 4);
        if (!moved) {
          EXPECT_EQ(rec[b], base.images[i].u8(b)) << "kept #" << c.kept[k] << " byte " << b;
        }
      }
      ASSERT_GE(h.text_offset, 0);
      ASSERT_LT(static_cast<size_t>(h.text_offset), txt.size());
      // The c_str() cuts the rest of the file at the first NUL, which leaves this message's text
      // alone.
      const std::string text = txt.substr(static_cast<size_t>(h.text_offset)).c_str();
      EXPECT_EQ(text, base.texts[i]) << "kept #" << c.kept[k];
      distinct[h.text_offset] = text;
    }
    // Only the kept texts, each once, each with its NUL.
    size_t expected = 0;
    // For a forwarded copy sharing its original's offset this gives 26 bytes: the 25 of "Text of
    // #1" with its second line and line ends, and one NUL. With everything removed it gives 0.
    for (const auto& [offset, text] : distinct) expected += text.size() + 1;
    EXPECT_EQ(txt.size(), expected);
    EXPECT_EQ(r.txt_after, expected);

    const std::string users = base.dir.read("USERLOG.DAT");
    ASSERT_EQ(users.size(), users_before.size());
    EXPECT_EQ(users.substr(users.size() - 4), "torn");
    for (size_t u = 0; u < c.pointers.size(); ++u) {
      UserRecord record;
      record.image = ByteImage(reinterpret_cast<const uint8_t*>(users.data()) + u * USER_RECORD_SIZE,
                               USER_RECORD_SIZE, USER_RECORD_SIZE);
      EXPECT_EQ(record.high_msg_read(), c.pointers_after[u]) << "user " << u << " at " << c.pointers[u];
      // With the old pointer put back, the record must equal the one before the pack, which proves
      // that nothing but the pointer changed.
      record.set_high_msg_read(c.pointers[u]);
      EXPECT_EQ(0, std::memcmp(record.image.data(), users_before.data() + u * USER_RECORD_SIZE, USER_RECORD_SIZE));
    }
    struct stat st {};
    // The user log is replaced by a newly written file, so the mode set by the constructor lasts
    // only if the pack carries it over.
    ASSERT_EQ(::stat(base.dir.file("USERLOG.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the user log keeps its owner-only mode";
    for (const char* left : {"MSGHDR.NEW", "MSGTXT.NEW", "USERLOG.NEW", "MSGNUM.NEW", "MSGPACK.JNL"})
      EXPECT_FALSE(file_exists(base.dir.file(left))) << left;
    std::optional<MsgNumberMap> map = msg_map_read(base.dir.file(MSG_NUMBER_MAP));
    ASSERT_TRUE(map);
    // The map lists the old numbers of the kept messages in order, whether or not the pack
    // renumbered them.
    EXPECT_EQ(map->kept, c.kept);
    EXPECT_EQ(map->generation, 1u);
  }
}

TEST(MsgPack, DryRunGivesTheFiguresAndChangesNothing) {
  Base base({{1}, {2, 1, MSG_DELETED}, {3, 2}}, {2});
  const std::string hdrs = base.dir.read("MSGHDR.MSG"), txt = base.dir.read("MSGTXT.MSG"),
                    users = base.dir.read("USERLOG.DAT");
  // The dry run comes first, on the same base, so both runs start from the same files and their
  // figures can be compared.
  PackResult dry = base.pack(true, {}, true);
  ASSERT_TRUE(dry.ok) << dry.error;
  EXPECT_EQ(base.dir.read("MSGHDR.MSG"), hdrs);
  EXPECT_EQ(base.dir.read("MSGTXT.MSG"), txt);
  EXPECT_EQ(base.dir.read("USERLOG.DAT"), users);
  EXPECT_FALSE(file_exists(base.dir.file(MSG_NUMBER_MAP)));
  PackResult real = base.pack(true);
  ASSERT_TRUE(real.ok) << real.error;
  EXPECT_EQ(dry.before, 3);
  for (auto [a, b] : {std::pair{dry.after, real.after}, {dry.deleted, real.deleted}}) EXPECT_EQ(a, b);
  EXPECT_EQ(dry.txt_after, real.txt_after);
  // Board 1 had two messages and loses the deleted #2; board 2 keeps its only one.
  EXPECT_EQ(dry.boards.at(1).after, 1);
  EXPECT_EQ(dry.boards.at(2).after, 1);
  EXPECT_EQ(dry.boards.at(1).text_after, real.boards.at(1).text_after);
}

TEST(MsgPack, RenumbersByItselfAboveTheThresholdAndEachPackIsAGeneration) {
  // The second number is one above the threshold, so the pack renumbers although it was not asked
  // to. The messages become 1 and 2, which leaves the second pack nothing to renumber, yet it
  // still counts as a new generation.
  Base base({{RENUMBER_ABOVE}, {static_cast<uint16_t>(RENUMBER_ABOVE + 1)}}, {RENUMBER_ABOVE});
  PackResult first = base.pack(false);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_TRUE(first.renumbered);
  EXPECT_EQ(first.high_after, 2);
  PackResult second = base.pack(false);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_FALSE(second.renumbered);
  EXPECT_EQ(second.generation, 2u);
}

TEST(MsgPack, AHeaderOutOfOrderStopsThePackWithNothingChanged) {
  // Numbers must rise from header to header. Here 3 follows 5, and as the error counts headers
  // from 1, it names header 2.
  Base base({{5}, {3}}, {});
  const std::string hdrs = base.dir.read("MSGHDR.MSG");
  PackResult r = base.pack(true);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("out of order at header 2"), std::string::npos) << r.error;
  EXPECT_EQ(base.dir.read("MSGHDR.MSG"), hdrs);
}

TEST(MsgPack, RecoveryFinishesACommittedSwitchAndUndoesAnUnfinishedOne) {
  // Unfinished: new files beside the old, no journal. The old base stands.
  Base undone({{1}, {2, 1, MSG_DELETED}}, {2});
  const std::string hdrs = undone.dir.read("MSGHDR.MSG");
  // Only two of the staged files are there, as after a crash partway through, so the rollback has
  // to cope with the others missing.
  undone.dir.write("MSGHDR.NEW", "half");
  undone.dir.write("USERLOG.NEW", "half");
  EXPECT_EQ(msg_pack_recover(undone.dir.path(), 100), PackRecovery::rolled_back);
  EXPECT_EQ(undone.dir.read("MSGHDR.MSG"), hdrs);
  EXPECT_FALSE(file_exists(undone.dir.file("MSGHDR.NEW")));
  EXPECT_FALSE(file_exists(undone.dir.file("USERLOG.NEW")));
  // A second recovery finds nothing to do, so it can be run at every start.
  EXPECT_EQ(msg_pack_recover(undone.dir.path(), 100), PackRecovery::none);

  // Committed, the user log already switched, the rest not: finished.
  Base done({{1}}, {1});
  done.dir.write("MSGPACK.JNL", "switch\r\n");
  // One letter is enough for each file, since finishing the switch renames the files and the test
  // only has to tell them apart. USERLOG.NEW is left out to stand for a rename already made.
  done.dir.write("MSGHDR.NEW", "H");
  done.dir.write("MSGTXT.NEW", "T");
  done.dir.write("MSGNUM.NEW", "M");
  EXPECT_EQ(msg_pack_recover(done.dir.path(), 100), PackRecovery::finished);
  EXPECT_EQ(done.dir.read("MSGHDR.MSG"), "H");
  EXPECT_EQ(done.dir.read("MSGTXT.MSG"), "T");
  EXPECT_EQ(done.dir.read(MSG_NUMBER_MAP), "M");
  EXPECT_FALSE(file_exists(done.dir.file("MSGPACK.JNL")));
}

TEST(MsgPack, KeepRulesTakeNothingWrittenSinceTheStart) {
  // Calls the keep rules directly, without any files. #2 has today's date and time 2, before NOW
  // at 3, and #3 has time 4, after it. #1 is 40 days old against a limit of 1.
  const std::vector<PackEntry> entries = {
      {1, 1, DAYS_40, {}, 0}, {2, 1, TODAY, {2, 0, 0}, 0}, {3, 1, TODAY, {4, 0, 0}, 0}, {4, 1, {0, 0, 0}, {}, 0}};
  // The result has one flag for each entry, in the same order, true for a message that stays.
  std::vector<bool> keep = pack_keep(entries, settings_of("board 1\nmax_days 1\nmax_messages 1\n"), TODAY, NOW);
  // #3 was written after the start and #4 has no date to judge it by: both
  // stay, and fill the board's count, so #2 goes by the count, #1 by its age.
  EXPECT_EQ(keep, (std::vector<bool>{false, false, true, true}));
}

}  // namespace
}  // namespace marlin
