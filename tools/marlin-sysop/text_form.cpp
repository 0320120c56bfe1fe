#include "text_form.h"

#include <cstdio>

#include "data/menu_entry.h"
#include "data/msg_header.h"
#include "platform/cp437.h"
#include "data/callers.h"
#include "data/config.h"
#include "data/user_record.h"

namespace marlin {

namespace {

using K = FieldKind;

// SystemConfig keeps its offsets in the decoder; they are the file's.
const Layout SYSTEM_LAYOUT{
    "system",
    false,
    SYSTEM_CONFIG_SIZE,
    {
        {"reserved@0", 0, 2, K::bytes},
        {"chat_mode", 2, 2, K::u16},
        {"pager_tone1_hz", 4, 2, K::u16},
        {"pager_tone2_hz", 6, 2, K::u16},
        {"reserved@8", 8, 4, K::bytes},
        {"chat_start_hour", 12, 2, K::u16},
        {"chat_end_hour", 14, 2, K::u16},
        {"new_user_privilege", 16, 2, K::u16},
        {"new_user_auth1", 18, 2, K::flags16},
        {"new_user_auth2", 20, 2, K::flags16},
        {"new_user_time_limit", 22, 2, K::u16},
        {"new_user_logons_per_day", 24, 2, K::u16},
        {"reserved@26", 26, 9, K::bytes},
        {"log_flags", 35, 2, K::flags16},
        {"text_flags", 37, 2, K::flags16},
        {"local_char_delay", 39, 2, K::u16},
        {"system_flags", 41, 2, K::flags16},
        {"option_flags", 43, 2, K::flags16},
        {"input_timeout_minutes", 45, 2, K::u16},
        {"reserved@47", 47, 2, K::bytes},
        {"modem_init_baud", 49, 2, K::u16},
        {"modem_init_string", 51, 32, K::str},
        {"upload_min_free_kb", 83, 2, K::u16},
        {"download_area", 85, 40, K::str},
        {"upload_area", 125, 40, K::str},
        {"new_user_logon_command", 165, 40, K::str},
        {"local_foreground", 205, 1, K::u8},
        {"local_background", 206, 1, K::u8},
        {"text_editor_command", 207, 40, K::str},
        {"system_name", 247, 60, K::str},
        {"chat_start_text", 307, 60, K::str},
        {"chat_end_text", 367, 60, K::str},
        {"sysop_busy_text", 427, 60, K::str},
        {"more_prompt", 487, 60, K::str},
        {"first_name_prompt", 547, 60, K::str},
        {"last_name_prompt", 607, 60, K::str},
        {"name_prompt_char", 667, 2, K::u16},
        {"reserved@669", 669, 1024, K::bytes},
    }};

const Layout TERMINAL_LAYOUT{"terminal",
                             true,
                             TERMINAL_DEF_SIZE,
                             {
                                 {"name", 0, 17, K::str},
                                 {"nulls", 17, 2, K::u16},
                                 {"flags", 19, 2, K::flags16},
                                 {"width", 21, 2, K::u16},
                                 {"lines", 23, 2, K::u16},
                                 {"code", 25, 3, K::bytes},
                             }};

const Layout BOARD_LAYOUT{"board",
                          true,
                          BOARD_DEF_SIZE,
                          {
                              {"name", 0, 17, K::str},
                              {"read_level", 17, 2, K::u16},
                              {"write_level", 19, 2, K::u16},
                              {"auth1_mask", 21, 2, K::flags16},
                              {"auth2_mask", 23, 2, K::flags16},
                              {"board_flags", 25, 2, K::flags16},
                              {"header_flags", 27, 2, K::flags16},
                          }};

using U = UserRecord;
const Layout USER_LAYOUT{
    "record",
    true,
    USER_RECORD_SIZE,
    {
        {"name", U::NAME, U::NAME_WIDTH, K::str},
        {"street_address", U::STREET_ADDRESS, U::STREET_ADDRESS_WIDTH, K::str},
        {"city_state", U::CITY_STATE, U::CITY_STATE_WIDTH, K::str},
        {"phone_number", U::PHONE_NUMBER, U::PHONE_NUMBER_WIDTH, K::str},
        {"first_call_date", U::FIRST_CALL_DATE, 3, K::date},
        {"password", U::PASSWORD, U::PASSWORD_WIDTH, K::str},
        {"privilege_level", U::PRIVILEGE_LEVEL, 2, K::i16},
        {"auth1_flags", U::AUTH1_FLAGS, 2, K::flags16},
        {"auth2_flags", U::AUTH2_FLAGS, 2, K::flags16},
        {"time_limit", U::TIME_LIMIT, 2, K::i16},
        {"logons_per_day", U::LOGONS_PER_DAY, 2, K::u16},
        {"terminal_nulls", U::TERMINAL_NULLS, 2, K::i16},
        {"terminal_flags", U::TERMINAL_FLAGS, 2, K::flags16},
        {"terminal_width", U::TERMINAL_WIDTH, 2, K::i16},
        {"terminal_lines", U::TERMINAL_LINES, 2, K::i16},
        {"terminal_code", U::TERMINAL_CODE, U::TERMINAL_CODE_WIDTH, K::bytes},
        {"user_flags", U::USER_FLAGS, 2, K::flags16},
        {"user_flags2", U::USER_FLAGS2, 2, K::flags16},
        {"total_logons", U::TOTAL_LOGONS, 2, K::u16},
        {"last_call_date", U::LAST_CALL_DATE, 3, K::date},
        {"last_call_time", U::LAST_CALL_TIME, 3, K::time},
        {"calls_today", U::CALLS_TODAY, 2, K::u16},
        {"high_msg_read", U::HIGH_MSG_READ, 2, K::u16},
        {"msgs_received", U::MSGS_RECEIVED, 2, K::u16},
        {"msgs_sent", U::MSGS_SENT, 2, K::u16},
        {"files_uploaded", U::FILES_UPLOADED, 2, K::u16},
        {"files_downloaded", U::FILES_DOWNLOADED, 2, K::u16},
        {"logon_command", U::LOGON_COMMAND, U::LOGON_COMMAND_WIDTH, K::str},
        {"system_calls", U::SYSTEM_CALLS, 4, K::u32},
        {"reserved", U::RESERVED, U::RESERVED_WIDTH, K::bytes},
    }};

using M = MenuEntry;
const Layout MENU_LAYOUT{"record",
                         true,
                         MENU_ENTRY_SIZE,
                         {
                             {"key", M::KEY, 1, K::chr},
                             {"min_level", M::MIN_LEVEL, 2, K::i16},
                             {"auth1_mask", M::AUTH1_MASK, 2, K::flags16},
                             {"auth2_mask", M::AUTH2_MASK, 2, K::flags16},
                             {"function_code", M::FUNCTION_CODE, 2, K::i16},
                             {"use_count", M::USE_COUNT, 4, K::u32},
                             {"start_hour", M::START_HOUR, 2, K::i16},
                             {"end_hour", M::END_HOUR, 2, K::i16},
                             {"text", M::TEXT, M::TEXT_WIDTH, K::str},
                             {"arguments", M::ARGUMENTS, M::ARGUMENTS_WIDTH, K::str},
                             {"fg_colour", M::FG_COLOUR, 1, K::u8},
                             {"bg_colour", M::BG_COLOUR, 1, K::u8},
                             {"reserved", M::RESERVED, M::RESERVED_WIDTH, K::bytes},
                         }};

const Layout MSG_HEADER_LAYOUT{"record",
                               true,
                               MSG_HEADER_SIZE,
                               {
                                   {"msg_number", msghdr::NUMBER, 2, K::u16},
                                   {"board", msghdr::BOARD, 1, K::u8},
                                   {"msg_date", msghdr::DATE, 3, K::date},
                                   {"msg_time", msghdr::TIME, 3, K::time},
                                   {"msg_from", msghdr::FROM, msghdr::NAME_WIDTH, K::str},
                                   {"msg_to", msghdr::TO, msghdr::NAME_WIDTH, K::str},
                                   {"subject", msghdr::SUBJECT, msghdr::NAME_WIDTH, K::str},
                                   {"reply_to", msghdr::REPLY_TO, 2, K::u16},
                                   {"read_count", msghdr::READ_COUNT, 2, K::u16},
                                   {"msg_password", msghdr::PASSWORD, msghdr::PASSWORD_WIDTH, K::str},
                                   {"msg_flags", msghdr::FLAGS, 1, K::flags8},
                                   {"text_offset", msghdr::TEXT_OFFSET, 4, K::i32},
                                   {"reserved", msghdr::RESERVED, msghdr::RESERVED_WIDTH, K::bytes},
                               }};

const Layout CALLER_LAYOUT{"record",
                           true,
                           CALLER_RECORD_SIZE,
                           {
                               {"user_number", CallerRecord::USER_NUMBER, 2, K::u16},
                               {"date", CallerRecord::DATE, 3, K::date},
                               {"time", CallerRecord::TIME, 3, K::time},
                           }};

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return upper(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

bool file_is_area_list(const std::string& path) { return base_name(path) == "AREA.CTL"; }

FileKind file_kind_from_name(const std::string& path) {
  std::string name = base_name(path);
  if (name == "CONFIG.DAT") return FileKind::config;
  if (name == "USERLOG.DAT") return FileKind::user_log;
  if (name == "MSGHDR.MSG") return FileKind::msg_header;
  if (name == "CALLERS.DAT") return FileKind::callers;
  if (file_is_area_list(name)) return FileKind::none;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".CTL") == 0) return FileKind::menu;
  return FileKind::none;
}

const char* file_kind_type(FileKind kind) {
  switch (kind) {
    case FileKind::config: return "CONFIG.DAT";
    case FileKind::user_log: return "USERLOG.DAT";
    case FileKind::menu: return "*.CTL";
    case FileKind::msg_header: return "MSGHDR.MSG";
    case FileKind::callers: return "CALLERS.DAT";
    case FileKind::none: break;
  }
  return "";
}

FileKind file_kind_from_type(std::string_view type) {
  for (FileKind k : {FileKind::config, FileKind::user_log, FileKind::menu, FileKind::msg_header,
                     FileKind::callers})
    if (type == file_kind_type(k)) return k;
  return FileKind::none;
}

bool file_kind_holds_secrets(FileKind kind) {
  return kind == FileKind::user_log || kind == FileKind::msg_header;
}

bool file_slot(FileKind kind, size_t index, Slot& slot) {
  const Layout* flat = nullptr;
  switch (kind) {
    case FileKind::config:
      if (index == 0) {
        slot = {&SYSTEM_LAYOUT, 0, 0};
      } else if (index <= static_cast<size_t>(TERMINAL_SLOTS)) {
        slot = {&TERMINAL_LAYOUT, TERMINAL_TABLE_OFFSET + (index - 1) * TERMINAL_DEF_SIZE, index};
      } else if (index <= static_cast<size_t>(TERMINAL_SLOTS + BOARD_SLOTS)) {
        size_t n = index - TERMINAL_SLOTS;
        slot = {&BOARD_LAYOUT, BOARD_TABLE_OFFSET + (n - 1) * BOARD_DEF_SIZE, n};
      } else {
        return false;
      }
      return true;
    case FileKind::user_log: flat = &USER_LAYOUT; break;
    case FileKind::menu: flat = &MENU_LAYOUT; break;
    case FileKind::msg_header: flat = &MSG_HEADER_LAYOUT; break;
    case FileKind::callers: flat = &CALLER_LAYOUT; break;
    case FileKind::none: return false;
  }
  slot = {flat, index * flat->size, index + 1};
  return true;
}

std::string slot_header(const Slot& slot) {
  std::string h = slot.layout->label;
  if (slot.layout->numbered) h += " " + std::to_string(slot.number);
  return h;
}

std::string hex_bytes(const uint8_t* data, size_t n) {
  static const char DIGITS[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(n * 3);
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && data[i + run] == data[i]) ++run;
    if (!out.empty()) out += ' ';
    out += DIGITS[data[i] >> 4];
    out += DIGITS[data[i] & 15];
    if (run >= 8) {
      out += '*';
      out += std::to_string(run);
      i += run;
    } else {
      ++i;
    }
  }
  return out;
}

std::string quote_bytes(const uint8_t* data, size_t n) {
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F) {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      out += esc;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      append_utf8(out, cp437_to_unicode(b));
    }
  }
  out += '"';
  return out;
}

}  // namespace marlin
