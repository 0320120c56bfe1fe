// marlin-sysop dump and load: every data file comes back byte for byte from
// its text form, a sysop's edit changes exactly the field edited, and a text
// with a fault names the line and field and writes nothing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "dump.h"
#include "load.h"
#include "data/menu_entry.h"
#include "data/terminal_settings.h"
#include "data/msg_header.h"
#include "data/callers.h"
#include "data/config.h"
#include "platform/temp_dir.h"
#include "text_form.h"
#include "data/user_record.h"

namespace marlin {
namespace {

using Bytes = std::vector<uint8_t>;

// FileKind::none is left out, as it has no layout to dump or load.
const FileKind ALL_KINDS[] = {FileKind::config, FileKind::user_log, FileKind::menu, FileKind::msg_header,
                              FileKind::callers, FileKind::catalog};

// For CONFIG.DAT this is the size of one terminal definition, not of the file; the tests below use
// CONFIG_FILE_SIZE or SYSTEM_CONFIG_SIZE for that kind instead.
size_t record_size(FileKind kind) {
  Slot s;
  file_slot(kind, kind == FileKind::config ? 1 : 0, s);
  return s.layout->size;
}

// load_text is not told the kind, so a good round trip also shows that the type line carries it.
Bytes round_trip(FileKind kind, const Bytes& in, std::string* text_out = nullptr) {
  std::string text = dump_text(kind, in.data(), in.size());
  if (text_out) *text_out = text;
  Bytes out;
  std::string error;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns Bytes.
  EXPECT_TRUE(load_text(text, out, error)) << error << "\n" << text.substr(0, 2000);
  return out;
}

void poke(Bytes& b, size_t off, std::string_view s) {
  // A failed ASSERT leaves only poke, not the test that called it; its purpose is to stop the copy
  // from running past the end of the buffer.
  ASSERT_LE(off + s.size(), b.size());
  std::copy(s.begin(), s.end(), b.begin() + static_cast<long>(off));
}

// The value on the `field = value` line of block `block`, comment removed.
std::string field_value(const std::string& text, const std::string& block, const std::string& field) {
  // The newline in front means a header is found only at the start of a line. The first block
  // qualifies because the type line comes before it.
  size_t at = text.find("\n[" + block + "]\n");
  if (at == std::string::npos) return "<no block>";
  // The 4 covers the two characters before and the two after the block name, so reading starts on
  // the first field line.
  std::istringstream in(text.substr(at + block.size() + 4));
  std::string line;
  // An empty line or the next header ends the block, so a field missing here is not picked up from
  // a later record.
  while (std::getline(in, line) && !line.empty() && line[0] != '[') {
    size_t eq = line.find(" = ");
    // The key ends at the first blank, so asking for name does not match the name.tail line.
    std::string key = line.substr(0, line.find(' '));
    if (key != field || eq == std::string::npos) continue;
    std::string v = line.substr(eq + 3);
    // Only unquoted values lose their comment, since a # inside a quoted string belongs to the
    // value.
    if (v[0] != '"' && v.find("  #") != std::string::npos) v = v.substr(0, v.find("  #"));
    return v;
  }
  return "<no field>";
}

// `text` with the value of one field replaced.
std::string edit(const std::string& text, const std::string& block, const std::string& field,
                 const std::string& value) {
  size_t at = text.find("\n[" + block + "]\n");
  EXPECT_NE(at, std::string::npos) << block;
  // The blank after the field name keeps name from matching name.tail. The search is not bounded
  // by the block: a field missing there would be found in a later one.
  size_t line = text.find("\n" + field + " ", at + 1);
  EXPECT_NE(line, std::string::npos) << field;
  size_t eq = text.find(" = ", line);
  size_t end = text.find('\n', eq);
  // Replaces everything up to the line's end, the generated comment included, so a value passed in
  // may bring a comment of its own.
  return text.substr(0, eq + 3) + value + text.substr(end);
}

// Each field must start where the one before it ended and the last must end at the record's size.
// A gap would lose bytes in the text, and an overlap would write some twice.
TEST(TextForm, LayoutsCoverEveryByteOfTheirRecordsOnce) {
  for (FileKind kind : ALL_KINDS) {
    // For CONFIG.DAT these are the system section, terminal 1, board 1 and board 128, so its three
    // layouts are all visited.
    for (size_t index : {size_t{0}, size_t{1}, size_t{21}, size_t{148}}) {
      Slot slot;
      if (!file_slot(kind, index, slot)) continue;
      size_t next = 0;
      for (const Field& f : slot.layout->fields) {
        EXPECT_EQ(f.offset, next) << file_kind_type(kind) << " " << f.name;
        next = f.offset + f.width;
      }
      EXPECT_EQ(next, slot.layout->size) << file_kind_type(kind);
    }
  }
  Slot slot;
  EXPECT_TRUE(file_slot(FileKind::config, 148, slot));
  // One system section, 20 terminals and 128 boards make 149 slots, so index 148 is the last and
  // has to end exactly at the end of the file.
  EXPECT_EQ(slot.offset + slot.layout->size, CONFIG_FILE_SIZE);
  EXPECT_FALSE(file_slot(FileKind::config, 149, slot));
}

TEST(TextForm, FileKindFromNameAndType) {
  // The names mix upper and lower case and both kinds of slash. The four that give none are the
  // area list, two files with no text form and an extension without a name.
  struct Case {
    const char* name;
    FileKind kind;
  } cases[] = {
      {"CONFIG.DAT", FileKind::config},       {"/bbs/userlog.dat", FileKind::user_log},
      {"menu0000.ctl", FileKind::menu},       {"C:\\BBS\\MENU1.CTL", FileKind::menu},
      {"MsgHdr.Msg", FileKind::msg_header},   {"callers.dat", FileKind::callers},
      {"AREA.CTL", FileKind::none},           {"LASTCALL.DAT", FileKind::none},
      {"MSGTXT.MSG", FileKind::none},         {".CTL", FileKind::none},
  };
  for (const Case& c : cases) EXPECT_EQ(file_kind_from_name(c.name), c.kind) << c.name;
  // The two type functions must undo each other, or a dumped text could not be loaded again.
  for (FileKind kind : ALL_KINDS) EXPECT_EQ(file_kind_from_type(file_kind_type(kind)), kind);
}

// The fields stand where the system's own record types read them.
TEST(TextForm, FieldsAreThoseOfTheSystemsRecords) {
  // The setters write into u.image and the dump reads the same bytes through the layout, so a
  // field at a wrong offset shows up as a wrong value.
  UserRecord u;
  u.set_name("ADA LOVELACE");
  // Stored in 16 bits as two's complement: 65536 - 2 = 65534, which is 0xFFFE.
  u.set_privilege_level(-2);
  // Bits are counted from 1 in the comments, so 0x8001 = 32768 + 1 reads as bits 1 and 16.
  u.set_auth1_flags(0x8001);
  u.set_terminal_code("\x1b[J");
  u.set_last_call_date({12, 31, 99});
  u.set_last_call_time({23, 59, 7});
  // More than 65535, so a field read as only 16 bits wide would fail here.
  u.set_system_calls(70000);
  std::string text = dump_text(FileKind::user_log, u.image.data(), u.image.size());
  EXPECT_EQ(field_value(text, "record 1", "name"), "\"ADA LOVELACE\"");
  // Outside 0..255, so in hex with its decimal value beside it.
  EXPECT_EQ(field_value(text, "record 1", "privilege_level"), "0xFFFE");
  EXPECT_NE(text.find("0xFFFE  # -2, outside 0..255: kept as it is"), std::string::npos) << text;
  EXPECT_EQ(field_value(text, "record 1", "auth1_flags"), "0x8001");
  EXPECT_NE(text.find("0x8001  # 32769 = bits 1 16"), std::string::npos);
  EXPECT_EQ(field_value(text, "record 1", "terminal_code"), "1B 5B 4A");
  EXPECT_EQ(field_value(text, "record 1", "last_call_date"), "12/31/99");
  EXPECT_EQ(field_value(text, "record 1", "last_call_time"), "23:59:07");
  EXPECT_EQ(field_value(text, "record 1", "system_calls"), "70000");

  MenuEntry e;
  e.set_key('Q');
  e.set_function_code(254);
  // Beyond the largest signed 32-bit number, 2147483647, so the count has to be read as unsigned.
  e.set_use_count(4000000000u);
  e.set_arguments("Command: ");
  e.set_bg_colour(4);
  text = dump_text(FileKind::menu, e.image.data(), e.image.size());
  EXPECT_EQ(field_value(text, "record 1", "key"), "\"Q\"");
  EXPECT_EQ(field_value(text, "record 1", "function_code"), "254");
  EXPECT_EQ(field_value(text, "record 1", "use_count"), "4000000000");
  EXPECT_EQ(field_value(text, "record 1", "arguments"), "\"Command: \"");
  EXPECT_EQ(field_value(text, "record 1", "bg_colour"), "4");

  MsgHeader h;
  h.msg_number = 513;
  h.board = 3;
  h.msg_date = {1, 2, 24};
  h.subject = "Hello";
  h.msg_flags = MSG_PRIVATE | MSG_RECEIVED;
  // A negative offset shows that this field, unlike use_count, is read as signed.
  h.text_offset = -5;
  ByteImage hi = h.encode();
  // msg_flags below is expected with two hex digits because it is a single byte, while the 16-bit
  // flag words show four.
  text = dump_text(FileKind::msg_header, hi.data(), hi.size());
  EXPECT_EQ(field_value(text, "record 1", "msg_number"), "513");
  EXPECT_EQ(field_value(text, "record 1", "board"), "3");
  EXPECT_EQ(field_value(text, "record 1", "msg_date"), "01/02/24");
  EXPECT_EQ(field_value(text, "record 1", "subject"), "\"Hello\"");
  EXPECT_EQ(field_value(text, "record 1", "msg_flags"), "0xA0");
  EXPECT_EQ(field_value(text, "record 1", "text_offset"), "-5");

  Config c;
  c.system.system_name = "Harbour";
  c.system.log_flags = LOG_TO_FILE | LOG_MENUS;
  c.system.name_prompt_char = 9;
  c.system.image = c.system.encode();
  c.terminals[0].name = "VT52";
  c.terminals[0].code = {27, 'H', 27};
  // The three bits are 0x0008, 0x0040 and 0x0100, together 0x0148 or 8 + 64 + 256 = 328.
  c.terminals[0].flags = TERM_ANSI_COLOR | TERM_LINE_FEEDS | TERM_UTF8;
  c.terminals[0].image = c.terminals[0].encode();
  // The array counts from 0 and the text blocks from 1, so boards[1] appears as board 2.
  c.boards[1].name = "Mail";
  c.boards[1].write_level = 20;
  c.boards[1].board_flags = BOARD_MAIL;
  c.boards[1].image = c.boards[1].encode();
  Bytes cfg = config_encode(c);
  text = dump_text(FileKind::config, cfg.data(), cfg.size());
  EXPECT_EQ(field_value(text, "system", "system_name"), "\"Harbour\"");
  EXPECT_EQ(field_value(text, "system", "log_flags"), "0x0081");
  EXPECT_EQ(field_value(text, "system", "name_prompt_char"), "9");
  EXPECT_EQ(field_value(text, "terminal 1", "name"), "\"VT52\"");
  EXPECT_EQ(field_value(text, "terminal 1", "code"), "1B 48 1B");
  // The terminal's flags are named, the UTF-8 bit among them.
  EXPECT_EQ(field_value(text, "terminal 1", "flags"), "0x0148");
  EXPECT_NE(text.find("0x0148  # 328 = bits 4 7 9 = TERM_ANSI_COLOR TERM_LINE_FEEDS TERM_UTF8\n"), std::string::npos)
      << text;
  EXPECT_EQ(field_value(text, "board 2", "name"), "\"Mail\"");
  EXPECT_EQ(field_value(text, "board 2", "write_level"), "20");
  EXPECT_EQ(field_value(text, "board 2", "board_flags"), "0x0002");

  CallerRecord r;
  // The highest 16-bit number; read as signed it would come out as -1.
  r.set_user_number(65535);
  // The year is a plain byte, and 0 is written with two digits.
  r.set_date({7, 4, 0});
  r.set_time({0, 0, 1});
  text = dump_text(FileKind::callers, r.image.data(), r.image.size());
  EXPECT_EQ(field_value(text, "record 1", "user_number"), "65535");
  EXPECT_EQ(field_value(text, "record 1", "date"), "07/04/00");
  EXPECT_EQ(field_value(text, "record 1", "time"), "00:00:01");

  // A catalog record written out by hand.
  std::string cat("GAME.ZIP\0junk\xA0\x00\x39\x30\x00\x00\x6F\x52\x21\x34" "A game", 29);
  // The literal covers 13 bytes of name and junk, 2 of flags, 4 of size, 2 of time, 2 of date and
  // the 6 letters of the description; zeros fill the record up to 64 bytes.
  cat.resize(64, '\0');
  text = dump_text(FileKind::catalog, reinterpret_cast<const uint8_t*>(cat.data()), cat.size());
  EXPECT_EQ(field_value(text, "record 1", "cat_name"), "\"GAME.ZIP\"");
  // The bytes 39 30 00 00 are little-endian: 0x3039 = 12345.
  EXPECT_EQ(field_value(text, "record 1", "cat_size"), "12345");
  // 0x3421 is a DOS date: year 26 counted from 1980, month 1, day 1.
  EXPECT_EQ(field_value(text, "record 1", "cat_date"), "01/01/2006");
  // 0x526F is a DOS time: hour 10, minute 19 and 15 units of two seconds, hence 30.
  EXPECT_EQ(field_value(text, "record 1", "cat_time"), "10:19:30");
  EXPECT_EQ(field_value(text, "record 1", "cat_description"), "\"A game\"");
  EXPECT_EQ(field_value(text, "record 1", "cat_flags"), "0x00A0");
}

// Hand-set bytes no field accounts for, in every kind of file: junk behind
// terminators, reserved bytes, a string without terminator, the PC's own
// characters and controls, and a partial record at the end.
TEST(TextForm, OddBytesComeBackExactly) {
  // Each poke is an offset into the whole file with the bytes to put there, over a buffer of
  // zeros; partial is the number of bytes added behind the last whole record.
  struct Case {
    FileKind kind;
    size_t records;
    std::vector<std::pair<size_t, std::string>> pokes;
    size_t partial;
  };
  // The length is given because the string starts with a NUL, at which a plain literal would end.
  const std::string junk_tail("\0AB\x01Z", 5);
  std::string pc_text = "\x82t\xE9 \x01\x7F\"q\\ \xFF\xB0";  // é, controls, quote, backslash, NBSP, shade
  std::string full32(32, 'W');
  // An offset above the record size lies in a later record: 281 + 270 is in the reserved stretch
  // of the second user. Lengths are spelled out wherever the bytes hold a NUL that has to be kept.
  const Case cases[] = {
      {FileKind::user_log, 2,
       {{0, "SYSOP" + junk_tail}, {32, full32}, {64, pc_text}, {113, std::string("PW\0\0\0\0\0\0\x09", 9)},
        {140, std::string("\0\xFF\x1B", 3)}, {211, "\xA5\x5A reserved \x01"}, {281 + 270, "\xFE\xFD"}},
       100},
      {FileKind::menu, 3,
       {{0, "\x01"}, {17, "Text~[1m;" + junk_tail}, {97, std::string(80, '\xDB')}, {179, "\x11\x22\x33"},
        {224 * 2 + 223, "\x99"}},
       223},
      {FileKind::msg_header, 2, {{9, "FROM\0\0\0\x7F"}, {109, pc_text.substr(0, 8) + "X"}, {123, "\x01\x02\x03\x04\x05"}}, 1},
      {FileKind::callers, 3, {{0, "\xFF\xFF\x0D\x20\xFF\x18\x3C\x63"}}, 7},
      {FileKind::config, 0,
       {{0, "\xEE\xEE"}, {8, "\x01\x02\x03\x04"}, {26, "reserved!"}, {51, std::string(32, 'Z')},
        {247, "Name" + junk_tail}, {669, "\x01"}, {1692, "\x02"}, {1693 + 25, "\x00\x00\x00"},
        {2253 + 128 * 29 - 1, "\x7F"}},
       0},
  };
  for (const Case& c : cases) {
    // CONFIG.DAT has one fixed size, so its records value of 0 is not used.
    size_t size = c.kind == FileKind::config ? CONFIG_FILE_SIZE : c.records * record_size(c.kind);
    Bytes in(size, 0);
    for (const auto& [off, s] : c.pokes) poke(in, off, s);
    // The partial bytes run through 0x30 to 0x36, so a lost or shifted byte changes the result.
    for (size_t i = 0; i < c.partial; ++i) in.push_back(static_cast<uint8_t>(0x30 + i % 7));
    std::string text;
    EXPECT_EQ(round_trip(c.kind, in, &text), in) << file_kind_type(c.kind);
    // The block has to be there when bytes are left over and absent when the file ends on a whole
    // record.
    EXPECT_EQ(text.find("[partial]") != std::string::npos, c.partial > 0) << file_kind_type(c.kind);
  }

  // How the odd bytes read in the text.
  Bytes user(281, 0);
  poke(user, 0, "SYSOP" + junk_tail);
  poke(user, 32, full32);
  poke(user, 64, pc_text);
  std::string text = dump_text(FileKind::user_log, user.data(), user.size());
  EXPECT_EQ(field_value(text, "record 1", "name"), "\"SYSOP\"");
  // The field is 32 bytes: SYSOP and its terminator take 6, which leaves 26 for the tail, the four
  // junk bytes and 22 zeros.
  EXPECT_EQ(field_value(text, "record 1", "name.tail"), "41 42 01 5A 00*22");
  // All 32 bytes are letters, so there is no terminator, and the text has to say so to be loaded
  // back the same.
  EXPECT_EQ(field_value(text, "record 1", "street_address"), "\"" + full32 + "\" unterminated");
  // The bytes 0x82, 0xE9, 0xFF and 0xB0 come out as UTF-8 characters; the controls 0x01 and 0x7F
  // stay as escapes, and the quote and backslash get a backslash in front.
  EXPECT_EQ(field_value(text, "record 1", "city_state"), "\"\xC3\xA9t\xCE\x98 \\x01\\x7F\\\"q\\\\ \xC2\xA0\xE2\x96\x91\"");
}

// Random bytes of every length that matters: empty, a record short of a
// record, whole records, CONFIG.DAT shorter and longer than its sections.
TEST(TextForm, RandomBytesComeBackExactly) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  for (FileKind kind : ALL_KINDS) {
    size_t r = kind == FileKind::config ? SYSTEM_CONFIG_SIZE : record_size(kind);
    // Covers no bytes at all, one byte, a record with a byte missing, exactly one, one with a byte
    // over, five, and five and a half.
    std::vector<size_t> sizes = {0, 1, r - 1, r, r + 1, 5 * r, 5 * r + r / 2};
    // CONFIG.DAT is also cut one byte short of its first 28-byte terminal, after exactly three
    // 29-byte boards and one byte before its end, and is then tried whole and with 300 bytes too
    // many.
    if (kind == FileKind::config)
      sizes.insert(sizes.end(), {TERMINAL_TABLE_OFFSET + 27, BOARD_TABLE_OFFSET + 29 * 3, CONFIG_FILE_SIZE - 1,
                                 CONFIG_FILE_SIZE, CONFIG_FILE_SIZE + 300});
    for (size_t size : sizes) {
      // With 1, a byte is zero at least two times in three; with 0, each byte is random.
      for (int zero_bias : {0, 1}) {
        Bytes in(size);
        // Half the runs mostly zero, so that terminators and repeats appear.
        for (auto& b : in) b = static_cast<uint8_t>(zero_bias && rng() % 3 ? 0 : rng());
        EXPECT_EQ(round_trip(kind, in), in) << file_kind_type(kind) << " " << size;
      }
    }
  }
}

// What a sysop does: change one value, load, and find exactly that field
// changed in the file.
TEST(TextForm, AnEditChangesOnlyThatField) {
  // offset counts from the start of the file, not of the record, and bytes is what must stand
  // there after the load.
  struct Case {
    FileKind kind;
    std::string block, field, value;
    size_t offset;
    std::string bytes;  // the field's new bytes
  };
  // Numbers are stored low byte first, so 255 becomes FF 00. A msg_date year is the byte itself:
  // 124 is 0x7C. A catalog date is packed: 12/31/2107 is (127 << 9) + (12 << 5) + 31 = 0xFF9F,
  // written 9F FF. In the same way 23:59:58 is (23 << 11) + (59 << 5) + 29 = 0xBF7D, as the
  // seconds are halved.
  const Case cases[] = {
      {FileKind::user_log, "record 2", "name", "\"GRACE HOPPER\"", 281 + 0, std::string("GRACE HOPPER\0", 13)},
      {FileKind::user_log, "record 1", "privilege_level", "0xFFFF", 122, "\xFF\xFF"},  // hex: as it stands
      {FileKind::user_log, "record 1", "privilege_level", "255", 122, std::string("\xFF\x00", 2)},
      {FileKind::user_log, "record 2", "user_flags", "0x0008  # locked out", 281 + 143, "\x08\x00"},
      {FileKind::menu, "record 1", "text", "\"  [G] Goodbye \xE2\x98\xBA\"", 17, std::string("  [G] Goodbye \x01\0", 16)},
      {FileKind::menu, "record 2", "min_level", "100", 224 + 1, "\x64\x00"},
      {FileKind::config, "system", "system_name", "\"Caf\xC3\xA9 Harbour\"", 247, std::string("Caf\x82 Harbour\0", 13)},
      {FileKind::config, "board 3", "board_flags", "0x0005", 2253 + 2 * 29 + 25, "\x05\x00"},
      {FileKind::config, "terminal 20", "code", "1b 5B 32", 1693 + 19 * 28 + 25, "\x1B\x5B\x32"},
      {FileKind::msg_header, "record 1", "msg_flags", "0x40", 118, "\x40"},
      {FileKind::msg_header, "record 2", "msg_date", "2/29/124", 128 + 3, "\x02\x1D\x7C"},
      {FileKind::callers, "record 3", "time", "13:07:59", 16 + 5, "\x0D\x07\x3B"},
      {FileKind::catalog, "record 2", "cat_date", "12/31/2107", 64 + 21, "\x9F\xFF"},
      {FileKind::catalog, "record 1", "cat_date", "00/00/1980  # never set", 21, std::string("\0\0", 2)},
      {FileKind::catalog, "record 3", "cat_date", "13345", 128 + 21, "\x21\x34"},  // the raw 16 bits
      {FileKind::catalog, "record 1", "cat_time", "23:59:58", 19, "\x7D\xBF"},
  };
  std::mt19937 rng(99);
  for (const Case& c : cases) {
    size_t size = c.kind == FileKind::config ? CONFIG_FILE_SIZE : 3 * record_size(c.kind);
    Bytes in(size);
    // Zeros with random bytes, but the edited field cleared so the new
    // string's terminator needs no tail.
    for (auto& b : in) b = static_cast<uint8_t>(rng() % 4 ? 0 : rng());
    size_t width = 0;
    // Walks the slots until a field has both the wanted offset and the wanted name, which also
    // checks the offsets in the table above. For CONFIG.DAT a wrong entry ends at the ASSERT after
    // the last slot.
    for (size_t index = 0; width == 0; ++index) {
      Slot slot;
      ASSERT_TRUE(file_slot(c.kind, index, slot));
      for (const Field& f : slot.layout->fields)
        if (slot.offset + f.offset == c.offset && c.field == f.name) width = f.width;
    }
    std::fill(in.begin() + static_cast<long>(c.offset), in.begin() + static_cast<long>(c.offset + width), 0);
    std::string text = dump_text(c.kind, in.data(), in.size());
    text = edit(text, c.block, c.field, c.value);
    // expected is the input with only the new bytes laid over it, so a change anywhere else fails
    // the comparison too.
    Bytes out, expected = in;
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + static_cast<long>(c.offset));
    std::string error;
    ASSERT_TRUE(load_text(text, out, error)) << c.field << ": " << error;
    EXPECT_EQ(out, expected) << c.block << " " << c.field;
  }
}

// Each text has one fault, and the message must contain the given part; where a line number is
// fixed it is checked as well.
TEST(TextForm, FaultsNameTheLineAndField) {
  Bytes two(2 * 281, 0);
  // The name AL and its terminator leave 29 of the 32 bytes for the tail. Changing it to ALICE
  // leaves only 26, which is how the name.tail case below comes about.
  poke(two, 0, std::string("AL\0JUNK", 7));
  const std::string good = dump_text(FileKind::user_log, two.data(), two.size());
  // Works out the expected line from the text itself, counting the newlines before the needle and
  // adding 1, so these cases do not depend on the order of the fields.
  auto line_of = [&](const std::string& text, const std::string& needle) {
    size_t at = text.find(needle);
    return "line " + std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1);
  };
  struct Case {
    std::string text;
    std::string error;  // a part of the message
  } cases[] = {
      {"", "no type line"},
      {"[record 1]\n", "line 1: the text must begin with a type line"},
      {"type = FILES.LST\n", "line 1: type: unknown type FILES.LST"},
      {"type = USERLOG.DAT\nname = \"X\"\n", "line 2: name: a field before the first record"},
      {"type = *.CTL\n[record 2]\n", "line 2: [record 1] expected here, not [record 2]"},
      {"type = CALLERS.DAT\n[record 1]\nuser_number = 1\ndate = 1/1/1\n",
       "line 2: [record 1] has no time line"},
      {"type = CALLERS.DAT\n[record 1]\nuser_nr = 1\n", "line 3: user_nr: no such field"},
      {"type = CALLERS.DAT\n[record 1]\ndate.tail = 00\n", "line 3: date.tail: no such field"},
      {"type = CALLERS.DAT\n[record 1]\nuser_number = 1\nuser_number = 2\n",
       "line 4: user_number: given twice (first on line 3)"},
      {"type = CALLERS.DAT\n[record 1]\nuser_number = 65536\n", "line 3: user_number: not a number from 0 to 65535"},
      {"type = CALLERS.DAT\n[record 1]\nuser_number = 12 34\n", "line 3: user_number: unexpected text"},
      {"type = CALLERS.DAT\n[record 1]\ndate = 12/31\n", "line 3: date: three numbers"},
      {"type = CALLERS.DAT\n[record 1]\ntime = 12:00:256\n", "line 3: time: three numbers from 0 to 255"},
      {"type = FILES.CAT\n[record 1]\ncat_date = 01/01/1979\n", "line 3: cat_date: MM/DD/YYYY expected"},
      {"type = FILES.CAT\n[record 1]\ncat_date = 16/01/1990\n", "line 3: cat_date: MM/DD/YYYY expected"},
      {"type = FILES.CAT\n[record 1]\ncat_time = 12:00:59\n", "line 3: cat_time: DOS times keep even seconds"},
      {"type = CALLERS.DAT\n[partial]\nbytes = 01 02 03 04 05 06 07 08\n", "line 3: bytes: more than 7 bytes"},
      {"type = CALLERS.DAT\n[partial]\nbytes = 0\n", "line 3: bytes: \"0\" is not a hex byte"},
      {"type = CALLERS.DAT\n[partial]\nbytes = 01*0\n", "line 3: bytes: a repeat count"},
      {"type = CALLERS.DAT\n[partial]\n", "line 2: the partial block has no bytes line"},
      {"type = CALLERS.DAT\n[partial]\nbytes = 01\n[record 1]\n", "line 4: nothing may follow the partial block"},
      {edit(good, "record 1", "name", "\"" + std::string(32, 'N') + "\""), line_of(good, "name ") + ": name: longer than 31"},
      {edit(good, "record 1", "password", "\"ABC\" unterminated"), "password: an unterminated string fills all 9 bytes"},
      {edit(good, "record 1", "name", "\"A\\qB\""), "name: unknown escape \\q"},
      {edit(good, "record 1", "name", "\"A\\x00B\""), "name: a string cannot hold a NUL"},
      {edit(good, "record 1", "name", "\"5\xE2\x82\xAC\""), "name: U+20AC is not in the PC character set"},
      {edit(good, "record 1", "name", "\"\xC3\""), "name: the text is not valid UTF-8"},
      {edit(good, "record 1", "name", "\"OPEN"), "name: the string has no closing quote"},
      {edit(good, "record 1", "name", "\"ALICE\""), line_of(good, "name.tail") + ": name.tail: 29 bytes, but 26 follow"},
      {edit(good, "record 2", "terminal_code", "0C 00"), "terminal_code: 2 bytes where 3 are needed"},
      {edit(good, "record 2", "reserved", "00*71"), "reserved: more than 70 bytes"},
      {edit(good, "record 2", "privilege_level", "-32769"), "privilege_level: not a number from -32768 to 32767"},
      {good + "stray line\n", "a \"name = value\" line expected"},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so that the check for an empty image shows load_text clearing it on
    // failure.
    Bytes out{1, 2, 3};
    std::string error;
    EXPECT_FALSE(load_text(c.text, out, error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << "wanted: " << c.error << "\ngot:    " << error;
    EXPECT_TRUE(out.empty());
  }
}

TEST(TextForm, FlagWordsShowAndTakeTheNamesOfTheirBits) {
  Bytes one(281, 0);
  // Zero would lie below the 20 columns that terminal_width accepts.
  poke(one, 136, std::string("\x50\x00\x18\x00", 4));  // 80 columns, 24 lines
  one[143] = 0x0A;                                      // user_flags: expert, locked out
  const std::string text = dump_text(FileKind::user_log, one.data(), one.size());
  EXPECT_NE(text.find("0x000A  # 10 = bits 2 4 = USER_EXPERT USER_LOCKED_OUT"), std::string::npos) << text;
  // Names may be joined by a bar or a blank, mixed with numbers, or given without their prefix.
  // 0x0100 USER_LOCKED_OUT adds up to 0x0100 + 0x0008 = 0x0108.
  struct Case {
    std::string value;
    uint16_t bits;
  } cases[] = {
      {"USER_EXPERT", 0x0002},
      {"USER_EXPERT | USER_PASSWORD_WARNING", 0x0082},
      {"0x0100 USER_LOCKED_OUT", 0x0108},
      {"EXPERT LOCKED_OUT", 0x000A},  // without the prefix
      {"USER_LOCKED_OUT  # comment", 0x0008},
      {"0", 0},
  };
  for (const Case& c : cases) {
    Bytes out;
    std::string error;
    ASSERT_TRUE(load_text(edit(text, "record 1", "user_flags", c.value), out, error)) << c.value << ": " << error;
    // The word is stored low byte first; << binds tighter than |, so this is the byte at 143 plus
    // 256 times the one at 144.
    EXPECT_EQ(out[143] | out[144] << 8, c.bits) << c.value;
  }
  Bytes out;
  std::string error;
  // A misspelt flag must fail, and the message lists the known names, so the sysop can correct it.
  EXPECT_FALSE(load_text(edit(text, "record 1", "user_flags", "USER_EXPRT"), out, error));
  EXPECT_NE(error.find(": user_flags: unknown flag \"USER_EXPRT\" (named bits: USER_EXPERT"), std::string::npos)
      << error;
  // A word whose bits have no names takes numbers only.
  EXPECT_FALSE(load_text(edit(text, "record 1", "user_flags2", "USER_EXPERT"), out, error));
  EXPECT_NE(error.find("user_flags2: unknown flag \"USER_EXPERT\" (this word has no named bits)"), std::string::npos)
      << error;
}

TEST(TextForm, NumbersOutsideWhatTheyMeanAreRefusedUnlessGivenInHex) {
  Bytes one(281, 0);
  poke(one, 136, std::string("\x50\x00\x18\x00", 4));
  const std::string text = dump_text(FileKind::user_log, one.data(), one.size());
  size_t at = text.find("\nprivilege_level ");
  // at stands on the newline before the field's line, which is not counted itself; hence 2 is
  // added instead of 1.
  const std::string line = "line " + std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 2);
  // Apart from 300 and -5, each value is one step past the end of its range: 81 after 80, 26 after
  // 25, 1000 after 999.
  struct Case {
    std::string field, value, error;
  } cases[] = {
      {"privilege_level", "300", line + ": privilege_level: not a number from 0 to 255"},
      {"privilege_level", "-5", line + ": privilege_level: not a number from 0 to 255"},
      {"terminal_width", "81", "terminal_width: not a number from 20 to 80"},
      {"terminal_lines", "26", "terminal_lines: not a number from 0 to 25"},
      {"time_limit", "1000", "time_limit: not a number from 0 to 999"},
  };
  for (const Case& c : cases) {
    Bytes out;
    std::string error;
    EXPECT_FALSE(load_text(edit(text, "record 1", c.field, c.value), out, error)) << c.value;
    EXPECT_NE(error.find(c.error), std::string::npos) << "wanted: " << c.error << "\ngot:    " << error;
  }
  Bytes out;
  std::string error;
  EXPECT_TRUE(load_text(edit(text, "record 1", "privilege_level", "255"), out, error)) << error;
  EXPECT_EQ(out[122], 255);

  // A file that holds such a value already keeps it: it is written in hex.
  Bytes odd = one;
  // 0x012C is 300, past the 255 that a decimal privilege_level may reach. The dump has to write it
  // in hex, or its own text would be refused by load_text.
  poke(odd, 122, std::string("\x2C\x01", 2));  // 300
  std::string odd_text;
  EXPECT_EQ(round_trip(FileKind::user_log, odd, &odd_text), odd);
  EXPECT_NE(odd_text.find("0x012C  # 300, outside 0..255: kept as it is"), std::string::npos) << odd_text;
}

TEST(TextForm, TextAsASysopWritesIt) {
  // Comments, CR LF line ends, a byte order mark, blanks, hex for a signed
  // field and a tail after a shorter name are all taken.
  std::string text =
      "\xEF\xBB\xBFtype = CALLERS.DAT   # from the old machine\r\n"
      "\r\n"
      "  [ record 1 ]  \r\n"
      "  time=01:02:03\r\n"
      "date =  12/25/89 # Christmas\r\n"
      "user_number = 0x0102\r\n";
  Bytes out;
  std::string error;
  ASSERT_TRUE(load_text(text, out, error)) << error;
  // The bytes follow the order of the record, not of the text, which gives the time first and the
  // number last. 0x0102 is stored low byte first, as 2, 1.
  EXPECT_EQ(out, (Bytes{2, 1, 12, 25, 89, 1, 2, 3}));

  Bytes user(281, 0);
  std::string ut = dump_text(FileKind::user_log, user.data(), user.size());
  ut = edit(ut, "record 1", "privilege_level", "0xFFFE");
  ut = edit(ut, "record 1", "name", "\"ANN\"  # renamed");
  // Added at the very end of the text, which puts it in record 1, the only block. ANN and its
  // terminator take 4 bytes, and 27 zeros and the FF fill the other 28, so the FF lands on byte
  // 31.
  ut += "name.tail = 00*27 FF\n";
  ASSERT_TRUE(load_text(ut, out, error)) << error;
  EXPECT_EQ(out[122], 0xFE);
  EXPECT_EQ(out[123], 0xFF);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), std::string("ANN\0", 4));
  EXPECT_EQ(out[31], 0xFF);
}

// ---- the commands on files --------------------------------------------------

mode_t mode_of(const std::string& path) {
  // Zeroed first, so a file that cannot be looked up gives mode 0 and fails the comparison.
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Counting the entries shows whether a failed load left a temporary file behind, whatever its
// name.
size_t files_in(const TempDir& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
  return n;
}

TEST(SysopDumpLoad, FilesRoundTripAndFaultsWriteNothing) {
  TempDir dir;
  // Two records and 5 bytes of a third, so the commands also carry a partial block. The zero in
  // the first byte makes the first name empty, with 31 bytes in its tail.
  Bytes user(2 * 281 + 5, 0x41);
  user[0] = 0;
  dir.write("USERLOG.DAT", std::string(user.begin(), user.end()));
  std::ostringstream sink;
  std::string error;
  ASSERT_TRUE(sysop_dump(dir.file("USERLOG.DAT"), dir.file("users.txt"), sink, error)) << error;
  // With an output path given, nothing may go to the stream.
  EXPECT_TRUE(sink.str().empty());
  EXPECT_EQ(mode_of(dir.file("users.txt")), 0600u);  // it holds the passwords

  // Loaded over a copy: same bytes, and the replaced file keeps its mode.
  dir.write("USERLOG.NEW", "old");
  ::chmod(dir.file("USERLOG.NEW").c_str(), 0640);
  // The name USERLOG.NEW stands for no kind, so it does not clash with the type of the text.
  ASSERT_TRUE(sysop_load(dir.file("users.txt"), dir.file("USERLOG.NEW"), error)) << error;
  std::string back;
  ASSERT_TRUE(read_whole_file(dir.file("USERLOG.NEW"), back, error));
  EXPECT_EQ(back, std::string(user.begin(), user.end()));
  EXPECT_EQ(mode_of(dir.file("USERLOG.NEW")), 0640u);

  // A fault: the old file stays as it was and no temporary is left.
  size_t before = files_in(dir);
  std::string text;
  ASSERT_TRUE(read_whole_file(dir.file("users.txt"), text, error));
  dir.write("bad.txt", edit(text, "record 2", "msgs_sent", "many"));
  EXPECT_FALSE(sysop_load(dir.file("bad.txt"), dir.file("USERLOG.NEW"), error));
  EXPECT_NE(error.find("bad.txt: line "), std::string::npos) << error;
  EXPECT_NE(error.find(": msgs_sent: not a number"), std::string::npos) << error;
  // The same fault with an output that does not exist yet: it must not be created, not even empty.
  EXPECT_FALSE(sysop_load(dir.file("bad.txt"), dir.file("FRESH.DAT"), error));
  EXPECT_FALSE(file_exists(dir.file("FRESH.DAT")));
  ASSERT_TRUE(read_whole_file(dir.file("USERLOG.NEW"), back, error));
  EXPECT_EQ(back, std::string(user.begin(), user.end()));
  EXPECT_EQ(files_in(dir), before + 1);  // bad.txt only

  // A user log's text is not loaded as a menu, nor a text file dumped.
  EXPECT_FALSE(sysop_load(dir.file("users.txt"), dir.file("MENU0000.CTL"), error));
  EXPECT_NE(error.find("USERLOG.DAT"), std::string::npos) << error;
  EXPECT_FALSE(file_exists(dir.file("MENU0000.CTL")));
  dir.write("AREA.CTL", "UPLOADS C:/BBS/UP X\r\n");
  EXPECT_FALSE(sysop_dump(dir.file("AREA.CTL"), "", sink, error));
  // Without data the dump is a text with no records, enough to test which names load refuses.
  dir.write("menu.txt", dump_text(FileKind::menu, nullptr, 0));
  EXPECT_FALSE(sysop_load(dir.file("menu.txt"), dir.file("area.ctl"), error));
  EXPECT_FALSE(sysop_load(dir.file("menu.txt"), dir.file("menu.txt"), error));  // the text itself
  // A slip that would put the text over the data file it came from.
  EXPECT_FALSE(sysop_dump(dir.file("USERLOG.DAT"), dir.file("CONFIG.DAT"), sink, error));
  EXPECT_NE(error.find("is a data file"), std::string::npos) << error;
  EXPECT_FALSE(file_exists(dir.file("CONFIG.DAT")));
  // Names are matched in any case, so the lower-case spelling is refused as well.
  EXPECT_FALSE(sysop_dump(dir.file("USERLOG.DAT"), dir.file("userlog.dat"), sink, error));
  ASSERT_TRUE(read_whole_file(dir.file("USERLOG.DAT"), back, error));
  EXPECT_EQ(back, std::string(user.begin(), user.end()));
  ASSERT_TRUE(read_whole_file(dir.file("AREA.CTL"), back, error));
  EXPECT_EQ(back, "UPLOADS C:/BBS/UP X\r\n");
  EXPECT_FALSE(sysop_dump(dir.file("CALLERS.DAT"), "", sink, error));  // missing
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(SysopDumpLoad, TheProgramDumpsAndLoads) {
  TempDir dir;
  // One 8-byte caller record, user 1 on 12/22/26 at 09:30:00, and two bytes of a partial one.
  Bytes calls{1, 0, 12, 22, 26, 9, 30, 0, 2, 0};
  dir.write("CALLERS.DAT", std::string(calls.begin(), calls.end()));
  std::string tool = std::string(MARLIN_BIN_DIR) + "/marlin-sysop";
  auto run = [&](const std::string& args, const std::string& out = "log") {
    // system returns a wait status, from which WEXITSTATUS takes the program's own exit code.
    // Standard output goes to the named file and messages are appended to log.
    return WEXITSTATUS(std::system((tool + " " + args + " >" + dir.file(out) + " 2>>" + dir.file("log")).c_str()));
  };
  EXPECT_EQ(run("dump " + dir.file("CALLERS.DAT") + " -o " + dir.file("c.txt")), 0);
  EXPECT_EQ(run("load " + dir.file("c.txt") + " -o " + dir.file("callers.dat")), 0);
  std::string back, error;
  ASSERT_TRUE(read_whole_file(dir.file("callers.dat"), back, error));
  EXPECT_EQ(back, std::string(calls.begin(), calls.end()));
  EXPECT_EQ(run("dump " + dir.file("CALLERS.DAT"), "out"), 0);  // to standard output
  ASSERT_TRUE(read_whole_file(dir.file("out"), back, error));
  EXPECT_NE(back.find("[record 1]\nuser_number = 1\n"), std::string::npos) << back;
  // Status 2 stands for a wrong command line and 1 for a command that was understood but failed,
  // as with the binary file given as text below.
  EXPECT_EQ(run("load " + dir.file("c.txt")), 2);  // -o is required
  // The text dumped to standard output is a complete text form, so it loads like one written with
  // -o.
  EXPECT_EQ(run("load " + dir.file("out") + " -o " + dir.file("x.dat")), 0);
  EXPECT_EQ(run("load " + dir.file("CALLERS.DAT") + " -o " + dir.file("y.dat")), 1);
  EXPECT_FALSE(file_exists(dir.file("y.dat")));
}

TEST(SysopDumpLoad, TypeNamesTheKindOfAFileNamedOtherwise) {
  TempDir dir;
  Bytes one(281, 0);
  poke(one, 0, std::string("ADA\0", 4));
  dir.write("users.bak", std::string(one.begin(), one.end()));
  std::ostringstream sink;
  std::string error;
  // The .bak name tells no kind, so the dump fails and its message points to --type.
  EXPECT_FALSE(sysop_dump(dir.file("users.bak"), "", sink, error));
  EXPECT_NE(error.find("--type"), std::string::npos) << error;
  ASSERT_TRUE(sysop_dump(dir.file("users.bak"), dir.file("users.txt"), sink, error, FileKind::user_log)) << error;
  // load needs no such help: the type line inside the text names the kind, and copy.bak
  // contradicts nothing.
  ASSERT_TRUE(sysop_load(dir.file("users.txt"), dir.file("copy.bak"), error)) << error;
  EXPECT_EQ(dir.read("copy.bak"), dir.read("users.bak"));
}

}  // namespace
}  // namespace marlin
