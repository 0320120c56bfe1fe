/*
 * Checks the call records and the last-call line against exact bytes in a temporary system
 * directory. The tests write through callers_append and lastcall_write or place the bytes
 * themselves, then compare the file or what is read back. The fixture's fixed clock makes the
 * dates and times in those bytes predictable.
 */
#include "session/callers_log.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include "data/config.h"
#include "session/testing.h"

namespace marlin {
namespace {

struct CallersLogTest : ::testing::Test {
  CallersLogTest() {
    // Logging goes to a file because the missing-file test looks for its message in SYSLOG.TXT.
    t.bbs.config.system.log_flags = LOG_TO_FILE;
    t.clock.set(2024, 12, 31, 23, 59, 58);
  }
  TestSystem t;
};

TEST_F(CallersLogTest, RecordFieldsAtTheirOffsets) {
  // The user number is stored low byte first, so 0x34 0x12 reads as 0x1234; month, day, year,
  // hour, minute and second follow, one byte each.
  const uint8_t bytes[8] = {0x34, 0x12, 12, 31, 99, 23, 59, 58};
  CallerRecord r = caller_record_from_bytes(bytes, sizeof bytes);
  EXPECT_EQ(r.user_number(), 0x1234);
  EXPECT_EQ(r.date().month, 12);
  EXPECT_EQ(r.date().day, 31);
  EXPECT_EQ(r.date().year, 99);
  EXPECT_EQ(r.time().hour, 23);
  EXPECT_EQ(r.time().second, 58);
  EXPECT_EQ(caller_record_from_bytes(bytes, 3).time().hour, 0);  // short input reads as zero
}

TEST_F(CallersLogTest, AppendWritesTheRecordAfterTheLastWholeOne) {
  t.bbs.userlog.current = 0x0102;
  ASSERT_TRUE(callers_append(t.bbs));
  // A torn record left at the end by an earlier fault is overwritten.
  t.dir.write("CALLERS.DAT", t.dir.read("CALLERS.DAT") + "\x07\x07\x07");
  // The file now holds 8 + 3 bytes. 11 / 8 gives one whole record, so the next goes to offset 8,
  // over the three stray bytes.
  t.bbs.userlog.current = 5;
  ASSERT_TRUE(callers_append(t.bbs));
  const std::string f = t.dir.read("CALLERS.DAT");
  // The length is given because the user number 5 has a zero high byte, which would end a plain C
  // string early.
  EXPECT_EQ(f, std::string("\x02\x01\x0c\x1f\x18\x17\x3b\x3a"
                           "\x05\x00\x0c\x1f\x18\x17\x3b\x3a", 16));
}

TEST_F(CallersLogTest, LastCallLineIsWrittenWholeAndReadBack) {
  ASSERT_TRUE(lastcall_write(t.bbs, "NO CALLER", " "));
  // The text is itself a blank, so with the separators on both sides three blanks follow the name.
  EXPECT_EQ(t.dir.read("LASTCALL.DAT"), "NO CALLER   12/31/24 23:59:58\r\n");
  EXPECT_FALSE(file_exists(t.dir.file("LASTCALL.DAT.new")));
  std::string line;
  ASSERT_TRUE(lastcall_read(t.bbs, line));
  EXPECT_EQ(line, "NO CALLER   12/31/24 23:59:58");
}

TEST_F(CallersLogTest, LastCallLineIsCutAtControlAndHighCharacters) {
  struct Case {
    std::string bytes, line;
  } cases[] = {
      {"JOHN BOSTON\r\nsecond line\n", "JOHN BOSTON"},
      {"A\tB", "A"},
      {"AB\x7f" "C", "AB"},
      {"AB\xc4" "C", "AB"},
      {std::string(100, 'x'), std::string(74, 'x')},
      {"", ""},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(lastcall_line_from_bytes(reinterpret_cast<const uint8_t*>(k.bytes.data()), k.bytes.size()), k.line);
    t.dir.write("LASTCALL.DAT", k.bytes);
    // The empty file must replace this with an empty line and still succeed, unlike a missing
    // file.
    std::string line = "old";
    EXPECT_TRUE(lastcall_read(t.bbs, line));
    EXPECT_EQ(line, k.line);
  }
}

TEST_F(CallersLogTest, MissingLastCallIsLoggedAndKeepsTheLine) {
  std::string line = "before";
  EXPECT_FALSE(lastcall_read(t.bbs, line));
  EXPECT_EQ(line, "before");
  EXPECT_NE(unix_line_ends(t.dir.read("SYSLOG.TXT")).find("Can't open LASTCALL.DAT file\n"), std::string::npos);
}

}  // namespace
}  // namespace marlin
