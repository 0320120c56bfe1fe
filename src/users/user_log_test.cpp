/*
 * Checks the fixed byte layout of a user record, then the operations of the user log on top of it:
 * index, find, load, save, append, call count and start-up. Most tests write USERLOG.DAT whole
 * into the rig's directory, build the index if the operation leans on it, run the operation and
 * compare the returned record number with the state in memory and the bytes on disk. Record
 * numbers start at 1, so 0 is free to mean a miss or a failure. The tests at the end put two
 * holders on one file to check that they keep out of each other's way.
 */
#include "users/user_log.h"

#include <gtest/gtest.h>
#include <thread>
#include <set>
#include <fcntl.h>

#include "testing/test_rig.h"
#include "platform/unique_fd.h"
#include "platform/file_lock.h"
#include "data/config.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

// A record set byte by byte at the offsets of the file layout.
std::vector<uint8_t> record_fixture() {
  std::vector<uint8_t> b(USER_RECORD_SIZE, 0);
  // Copies the characters without a terminator; the zero fill above supplies it.
  auto put = [&](size_t off, const std::string& s) { std::copy(s.begin(), s.end(), b.begin() + off); };
  // Low byte first: 0x8001 at 124 becomes 0x01 at 124 and 0x80 at 125.
  auto put16 = [&](size_t off, unsigned v) {
    b[off] = v & 0xFF;
    b[off + 1] = (v >> 8) & 0xFF;
  };
  put(0, "JOHN SMITH");
  put(32, "12 HIGH ST");
  put(64, "SPRINGFIELD, IL");
  put(96, "555-1234");
  b[110] = 7, b[111] = 4, b[112] = 89;
  put(113, "SECRET");
  put16(122, 255);
  put16(124, 0x8001);
  put16(126, 0x0102);
  put16(128, 60);
  put16(130, 3);
  put16(132, 5);
  put16(134, 0x00DC);
  put16(136, 80);
  put16(138, 24);
  // These three bytes fill their field to the end with no terminator, and the next word follows at
  // the odd offset 143.
  b[140] = 0x1B, b[141] = '[', b[142] = 'J';
  put16(143, 0x0086);
  put16(145, 0xF00F);
  put16(147, 412);
  b[149] = 12, b[150] = 31, b[151] = 99;
  b[152] = 23, b[153] = 59, b[154] = 58;
  put16(155, 2);
  put16(157, 1234);
  put16(159, 11);
  put16(161, 12);
  put16(163, 13);
  put16(165, 14);
  put(167, "LOGON.SCL");
  b[207] = 0x78, b[208] = 0x56, b[209] = 0x34, b[210] = 0x12;
  // No getter below reads these bytes. The changing pattern (211 * 7 = 1477, kept as 0xC5) lets
  // the final comparison notice a tail that was dropped or shifted.
  for (size_t i = 211; i < 281; ++i) b[i] = static_cast<uint8_t>(i * 7);
  return b;
}

// Neighbouring fields hold different values, such as 11, 12, 13 and 14 for the four counters, so a
// getter reading at the wrong offset gives a wrong number.
TEST(UserRecord, FixtureDecodesFieldByFieldAndReencodesByteIdentical) {
  std::vector<uint8_t> bytes = record_fixture();
  UserRecord r = user_record_from_bytes(bytes.data(), bytes.size());
  EXPECT_EQ(r.name(), "JOHN SMITH");
  EXPECT_EQ(r.street_address(), "12 HIGH ST");
  EXPECT_EQ(r.city_state(), "SPRINGFIELD, IL");
  EXPECT_EQ(r.phone_number(), "555-1234");
  EXPECT_EQ(r.first_call_date().month, 7);
  EXPECT_EQ(r.first_call_date().day, 4);
  EXPECT_EQ(r.first_call_date().year, 89);
  EXPECT_EQ(r.password(), "SECRET");
  EXPECT_EQ(r.privilege_level(), 255);
  EXPECT_EQ(r.auth1_flags(), 0x8001);
  EXPECT_EQ(r.auth2_flags(), 0x0102);
  EXPECT_EQ(r.time_limit(), 60);
  EXPECT_EQ(r.logons_per_day(), 3);
  EXPECT_EQ(r.terminal_nulls(), 5);
  EXPECT_EQ(r.terminal_flags(), 0x00DC);
  EXPECT_EQ(r.terminal_width(), 80);
  EXPECT_EQ(r.terminal_lines(), 24);
  EXPECT_EQ(r.terminal_code(), std::string("\x1B[J"));
  EXPECT_EQ(r.user_flags(), USER_EXPERT | USER_LOGON2_SEEN | USER_PASSWORD_WARNING);
  EXPECT_EQ(r.user_flags2(), 0xF00F);
  EXPECT_EQ(r.total_logons(), 412);
  EXPECT_EQ(r.last_call_date().month, 12);
  EXPECT_EQ(r.last_call_date().day, 31);
  EXPECT_EQ(r.last_call_date().year, 99);
  EXPECT_EQ(r.last_call_time().hour, 23);
  EXPECT_EQ(r.last_call_time().minute, 59);
  EXPECT_EQ(r.last_call_time().second, 58);
  EXPECT_EQ(r.calls_today(), 2);
  EXPECT_EQ(r.high_msg_read(), 1234);
  EXPECT_EQ(r.msgs_received(), 11);
  EXPECT_EQ(r.msgs_sent(), 12);
  EXPECT_EQ(r.files_uploaded(), 13);
  EXPECT_EQ(r.files_downloaded(), 14);
  EXPECT_EQ(r.logon_command(), "LOGON.SCL");
  EXPECT_EQ(r.system_calls(), 0x12345678u);

  // Writing every field back with its own value changes no byte.
  UserRecord w = r;
  w.set_name(r.name());
  w.set_street_address(r.street_address());
  w.set_city_state(r.city_state());
  w.set_phone_number(r.phone_number());
  w.set_first_call_date(r.first_call_date());
  w.set_password(r.password());
  w.set_privilege_level(r.privilege_level());
  w.set_terminal_code(r.terminal_code());
  w.set_user_flags(r.user_flags());
  w.set_last_call_date(r.last_call_date());
  w.set_last_call_time(r.last_call_time());
  w.set_logon_command(r.logon_command());
  w.set_system_calls(r.system_calls());
  // Compares the whole image, so the bytes after each short text and the tail from 211 on have to
  // survive the setters as well.
  EXPECT_EQ(w.image.bytes(), bytes);
}

// Reading and writing have different limits: a getter may return the full width of a field, while
// the name and password setters keep one byte back for the terminator.
TEST(UserRecord, NamesStayInsideTheirField) {
  std::vector<uint8_t> bytes(USER_RECORD_SIZE, 'X');  // no terminator anywhere
  UserRecord r = user_record_from_bytes(bytes.data(), bytes.size());
  EXPECT_EQ(r.name(), std::string(32, 'X'));
  EXPECT_EQ(r.password(), std::string(9, 'X'));
  EXPECT_EQ(r.terminal_code(), "XXX");

  // 50 characters are cut to 31, and the terminator goes into offset 31, the last byte of the
  // name.
  r.set_name(std::string(50, 'N'));
  EXPECT_EQ(r.name(), std::string(31, 'N'));
  EXPECT_EQ(r.image.u8(31), 0);
  EXPECT_EQ(r.image.u8(32), 'X');  // the next field is untouched
  // The password has the 9 bytes 113 to 121, so 8 characters and a terminator fit; 122 already
  // belongs to the privilege level.
  r.set_password("TOOLONGPASSWORD");
  EXPECT_EQ(r.password(), "TOOLONGP");
  EXPECT_EQ(r.image.u8(122), 'X');
}

TEST(UserLog, NameKeyStopsAtTheTerminator) {
  // The explicit length 5 keeps the embedded zero and the CD behind it in the string; without it
  // the constructor would stop at AB and the test would prove nothing.
  EXPECT_EQ(name_key(std::string("AB\0CD", 5)), name_key("AB"));
  EXPECT_NE(name_key("AB"), name_key("BA"));
  EXPECT_NE(name_key("AB"), name_key("ab"));
  // Different names can have equal keys, so a key match alone never identifies a user.
  EXPECT_EQ(name_key("A ACRKVW"), name_key("A AYFRQA"));  // the pair of a shared key below
}

TEST(UserLog, RecordCountTakesWholeRecordsOnly) {
  EXPECT_EQ(user_record_count(0), 0);
  // One byte short of the first whole record.
  EXPECT_EQ(user_record_count(280), 0);
  EXPECT_EQ(user_record_count(281 * 3 + 100), 3);
  // 70000 records would wrap to 4464 in a 16-bit record number; the count stops at 65535 instead.
  EXPECT_EQ(user_record_count(281ull * 70000), 65535);
}

// The framework makes a new fixture for each test, so no log, index or current record carries
// over. The rig is declared before the reference into it because members are set up in that order.
struct UserLogTest : ::testing::Test {
  TestRig t;
  RigRun& bbs = t.bbs;
};

TEST_F(UserLogTest, FindConfirmsEachCandidateByFullName) {
  // The first two names share an index key; "ab" differs from "AB" only in case.
  write_user_log(t, {test_user("SYSOP"), test_user("A ACRKVW"), test_user("AB"), test_user("ab"),
                     test_user("A AYFRQA")});
  ASSERT_TRUE(user_index_build(bbs));
  EXPECT_EQ(bbs.userlog.index.filled(), 5u);
  EXPECT_EQ(bbs.userlog.index.capacity, 15u);

  // The counter runs on over the whole life of the log state, so the test takes the difference
  // around one find.
  uint64_t before = bbs.userlog.records_read;
  EXPECT_EQ(user_find(bbs, "A AYFRQA"), 5);
  EXPECT_EQ(bbs.userlog.records_read - before, 2u);  // the first candidate, then the right one
  EXPECT_EQ(bbs.user.name(), "A AYFRQA");
  EXPECT_EQ(bbs.userlog.current, 5);
  EXPECT_EQ(user_find(bbs, "A ACRKVW"), 2);

  EXPECT_EQ(user_find(bbs, "AB"), 3);
  EXPECT_EQ(user_find(bbs, "ab"), 4);
  // Neither AB nor ab matches, as the comparison keeps case.
  EXPECT_EQ(user_find(bbs, "Ab"), 0);
  EXPECT_EQ(bbs.userlog.current, 4);  // a miss keeps the record number
  EXPECT_EQ(bbs.user.name(), "ab");   // ... and the record it held
  EXPECT_FALSE(bbs.userlog.file);     // closed after every operation
}

TEST_F(UserLogTest, BlockReadTakesTheWholeRecordsThatAreThere) {
  // The 7 bytes of tail follow three whole records and must not be counted as a fourth.
  write_user_log(t, {test_user("SYSOP"), test_user("TWO"), test_user("THREE")}, "partial");
  ASSERT_TRUE(user_log_open(bbs));
  std::vector<uint8_t> block(4 * USER_RECORD_SIZE);
  // The block has room for four records, but from record 2 on there are two, and the return value
  // is the number of whole records delivered.
  EXPECT_EQ(user_read_block(bbs.userlog, 2, block), 2u);
  // The name is at offset 0 of a record, so the text at the start of each slot shows which record
  // landed there.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data())), "TWO");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + USER_RECORD_SIZE)), "THREE");
  EXPECT_EQ(user_read_block(bbs.userlog, 1, block), 3u);
  // Record 4 would begin at the partial tail, and 0 is no record number; both give an empty read.
  EXPECT_EQ(user_read_block(bbs.userlog, 4, block), 0u);
  EXPECT_EQ(user_read_block(bbs.userlog, 0, block), 0u);
  user_log_close(bbs);
  // The read does not open the log by itself: once closed, even a record that exists yields
  // nothing.
  EXPECT_EQ(user_read_block(bbs.userlog, 1, block), 0u);
}

TEST_F(UserLogTest, RenamedRecordMovesToItsNewKey) {
  write_user_log(t, {test_user("SYSOP"), test_user("OLD NAME")});
  ASSERT_TRUE(user_index_build(bbs));
  bbs.user = test_user("NEW NAME");
  // Saving under a different name has to update the index too, since the test does not rebuild it
  // before the two finds.
  EXPECT_EQ(user_save(bbs, 2), 2);
  EXPECT_EQ(user_find(bbs, "OLD NAME"), 0);
  EXPECT_EQ(user_find(bbs, "NEW NAME"), 2);
}

TEST_F(UserLogTest, FindSkipsIndexEntriesBeyondTheFile) {
  write_user_log(t, {test_user("SYSOP"), test_user("GONE")});
  ASSERT_TRUE(user_index_build(bbs));
  write_user_log(t, {test_user("SYSOP")});  // cut short by an outside program
  // The index still lists record 2 while the file now ends after record 1, so the stale entry must
  // end as a miss.
  EXPECT_EQ(user_find(bbs, "GONE"), 0);
}

TEST_F(UserLogTest, FindSeesRecordsAppendedByOtherPrograms) {
  write_user_log(t, {test_user("SYSOP")});
  ASSERT_TRUE(user_index_build(bbs));
  write_user_log(t, {test_user("SYSOP"), test_user("NEW ONE")});  // the user log editor added one
  // The reverse case: the index was built for one record, and the find must notice that the file
  // has grown.
  EXPECT_EQ(user_find(bbs, "NEW ONE"), 2);
}

TEST_F(UserLogTest, LoadBeyondTheEndLeavesTheRecordAsItWas) {
  write_user_log(t, {test_user("SYSOP")});
  ASSERT_TRUE(user_index_build(bbs));
  bbs.user = test_user("KEEP ME");
  // The number asked for comes back although nothing was loaded, so a nonzero result alone does
  // not prove that the current record changed.
  EXPECT_EQ(user_load(bbs, 5), 5);
  EXPECT_EQ(bbs.user.name(), "KEEP ME");
  EXPECT_EQ(user_load(bbs, 1), 1);
  EXPECT_EQ(bbs.user.name(), "SYSOP");
}

TEST_F(UserLogTest, SaveOverwritesAPartialTailAndIndexesTheNewRecord) {
  write_user_log(t, {test_user("SYSOP"), test_user("JANE DOE")}, std::string(100, '\x55'));
  ASSERT_TRUE(user_index_build(bbs));
  EXPECT_EQ(bbs.userlog.count, 2);
  UserRecord fresh = test_user("NEW USER");
  // Offset 280 is the last byte of a record; a nonzero value there exposes a write that is one
  // byte short.
  fresh.image.set_u8(280, 0xAA);
  bbs.user = fresh;
  // Saving at count + 1 appends. The new record starts where the 100 stray bytes were and covers
  // them, which gives exactly 3 * 281 = 843 bytes.
  EXPECT_EQ(user_save(bbs, bbs.userlog.count + 1), 3);
  EXPECT_EQ(bbs.userlog.count, 3);
  std::string file = t.dir.read("USERLOG.DAT");
  ASSERT_EQ(file.size(), 3 * USER_RECORD_SIZE);
  EXPECT_EQ(file.substr(2 * USER_RECORD_SIZE), user_log_bytes({fresh}));
  // Replaces the record in memory, so the find has to get the name through the index and the file.
  bbs.user = test_user("OTHER");
  EXPECT_EQ(user_find(bbs, "NEW USER"), 3);
}

TEST_F(UserLogTest, SaveOfRecordZeroWritesNothing) {
  write_user_log(t, {test_user("SYSOP")});
  bbs.user = test_user("INTRUDER");
  EXPECT_EQ(user_save(bbs, 0), 0);
  EXPECT_EQ(t.dir.read("USERLOG.DAT"), user_log_bytes({test_user("SYSOP")}));
}

TEST_F(UserLogTest, MissingFileFailsEveryOperation) {
  EXPECT_FALSE(user_index_build(bbs));
  EXPECT_EQ(user_find(bbs, "SYSOP"), 0);
  EXPECT_EQ(user_load(bbs, 1), 0);
  EXPECT_EQ(user_save(bbs, 1), 0);
  EXPECT_FALSE(file_exists(t.dir.file("USERLOG.DAT")));  // never created
}

TEST_F(UserLogTest, SystemCallsKeepsAllThirtyTwoBits) {
  UserRecord sysop = test_user("SYSOP");
  // 70000 needs more than 16 bits; a count cut to one word would come back as 4464.
  sysop.set_system_calls(70000);
  write_user_log(t, {sysop, test_user("JANE DOE")});
  bbs.user = test_user("JANE DOE");
  EXPECT_EQ(user_system_calls(bbs), 70000u);
  EXPECT_EQ(bbs.user.name(), "SYSOP");  // record 1 is now the current record
  EXPECT_EQ(bbs.userlog.current, 1);
}

TEST_F(UserLogTest, FlagCommandsTakeBitNumbersOneToSixteen) {
  // Bit n is the mask 1 << (n - 1), so "16" sets 0x8000 and clearing it leaves 0x7FFF. Text that
  // is no number from 1 to 16 leaves the word as it was, which is why such rows repeat the
  // starting values.
  struct Case {
    const char* text;
    uint16_t after_set;    // from 0x0000
    uint16_t after_clear;  // from 0xFFFF
  } cases[] = {
      {"0", 0x0000, 0xFFFF},  {"16", 0x8000, 0x7FFF}, {"17", 0x0000, 0xFFFF},
      {"-1", 0x0000, 0xFFFF}, {"", 0x0000, 0xFFFF},   {"1", 0x0001, 0xFFFE},
      {"x", 0x0000, 0xFFFF},  {"99999999999", 0x0000, 0xFFFF},
  };
  for (FlagWord w : {FlagWord::user_flags, FlagWord::user_flags2, FlagWord::auth1_flags,
                     FlagWord::auth2_flags}) {
    for (const Case& c : cases) {
      bbs.user.clear();
      user_flag_set(bbs.user, w, c.text);
      EXPECT_EQ(bbs.user.flag_word(w), c.after_set) << "set " << c.text;
      EXPECT_EQ(bbs.user.image.u16(0) | bbs.user.image.u16(300), 0);  // nothing else touched
      // Clearing starts from a full word, because on an empty one a cleared bit could not be told
      // from an ignored command.
      bbs.user.set_flag_word(w, 0xFFFF);
      user_flag_clear(bbs.user, w, c.text);
      EXPECT_EQ(bbs.user.flag_word(w), c.after_clear) << "clear " << c.text;
    }
  }
  bbs.user.clear();
  user_flag_set(bbs.user, FlagWord::auth2_flags, "3");
  // "3" is bit 0x0004, checked at the field's own offset to show that the selector reaches the
  // right word.
  EXPECT_EQ(bbs.user.image.u16(UserRecord::AUTH2_FLAGS), 0x0004);
  EXPECT_EQ(bbs.user.user_flags(), 0);
}

struct StartupTest : UserLogTest {
  StartupTest() { bbs.config.system.log_flags = LOG_TO_FILE; }
  // 0 when start-up ended the run with a fatal error (its message kept), -1
  // when it went on.
  int run() {
    try {
      user_log_startup(bbs);
    } catch (const FatalError& e) {
      fatal_message = e.message;
      return 0;
    }
    return -1;
  }
  // Holds the message of the latest failed run. A run that goes on does not reset it, so look at
  // the result of run() first.
  std::string fatal_message;
};

TEST_F(StartupTest, LoadsTheSysopRecord) {
  UserRecord sysop = test_user("THE SYSOP");
  sysop.set_terminal_flags(TERM_ANSI_COLOR);
  write_user_log(t, {sysop, test_user("JANE DOE")});
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(bbs.session.sysop_name, "THE SYSOP");
  EXPECT_EQ(bbs.userlog.current, 1);
  EXPECT_EQ(bbs.userlog.index.filled(), 2u);
  // The ANSI flag of record 1 has already reached the output, unlike the line feeds below.
  EXPECT_NE(output_option(bbs.io, OPTION_GET, OUT_ANSI, 0), 0);
  // Line feeds are set in memory for the next time the settings are applied.
  EXPECT_EQ(bbs.user.terminal_flags(), TERM_ANSI_COLOR | TERM_LINE_FEEDS);
  EXPECT_EQ(output_option(bbs.io, OPTION_GET, OUT_LINE_FEEDS, 0), 0);
}

TEST_F(StartupTest, StopsWithoutAUserLog) {
  // No log was written, so start-up already fails at the index.
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fatal_message, "Can't index user log");
}

TEST_F(StartupTest, StopsWithoutARecordOne) {
  // Neither an empty file nor 200 bytes make up a record of 281. The index builds with no entries,
  // and start-up fails one step later, with a different message.
  for (std::string contents : {std::string(), std::string(200, 'Z')}) {
    t.dir.write("USERLOG.DAT", contents);
    t.dir.write("SYSLOG.TXT", "");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(bbs.userlog.index.filled(), 0u);
    EXPECT_EQ(fatal_message, "Can't load SYSOP record (#1)");
  }
}

// Two nodes on one system directory, each with its own state of the run (a
// rig whose home is the first one's directory), working at the same moment.
TEST(UserLogNodes, RegistrationsAndCallCountsOfTwoNodesAtOnce) {
  TestRig a, b;
  // Must come before the index is built, so that both nodes work on the same USERLOG.DAT.
  b.bbs.session.home_dir = a.dir.path();
  write_user_log(a, {test_user("SYSOP")});
  ASSERT_TRUE(user_index_build(a.bbs));
  ASSERT_TRUE(user_index_build(b.bbs));
  // One node's work: 50 registrations, each followed by a counted call. Each thread has its own
  // rig and its own result vector, so the file is what they contend for.
  auto node = [](TestRig& t, char tag, std::vector<uint16_t>& got) {
    for (int i = 0; i < 50; ++i) {
      t.bbs.user = test_user(std::string("USER ") + tag + std::to_string(i));
      got.push_back(user_append(t.bbs));
      EXPECT_NE(user_count_call(t.bbs), 0u);
    }
  };
  std::vector<uint16_t> from_a, from_b;
  std::thread other([&] { node(b, 'B', from_b); });
  node(a, 'A', from_a);
  // The vectors and the file are read after both nodes have finished.
  other.join();

  // 101 whole records, each name once, each record number handed out once.
  std::string bytes = a.dir.read("USERLOG.DAT");
  // The SYSOP and 50 users from each node; two appends landing on one record would leave the file
  // short.
  ASSERT_EQ(bytes.size(), 101 * USER_RECORD_SIZE);
  std::set<std::string> names;
  for (size_t n = 0; n < 101; ++n)
    names.insert(user_record_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()) + n * USER_RECORD_SIZE,
                                        USER_RECORD_SIZE).name());
  EXPECT_EQ(names.size(), 101u);
  std::set<uint16_t> numbers(from_a.begin(), from_a.end());
  numbers.insert(from_b.begin(), from_b.end());
  // The set merges equal numbers, so fewer than 100 would mean that both nodes were given the same
  // record.
  EXPECT_EQ(numbers.size(), 100u);
  EXPECT_FALSE(numbers.count(0));
  UserRecord first = user_record_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), USER_RECORD_SIZE);
  EXPECT_EQ(first.system_calls(), 100u);  // no node's call lost

  // A name registered at one node meanwhile is not registered again.
  b.bbs.user = test_user("USER A7");
  bool taken = false;
  // Here 0 comes with the flag set, which tells a name already in the log from an append that
  // failed for another reason.
  EXPECT_EQ(user_append(b.bbs, &taken), 0);
  EXPECT_TRUE(taken);
  b.bbs.user = test_user("USER C1");
  EXPECT_NE(user_append(b.bbs, &taken), 0);
  // The flag was still true from the call before, so the append has to reset it itself.
  EXPECT_FALSE(taken);
}

// A node that finds the log held longer than it waits reports it and goes on.
TEST(UserLogNodes, ALogHeldTooLongIsReported) {
  TestRig t;
  write_user_log(t, {test_user("SYSOP")});
  // Plays the other node with a descriptor of its own; the lock is held until this object goes at
  // the end of the test.
  UniqueFd other(::open(t.dir.file("USERLOG.DAT").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(file_lock(other.get(), LockKind::exclusive));
  t.bbs.config.system.log_flags = LOG_TO_FILE;
  // Shortens the wait so that the load gives up quickly; record 1 exists, so the 0 below comes
  // from the lock.
  t.bbs.userlog.lock_wait_ms = 50;
  EXPECT_EQ(user_load(t.bbs, 1), 0);
  EXPECT_NE(t.dir.read("SYSLOG.TXT").find("USERLOG.DAT is held by another node"), std::string::npos);
}

}  // namespace
}  // namespace marlin
