/*
 * Checks how CONFIG.DAT is decoded, encoded and put into effect. Fixture builds a file image in
 * memory; a test either decodes it directly or writes it into a TestSystem's directory and loads
 * it from there. The later tests run the whole configuration step through fatal_of, which turns a
 * fatal end into the log text it left. Offsets are written out as numbers, so a field that moves
 * in the decoder fails here.
 */
#include "data/config.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/end_call.h"
#include "session/config_step.h"
#include "session/testing.h"
#include "users/user_log.h"

namespace marlin {
namespace {

// A CONFIG.DAT image built byte by byte at the documented offsets.
struct Fixture {
  // All zero to begin with, so a test sets only the fields it needs; a table slot left alone has
  // an empty name and counts as unused.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(CONFIG_FILE_SIZE, 0);
  // Low byte first: 440 is 0x01B8 and is stored as B8 01.
  void w16(size_t off, uint16_t v) {
    bytes[off] = static_cast<uint8_t>(v & 0xFF);
    bytes[off + 1] = static_cast<uint8_t>(v >> 8);
  }
  // Writes no terminator and checks no field length: the zeros already in the image end the text,
  // and a text that is too long runs on into the next field, which one test uses on purpose.
  void s(size_t off, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) bytes[off + i] = static_cast<uint8_t>(text[i]);
  }
  // Slots count from 1 and take 29 bytes, a 17-byte name and six 16-bit values: slot 3 starts at
  // 2253 + 58 = 2311.
  void board(int slot, const std::string& name) { s(2253 + (slot - 1) * 29, name); }
  // Slots of 28 bytes; twenty of them end at 1693 + 560 = 2253, where the boards begin.
  void terminal(int slot, const std::string& name) { s(1693 + (slot - 1) * 28, name); }
  // Built from the iterators, so zero bytes inside the image are kept and the length is that of
  // the file.
  std::string file() const { return std::string(bytes.begin(), bytes.end()); }
};

// Sets the known fields to mostly distinct values, so that a field read from its neighbour's place
// shows up, and marks reserved bytes to prove that encoding carries them through.
TEST(Config, HandWrittenFileReadsFieldByField) {
  Fixture f;
  f.bytes[0] = 0xA1;  // reserved
  f.bytes[1] = 0xA2;
  f.w16(2, 2);
  f.w16(4, 440);
  f.w16(6, 880);
  f.bytes[9] = 0xB9;  // reserved
  f.w16(12, 8);
  f.w16(14, 20);
  f.w16(16, 10);
  f.w16(18, 0x0101);
  f.w16(20, 0x0202);
  f.w16(22, 45);
  f.w16(24, 3);
  f.bytes[30] = 0xC0;  // reserved
  f.w16(35, LOG_TO_FILE | LOG_MENUS);
  f.w16(37, TEXT_LOGON1 | TEXT_NEWUSER);
  f.w16(39, 5);
  f.w16(41, SYS_OFFLINE | SYS_NEW_USERS);
  f.w16(43, OPT_REPLY_OFFER | OPT_BLANK_IDLE);
  f.w16(45, 4);
  f.bytes[47] = 0xD7;  // reserved
  f.w16(49, 2400);
  f.s(51, "ATZ|");
  f.w16(83, 512);
  f.s(85, "DOWN");
  f.s(125, "C:\\UP\\");
  f.s(165, "NEWUSER.CMD");
  f.bytes[205] = 14;
  f.bytes[206] = 1;
  f.s(207, "EDIT %1");
  f.s(247, "The Harbour");
  f.s(307, "Chat begins");
  f.s(367, "Chat ends");
  f.s(427, "Sysop busy");
  f.s(487, "-- More --");
  f.s(547, "First name? ");
  f.s(607, "Last name? ");
  f.w16(667, '\t');
  f.bytes[669] = 0xE0;  // reserved stretch, first and last byte
  f.bytes[1692] = 0xE1;
  f.s(1693, "ANSI");
  f.w16(1693 + 17, 2);
  f.w16(1693 + 19, 0x0008);
  f.w16(1693 + 21, 80);
  f.w16(1693 + 23, 24);
  // The zero in the middle shows that the code is taken as three raw bytes, not as text that ends
  // at a zero.
  f.bytes[1693 + 25] = 0x1B;
  f.bytes[1693 + 26] = 0x00;
  f.bytes[1693 + 27] = 0x0C;
  f.s(2253, "GENERAL");
  f.w16(2253 + 17, 10);
  f.w16(2253 + 19, 20);
  f.w16(2253 + 21, 0x0003);
  f.w16(2253 + 23, 0x8000);
  f.w16(2253 + 25, BOARD_ASK_PRIVATE | BOARD_ACTIVE);
  f.w16(2253 + 27, HEADER_SHOW_FROM | HEADER_SHOW_DATE);
  // It is the high byte of slot 128's header flags. That slot has no name, so the board count
  // below is still 1.
  f.bytes[CONFIG_FILE_SIZE - 1] = 0xF0;  // last byte of the last board slot

  TestSystem t;
  t.dir.write("CONFIG.DAT", f.file());
  // An assertion that stops the test, as the field checks mean nothing if the file was not read
  // whole.
  ASSERT_EQ(config_load(t.bbs), CONFIG_FILE_SIZE);
  const Config& c = t.bbs.config;
  const SystemConfig& s = c.system;
  EXPECT_EQ(s.chat_mode, 2);
  EXPECT_EQ(s.pager_tone1_hz, 440);
  EXPECT_EQ(s.pager_tone2_hz, 880);
  EXPECT_EQ(s.chat_start_hour, 8);
  EXPECT_EQ(s.chat_end_hour, 20);
  EXPECT_EQ(s.new_user_privilege, 10);
  EXPECT_EQ(s.new_user_auth1, 0x0101);
  EXPECT_EQ(s.new_user_auth2, 0x0202);
  EXPECT_EQ(s.new_user_time_limit, 45);
  EXPECT_EQ(s.new_user_logons_per_day, 3);
  EXPECT_EQ(s.log_flags, LOG_TO_FILE | LOG_MENUS);
  EXPECT_EQ(s.text_flags, TEXT_LOGON1 | TEXT_NEWUSER);
  EXPECT_EQ(s.local_char_delay, 5);
  EXPECT_EQ(s.system_flags, SYS_OFFLINE | SYS_NEW_USERS);
  EXPECT_EQ(s.option_flags, OPT_REPLY_OFFER | OPT_BLANK_IDLE);
  EXPECT_EQ(s.input_timeout_minutes, 4);
  EXPECT_EQ(s.modem_init_baud, 2400);
  EXPECT_EQ(s.modem_init_string, "ATZ|");
  EXPECT_EQ(s.upload_min_free_kb, 512);
  EXPECT_EQ(s.download_area, "DOWN");
  EXPECT_EQ(s.upload_area, "C:\\UP\\");
  EXPECT_EQ(s.new_user_logon_command, "NEWUSER.CMD");
  EXPECT_EQ(s.local_foreground, 14);
  EXPECT_EQ(s.local_background, 1);
  EXPECT_EQ(s.text_editor_command, "EDIT %1");
  EXPECT_EQ(s.system_name, "The Harbour");
  EXPECT_EQ(s.chat_start_text, "Chat begins");
  EXPECT_EQ(s.chat_end_text, "Chat ends");
  EXPECT_EQ(s.sysop_busy_text, "Sysop busy");
  EXPECT_EQ(s.more_prompt, "-- More --");
  EXPECT_EQ(s.first_name_prompt, "First name? ");
  EXPECT_EQ(s.last_name_prompt, "Last name? ");
  EXPECT_EQ(s.name_prompt_char, '\t');
  // The background goes in the high four bits and the foreground in the low four: 1 and 14 give
  // 0x1E.
  EXPECT_EQ(local_attribute(s), 0x1E);

  const TerminalDef& term = c.terminals[0];
  EXPECT_EQ(term.name, "ANSI");
  EXPECT_EQ(term.nulls, 2);
  EXPECT_EQ(term.flags, 0x0008);
  EXPECT_EQ(term.width, 80);
  EXPECT_EQ(term.lines, 24);
  EXPECT_EQ(term.code, (std::array<uint8_t, 3>{0x1B, 0x00, 0x0C}));
  const BoardDef& b = c.boards[0];
  EXPECT_EQ(b.name, "GENERAL");
  EXPECT_EQ(b.read_level, 10);
  EXPECT_EQ(b.write_level, 20);
  EXPECT_EQ(b.auth1_mask, 0x0003);
  EXPECT_EQ(b.auth2_mask, 0x8000);
  EXPECT_EQ(b.board_flags, BOARD_ASK_PRIVATE | BOARD_ACTIVE);
  EXPECT_EQ(b.header_flags, HEADER_SHOW_FROM | HEADER_SHOW_DATE);
  // Loading has set the counts by itself; config_count is not called here.
  EXPECT_EQ(c.board_count, 1);
  EXPECT_EQ(c.terminal_count, 1);

  // Encoded again, the file comes back byte for byte, reserved bytes included.
  EXPECT_EQ(config_encode(c), f.bytes);
}

// Decodes an image, changes three fields and encodes it again, looking at the bytes around the
// changes as well as the changes themselves.
TEST(Config, ChangedFieldsLandAtTheirOffsetsAndLeaveTheRest) {
  Fixture f;
  f.s(247, "A LONG OLD SYSTEM NAME");
  // Inside the reserved stretch from 669 to 1692, so it has to come out unchanged.
  f.bytes[700] = 0x55;
  Config c;
  config_decode(c, f.bytes.data(), f.bytes.size());
  c.system.system_name = "NEW";
  c.system.log_flags = 0x1234;
  // Index 127 is slot 128, the last one, at 2253 + 127 * 29 = 5936.
  c.boards[127].name = "LAST";
  std::vector<uint8_t> out = config_encode(c);
  EXPECT_EQ(out[35], 0x34);
  EXPECT_EQ(out[36], 0x12);
  // The explicit length 4 keeps the terminating zero in the comparison.
  EXPECT_EQ(std::string(out.begin() + 247, out.begin() + 251), std::string("NEW\0", 4));
  EXPECT_EQ(out[251], 0);  // the old text is cleared, not left behind the new one
  EXPECT_EQ(out[700], 0x55);
  EXPECT_EQ(std::string(out.begin() + 2253 + 127 * 29, out.begin() + 2253 + 127 * 29 + 4), "LAST");
}

// An empty name ends a table: board 3 lies behind the empty slot 2 and is not counted. The
// terminals fill all twenty slots, so there the count has to stop at the end of the table instead.
TEST(Config, CountsStopAtTheFirstEmptySlot) {
  Fixture f;
  f.board(1, "ONE");
  f.board(3, "THREE");
  for (int i = 1; i <= 20; ++i) f.terminal(i, "T" + std::to_string(i));
  Config c;
  config_decode(c, f.bytes.data(), f.bytes.size());
  EXPECT_EQ(c.board_count, 1);  // board 3 is never reachable
  EXPECT_EQ(c.terminal_count, 20);
  // config_board takes numbers from 1 up to the count, so 0 and 3 both give null.
  EXPECT_NE(config_board(c, 1), nullptr);
  EXPECT_EQ(config_board(c, 3), nullptr);
  EXPECT_EQ(config_board(c, 0), nullptr);
}

// The name fields are filled to their last byte. A terminal name has to stop after 17 characters
// although the X's go on through the rest of the slot, and the 60 characters of the system name
// must not draw in the text that starts at 307.
TEST(Config, FieldsWithoutTerminatorStayInsideTheirField) {
  Fixture f;
  f.s(1693, std::string(28, 'X'));  // the whole first terminal slot, no NUL
  f.s(247, std::string(60, 'N'));
  f.s(307, "NEXT");
  Config c;
  config_decode(c, f.bytes.data(), f.bytes.size());
  EXPECT_EQ(c.terminals[0].name, std::string(17, 'X'));
  EXPECT_EQ(c.system.system_name, std::string(60, 'N'));
  EXPECT_EQ(c.system.chat_start_text, "NEXT");
}

// Loads one file after another into the same Config, so each load also has to clear what the one
// before it left.
TEST(Config, MissingShortAndLongFilesLoadWhatIsThere) {
  TestSystem t;
  Config& c = t.bbs.config;
  // Planted so that the checks after the load prove a missing file resets the fields rather than
  // leaving them as they were.
  c.system.log_flags = 3;
  c.boards[0].name = "STALE";
  EXPECT_EQ(config_load(t.bbs), 0u);  // missing: everything zero
  EXPECT_EQ(c.system.log_flags, 0);
  EXPECT_EQ(c.board_count, 0);

  t.dir.write("CONFIG.DAT", "");
  // An empty file returns 0 just as a missing one does; the configuration step tells them apart by
  // asking for the file's status.
  EXPECT_EQ(config_load(t.bbs), 0u);

  Fixture f;
  f.w16(45, 7);
  f.board(1, "B1");  // at 2253: beyond the cut below
  // 46 bytes are offsets 0 to 45: the low byte of the time-out is there, its high byte at 46 is
  // not.
  t.dir.write("CONFIG.DAT", f.file().substr(0, 46));  // ends inside input_timeout_minutes
  EXPECT_EQ(config_load(t.bbs), 46u);
  EXPECT_EQ(c.system.input_timeout_minutes, 7);  // the missing high byte reads 0
  EXPECT_EQ(c.board_count, 0);

  // Three bytes of the slot remain, B, 1 and a zero, so the name is complete and the levels after
  // it read as 0.
  t.dir.write("CONFIG.DAT", f.file().substr(0, 2256));  // into the first board's name
  EXPECT_EQ(config_load(t.bbs), 2256u);
  EXPECT_EQ(c.boards[0].name, "B1");
  EXPECT_EQ(c.boards[0].read_level, 0);

  // Bytes beyond the known size are neither stored nor counted in the result.
  t.dir.write("CONFIG.DAT", f.file() + std::string(100, '\xFF'));
  EXPECT_EQ(config_load(t.bbs), CONFIG_FILE_SIZE);
  EXPECT_EQ(c.board_count, 1);
}

// Reading and writing each need the caller's level to reach the board's, equality included. A mask
// of 0 asks for nothing; any other needs at least one bit in common, so 0x0006 accepts 0x0004 and
// refuses 0x0001. Both masks have to pass: a full AUTH1 does not make up for an AUTH2 of 0x7FFF
// against 0x8000.
TEST(Config, BoardAccess) {
  struct Case {
    uint16_t read, write, auth1_mask, auth2_mask;
    int level;
    uint16_t auth1, auth2;
    int expected;
  } cases[] = {
      {10, 20, 0, 0, 5, 0, 0, 0},
      {10, 20, 0, 0, 10, 0, 0, BOARD_READ},
      {10, 20, 0, 0, 20, 0, 0, BOARD_READ | BOARD_WRITE},
      {20, 10, 0, 0, 15, 0, 0, BOARD_WRITE},  // write without read is possible
      {0, 0, 0x0006, 0, 100, 0x0001, 0, 0},   // AUTH1 shares no bit
      {0, 0, 0x0006, 0, 100, 0x0004, 0, BOARD_READ | BOARD_WRITE},
      {0, 0, 0, 0x8000, 100, 0xFFFF, 0x7FFF, 0},  // AUTH2 shares no bit
      {0, 0, 0x0001, 0x8000, 0, 0x0001, 0x8000, BOARD_READ | BOARD_WRITE},
      {0, 0, 0, 0, 0, 0, 0, BOARD_READ | BOARD_WRITE},
  };
  for (const Case& k : cases) {
    BoardDef b;
    b.read_level = k.read;
    b.write_level = k.write;
    b.auth1_mask = k.auth1_mask;
    b.auth2_mask = k.auth2_mask;
    EXPECT_EQ(board_access(b, k.level, k.auth1, k.auth2), k.expected)
        << "read " << k.read << " write " << k.write << " level " << k.level;
  }
}

// The start hour is inside the range and the end hour outside it, so 8 to 20 is open at 19 and
// closed at 20. Equal hours of 0 leave the chat open, a range across midnight such as 22 to 2
// stays closed, and mode 2 closes it even with hours that would be open.
TEST(Config, ChatHoursAndModemSpeed) {
  SystemConfig s;
  struct Case {
    int start, end, mode, hour;
    bool open;
  } cases[] = {
      {0, 0, 0, 3, true},   {8, 20, 0, 7, false}, {8, 20, 0, 8, true},
      {8, 20, 0, 19, true}, {8, 20, 0, 20, false}, {22, 2, 0, 23, false},
      {22, 2, 0, 1, false}, {0, 0, 2, 12, false},
  };
  for (const Case& k : cases) {
    s.chat_start_hour = static_cast<uint16_t>(k.start);
    s.chat_end_hour = static_cast<uint16_t>(k.end);
    s.chat_mode = static_cast<uint16_t>(k.mode);
    EXPECT_EQ(chat_hours_open(s, k.hour), k.open) << k.start << "-" << k.end << " at " << k.hour;
  }
  // These speeds come back as they are; the others below, 4800 among them, give 0.
  for (int baud : {300, 1200, 2400, 9600}) {
    s.modem_init_baud = static_cast<uint16_t>(baud);
    EXPECT_EQ(modem_init_speed(s), baud);
  }
  for (int baud : {0, 4800, 19200}) {
    s.modem_init_baud = static_cast<uint16_t>(baud);
    EXPECT_EQ(modem_init_speed(s), 0);
  }
}

// ---- the configuration step ------------------------------------------------

std::string fatal_of(TestSystem& t) {
  // A fatal error ends the step with a ProgramExit, which is caught here so that the test can go
  // on and read the log. Its DOS line ends are converted to let the expected texts use a plain
  // newline.
  try {
    config_step(t.bbs);
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
    return unix_line_ends(t.dir.read("SYSLOG.TXT"));
  }
  // Empty means that the step ran to its end.
  return "";
}

TEST(ConfigStep, MissingTablesEndTheRunBoardsFirst) {
  TestSystem t;
  // A fixed clock, because each log line starts with the time.
  t.clock.set(2024, 5, 6, 13, 4, 5);
  // A missing, empty or cut file is named with its size, and the error is in
  // SYSLOG.TXT although such a file's log flags log nothing.
  const std::string path = t.dir.file("CONFIG.DAT");
  EXPECT_EQ(fatal_of(t), "13:04:05 Fatal Error: Missing Board definitions in configuration (" + path +
                             " is missing)\n");
  // Removed between the runs so that each comparison sees the line of its own run only.
  std::remove(t.dir.file("SYSLOG.TXT").c_str());
  t.dir.write("CONFIG.DAT", "");
  EXPECT_EQ(fatal_of(t), "13:04:05 Fatal Error: Missing Board definitions in configuration (" + path +
                             " has 0 bytes of 5965)\n");
  std::remove(t.dir.file("SYSLOG.TXT").c_str());

  Fixture f;
  f.w16(35, LOG_TO_FILE);
  f.board(1, "GENERAL");
  // Board 1 takes 2253 to 2281 and survives the cut, so the board check passes and the terminal
  // check is the one that fails.
  t.dir.write("CONFIG.DAT", f.file().substr(0, 2300));  // the boards cut off, no terminal
  EXPECT_EQ(fatal_of(t), "13:04:05 Fatal Error: Missing Terminal definitions in configuration (" + path +
                             " has 2300 bytes of 5965)\n");
  std::remove(t.dir.file("SYSLOG.TXT").c_str());

  f = Fixture();
  // A file of full size gets no size note, and the step does not switch file logging on for it, so
  // the image has to carry the flag itself.
  f.w16(35, LOG_TO_FILE);
  t.dir.write("CONFIG.DAT", f.file());
  EXPECT_EQ(fatal_of(t), "13:04:05 Fatal Error: Missing Board definitions in configuration\n");

  std::remove(t.dir.file("SYSLOG.TXT").c_str());
  f.board(1, "GENERAL");
  t.dir.write("CONFIG.DAT", f.file());
  EXPECT_EQ(fatal_of(t), "13:04:05 Fatal Error: Missing Terminal definitions in configuration\n");
}

// Two of the fields are tried at their upper limit, which is accepted, and the first value beyond
// it, which is not.
TEST(ConfigStep, ValuesThatCannotBeMeantEndTheRunNamingTheField) {
  struct Case {
    size_t offset;
    int width;
    unsigned value;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {39, 2, 55597, "Invalid local_char_delay in configuration: 55597 (0..500)"},
      {39, 2, 500, nullptr},
      {45, 2, 1441, "Invalid input_timeout_minutes in configuration: 1441 (0..1440)"},
      {45, 2, 1440, nullptr},
      {205, 1, 16, "Invalid local_foreground in configuration: 16 (0..15)"},
      {206, 1, 255, "Invalid local_background in configuration: 255 (0..15)"},
      {12, 2, 24, "Invalid chat_start_hour in configuration: 24 (0..23)"},
      {14, 2, 99, "Invalid chat_end_hour in configuration: 99 (0..23)"},
  };
  for (const Case& c : cases) {
    // A new system for each case, so no log or setting carries over.
    TestSystem t;
    t.clock.set(2024, 5, 6, 13, 4, 5);
    Fixture f;
    f.w16(35, LOG_TO_FILE);
    // The step looks for a board and a terminal before it checks the values; without them each
    // case would end with the wrong message.
    f.board(1, "GENERAL");
    f.terminal(1, "TTY");
    // The colours are single bytes next to each other: a 16-bit write at 205 would also set the
    // background at 206.
    if (c.width == 2) f.w16(c.offset, static_cast<uint16_t>(c.value));
    else f.bytes[c.offset] = static_cast<uint8_t>(c.value);
    t.dir.write("CONFIG.DAT", f.file());
    std::string log = fatal_of(t);
    if (c.error) EXPECT_EQ(log, "13:04:05 Fatal Error: " + std::string(c.error) + "\n");
    else EXPECT_EQ(log, "") << c.offset;
  }
}

TEST(ConfigStep, PutsTheSettingsIntoEffect) {
  TestSystem t;
  Fixture f;
  f.board(1, "GENERAL");
  f.terminal(1, "TTY");
  f.w16(39, 7);   // local character delay
  f.w16(45, 3);   // input time-out
  f.bytes[205] = 15;
  f.bytes[206] = 4;
  f.s(487, "<more>");
  t.dir.write("CONFIG.DAT", f.file());
  UserRecord sysop;
  // More than 16 bits can hold, so a count cut to 65535 or less on the way would fail the checks
  // below.
  sysop.set_system_calls(70000);
  t.dir.write("USERLOG.DAT", std::string(sysop.image.bytes().begin(), sysop.image.bytes().end()));

  // Set to another value first, so that the -1 read back below has to come from the step.
  output_option(t.bbs.io, OPTION_SET, OUT_PAUSE_MODE, 0);
  config_step(t.bbs);
  Io& io = t.bbs.io;
  EXPECT_EQ(t.bbs.session.calls_to_date, 70000u);
  EXPECT_EQ(t.bbs.user.system_calls(), 70000u);  // record 1 is the current record
  EXPECT_NE(input_option(io, OPTION_GET, IN_TIMEOUT, 0), 0);
  EXPECT_EQ(input_option(io, OPTION_GET, IN_TIMEOUT_MINUTES, 0), 3);
  EXPECT_EQ(output_option(io, OPTION_GET, OUT_PAUSE_MODE, 0), -1);
  EXPECT_EQ(io.out.char_delay, 7);
  EXPECT_EQ(io.screen.local_fg, 15);
  EXPECT_EQ(io.screen.local_bg, 4);
  EXPECT_EQ(io.page.prompt, "<more>");

  // The file still says 7, so running the step again has to replace the delay left by the first
  // run.
  t.bbs.session.remote_session = true;
  config_step(t.bbs);
  EXPECT_EQ(io.out.char_delay, 0);  // the delay is for the local screen only
}

}  // namespace
}  // namespace marlin
