// One record of USERLOG.DAT: 281 bytes kept whole as read, every field at its
// offset. The file is shared with the sysop's user log editor, so the layout
// (the reserved tail included) is fixed byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/terminal_settings.h"
#include "platform/datetime.h"
#include "data/field_table.h"
#include "platform/record.h"

namespace marlin {

// Equals the end of the last field: RESERVED 211 plus RESERVED_WIDTH 70.
constexpr size_t USER_RECORD_SIZE = 281;

// user_flags bits with a meaning to the system (bit n is 1 << (n - 1)).
constexpr uint16_t USER_EXPERT = 0x0002;            // short command prompt
constexpr uint16_t USER_LOGON2_SEEN = 0x0004;       // LOGON2.TXT shown
// By the numbering above this is bit 4: 1 << (4 - 1) = 0x0008.
constexpr uint16_t USER_LOCKED_OUT = 0x0008;        // may not log on
constexpr uint16_t USER_PASSWORD_WARNING = 0x0080;  // three failed passwords

// The four flag words that function codes set and clear by bit number.
enum class FlagWord { user_flags, user_flags2, auth1_flags, auth2_flags };

struct UserRecord {
  // Field offsets and widths.
  static constexpr size_t NAME = 0, NAME_WIDTH = 32;
  // Each offset is the one before it plus that field's width, here 0 + 32. Widening a field would
  // move everything behind it and break the shared file.
  static constexpr size_t STREET_ADDRESS = 32, STREET_ADDRESS_WIDTH = 32;
  static constexpr size_t CITY_STATE = 64, CITY_STATE_WIDTH = 32;
  // The width counts the terminator, so 14 bytes hold at most 13 characters.
  static constexpr size_t PHONE_NUMBER = 96, PHONE_NUMBER_WIDTH = 14;
  // A date takes three bytes, 110 to 112, which puts the password at 113.
  static constexpr size_t FIRST_CALL_DATE = 110;
  static constexpr size_t PASSWORD = 113, PASSWORD_WIDTH = 9;
  static constexpr size_t PRIVILEGE_LEVEL = 122;
  static constexpr size_t AUTH1_FLAGS = 124;
  static constexpr size_t AUTH2_FLAGS = 126;
  static constexpr size_t TIME_LIMIT = 128;
  static constexpr size_t LOGONS_PER_DAY = 130;
  static constexpr size_t TERMINAL_NULLS = 132;
  static constexpr size_t TERMINAL_FLAGS = 134;
  static constexpr size_t TERMINAL_WIDTH = 136;
  static constexpr size_t TERMINAL_LINES = 138;
  // Three bytes wide, so the 16-bit fields from USER_FLAGS at 143 up to TOTAL_LOGONS at 147 start
  // at odd offsets. Go through the image accessors instead of laying a struct over the bytes.
  static constexpr size_t TERMINAL_CODE = 140, TERMINAL_CODE_WIDTH = 3;
  static constexpr size_t USER_FLAGS = 143;
  static constexpr size_t USER_FLAGS2 = 145;
  static constexpr size_t TOTAL_LOGONS = 147;
  static constexpr size_t LAST_CALL_DATE = 149;
  // Hour at 152, minute at 153, second at 154.
  static constexpr size_t LAST_CALL_TIME = 152;
  static constexpr size_t CALLS_TODAY = 155;
  static constexpr size_t HIGH_MSG_READ = 157;
  static constexpr size_t MSGS_RECEIVED = 159;
  static constexpr size_t MSGS_SENT = 161;
  static constexpr size_t FILES_UPLOADED = 163;
  static constexpr size_t FILES_DOWNLOADED = 165;
  static constexpr size_t LOGON_COMMAND = 167, LOGON_COMMAND_WIDTH = 40;
  static constexpr size_t SYSTEM_CALLS = 207;
  static constexpr size_t RESERVED = 211, RESERVED_WIDTH = 70;

  ByteImage image{USER_RECORD_SIZE};
  // Not in the file: the message numbering (the generation of MSGNUM.MAP)
  // that high_msg_read was read in, so that a pack of the base while the
  // record is held brings it along.
  uint32_t numbering = 0;

  // Strings: read within their field, stored cut to width - 1 characters.
  std::string name() const { return image.str(NAME, NAME_WIDTH); }
  void set_name(const std::string& s) { image.set_str(NAME, NAME_WIDTH, s); }
  std::string street_address() const { return image.str(STREET_ADDRESS, STREET_ADDRESS_WIDTH); }
  void set_street_address(const std::string& s) { image.set_str(STREET_ADDRESS, STREET_ADDRESS_WIDTH, s); }
  std::string city_state() const { return image.str(CITY_STATE, CITY_STATE_WIDTH); }
  void set_city_state(const std::string& s) { image.set_str(CITY_STATE, CITY_STATE_WIDTH, s); }
  std::string phone_number() const { return image.str(PHONE_NUMBER, PHONE_NUMBER_WIDTH); }
  void set_phone_number(const std::string& s) { image.set_str(PHONE_NUMBER, PHONE_NUMBER_WIDTH, s); }
  std::string password() const { return image.str(PASSWORD, PASSWORD_WIDTH); }
  void set_password(const std::string& s) { image.set_str(PASSWORD, PASSWORD_WIDTH, s); }
  std::string logon_command() const { return image.str(LOGON_COMMAND, LOGON_COMMAND_WIDTH); }
  void set_logon_command(const std::string& s) { image.set_str(LOGON_COMMAND, LOGON_COMMAND_WIDTH, s); }
  // Exactly three bytes, no terminator.
  std::string terminal_code() const { return image.raw(TERMINAL_CODE, TERMINAL_CODE_WIDTH); }
  // Takes raw bytes, because all three positions belong to the code and a terminator would cost
  // one of them.
  void set_terminal_code(const std::string& s) { image.set_raw(TERMINAL_CODE, TERMINAL_CODE_WIDTH, s); }

  // Both dates go through date_at and set_date_at, so they share one byte order. Nothing is
  // validated here: a zeroed record gives month 0, day 0, year 0.
  PackedDate first_call_date() const { return date_at(FIRST_CALL_DATE); }
  void set_first_call_date(const PackedDate& d) { set_date_at(FIRST_CALL_DATE, d); }
  PackedDate last_call_date() const { return date_at(LAST_CALL_DATE); }
  void set_last_call_date(const PackedDate& d) { set_date_at(LAST_CALL_DATE, d); }
  PackedTime last_call_time() const {
    // The braces fill PackedTime by position, so its members must stay in the order hour, minute,
    // second that set_last_call_time writes.
    return PackedTime{image.u8(LAST_CALL_TIME), image.u8(LAST_CALL_TIME + 1), image.u8(LAST_CALL_TIME + 2)};
  }
  void set_last_call_time(const PackedTime& t) {
    image.set_u8(LAST_CALL_TIME, t.hour);
    image.set_u8(LAST_CALL_TIME + 1, t.minute);
    image.set_u8(LAST_CALL_TIME + 2, t.second);
  }

  // The signed and unsigned accessors below match the i16 and u16 kinds of the field table; the
  // same two bytes FF FF read as -1 through one and 65535 through the other. The setters compare
  // nothing with the number pairs in that table, so a caller that needs a range must check it
  // first.
  int16_t privilege_level() const { return image.i16(PRIVILEGE_LEVEL); }
  void set_privilege_level(int16_t v) { image.set_i16(PRIVILEGE_LEVEL, v); }
  uint16_t auth1_flags() const { return image.u16(AUTH1_FLAGS); }
  void set_auth1_flags(uint16_t v) { image.set_u16(AUTH1_FLAGS, v); }
  uint16_t auth2_flags() const { return image.u16(AUTH2_FLAGS); }
  void set_auth2_flags(uint16_t v) { image.set_u16(AUTH2_FLAGS, v); }
  int16_t time_limit() const { return image.i16(TIME_LIMIT); }
  void set_time_limit(int16_t v) { image.set_i16(TIME_LIMIT, v); }
  uint16_t logons_per_day() const { return image.u16(LOGONS_PER_DAY); }
  void set_logons_per_day(uint16_t v) { image.set_u16(LOGONS_PER_DAY, v); }
  int16_t terminal_nulls() const { return image.i16(TERMINAL_NULLS); }
  void set_terminal_nulls(int16_t v) { image.set_i16(TERMINAL_NULLS, v); }
  uint16_t terminal_flags() const { return image.u16(TERMINAL_FLAGS); }
  void set_terminal_flags(uint16_t v) { image.set_u16(TERMINAL_FLAGS, v); }
  int16_t terminal_width() const { return image.i16(TERMINAL_WIDTH); }
  void set_terminal_width(int16_t v) { image.set_i16(TERMINAL_WIDTH, v); }
  int16_t terminal_lines() const { return image.i16(TERMINAL_LINES); }
  void set_terminal_lines(int16_t v) { image.set_i16(TERMINAL_LINES, v); }
  uint16_t user_flags() const { return image.u16(USER_FLAGS); }
  void set_user_flags(uint16_t v) { image.set_u16(USER_FLAGS, v); }
  uint16_t user_flags2() const { return image.u16(USER_FLAGS2); }
  void set_user_flags2(uint16_t v) { image.set_u16(USER_FLAGS2, v); }
  uint16_t total_logons() const { return image.u16(TOTAL_LOGONS); }
  void set_total_logons(uint16_t v) { image.set_u16(TOTAL_LOGONS, v); }
  uint16_t calls_today() const { return image.u16(CALLS_TODAY); }
  void set_calls_today(uint16_t v) { image.set_u16(CALLS_TODAY, v); }
  uint16_t high_msg_read() const { return image.u16(HIGH_MSG_READ); }
  void set_high_msg_read(uint16_t v) { image.set_u16(HIGH_MSG_READ, v); }
  uint16_t msgs_received() const { return image.u16(MSGS_RECEIVED); }
  void set_msgs_received(uint16_t v) { image.set_u16(MSGS_RECEIVED, v); }
  uint16_t msgs_sent() const { return image.u16(MSGS_SENT); }
  void set_msgs_sent(uint16_t v) { image.set_u16(MSGS_SENT, v); }
  uint16_t files_uploaded() const { return image.u16(FILES_UPLOADED); }
  void set_files_uploaded(uint16_t v) { image.set_u16(FILES_UPLOADED, v); }
  uint16_t files_downloaded() const { return image.u16(FILES_DOWNLOADED); }
  void set_files_downloaded(uint16_t v) { image.set_u16(FILES_DOWNLOADED, v); }
  // The one 32-bit counter, covering bytes 207 to 210.
  uint32_t system_calls() const { return image.u32(SYSTEM_CALLS); }
  void set_system_calls(uint32_t v) { image.set_u32(SYSTEM_CALLS, v); }

  uint16_t flag_word(FlagWord w) const { return image.u16(flag_word_offset(w)); }
  // Replaces the whole word. To change one bit, read the word with flag_word, alter it and write
  // it back: setting bit 4 of user_flags means OR with 1 << 3, which is USER_LOCKED_OUT.
  void set_flag_word(FlagWord w, uint16_t v) { image.set_u16(flag_word_offset(w), v); }

  // The terminal settings as the output layer takes them.
  TerminalSettings terminal_settings() const {
    // Every member is overwritten below, including the default width of 80. After clear() the
    // settings therefore hold width 0 until set_terminal_width is called. The three terminal_code
    // bytes are not part of the result.
    TerminalSettings t;
    t.flags = terminal_flags();
    t.nulls = terminal_nulls();
    t.lines = terminal_lines();
    t.width = terminal_width();
    return t;
  }

  // An all-zero record (a fresh registration starts from one).
  void clear() { image = ByteImage(USER_RECORD_SIZE); }

 private:
  // Offsets must be looked up, not computed from the enumerator: FlagWord starts with user_flags,
  // while in the record the auth words at 124 and 126 come before the user words at 143 and 145.
  static size_t flag_word_offset(FlagWord w) {
    switch (w) {
      case FlagWord::user_flags: return USER_FLAGS;
      case FlagWord::user_flags2: return USER_FLAGS2;
      case FlagWord::auth1_flags: return AUTH1_FLAGS;
      case FlagWord::auth2_flags: return AUTH2_FLAGS;
    }
    // Reached only with a value that is none of the enumerators; it then falls back to user_flags.
    return USER_FLAGS;
  }
  // Reads month, day and year from three successive bytes. PackedDate is filled by position, so
  // its member order has to agree with set_date_at.
  PackedDate date_at(size_t off) const {
    return PackedDate{image.u8(off), image.u8(off + 1), image.u8(off + 2)};
  }
  void set_date_at(size_t off, const PackedDate& d) {
    image.set_u8(off, d.month);
    image.set_u8(off + 1, d.day);
    image.set_u8(off + 2, d.year);
  }
};

// Decodes a record from `n` bytes (zero-filled or cut to 281).
inline UserRecord user_record_from_bytes(const uint8_t* data, size_t n) {
  UserRecord r;
  // The image gets its full size whatever `n` is, so the accessors stay within it. With n = 113,
  // for example, the fields up to first_call_date are filled and the password and all behind it
  // read as zero.
  r.image = ByteImage(data, n, USER_RECORD_SIZE);
  return r;
}

// The field table of the record, for the sysop's text form.
const Layout& user_record_layout();

}  // namespace marlin
