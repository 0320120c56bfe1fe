/*
 * Describes the 281-byte user record as one table that ties each text-form name to an offset, a
 * width and a kind. The offsets and widths come from the constants in UserRecord, so the table and
 * the accessors read the same bytes. Entries follow the record from byte 0 to byte 280 without gap
 * or overlap, and the reserved tail is listed too. The table is built once, on the first call of
 * user_record_layout, and later calls share it.
 */
#include "data/user_record.h"

namespace marlin {

namespace {
using K = FieldKind;

// Names for four of the sixteen bits of user_flags. The entries for user_flags2, auth1_flags and
// auth2_flags carry no name table.
constexpr FlagName USER_FLAG_NAMES[] = {{USER_EXPERT, "USER_EXPERT"},
                                        {USER_LOGON2_SEEN, "USER_LOGON2_SEEN"},
                                        {USER_LOCKED_OUT, "USER_LOCKED_OUT"},
                                        {USER_PASSWORD_WARNING, "USER_PASSWORD_WARNING"}};
}  // namespace

using U = UserRecord;
const Layout& user_record_layout() {
  // The entries are positional. Where a pair of numbers ends an entry, as 20 and 80 do for
  // terminal_width, the {} before it holds the place of the flag names and must stay. Widths are
  // counted in bytes: 2 for the 16-bit kinds, 3 for date and time, 4 for system_calls.
  static const Layout l{"record",
                        true,
                        USER_RECORD_SIZE,
                        {
                            {"name", U::NAME, U::NAME_WIDTH, K::str},
                            {"street_address", U::STREET_ADDRESS, U::STREET_ADDRESS_WIDTH, K::str},
                            {"city_state", U::CITY_STATE, U::CITY_STATE_WIDTH, K::str},
                            {"phone_number", U::PHONE_NUMBER, U::PHONE_NUMBER_WIDTH, K::str},
                            {"first_call_date", U::FIRST_CALL_DATE, 3, K::date},
                            {"password", U::PASSWORD, U::PASSWORD_WIDTH, K::str},
                            {"privilege_level", U::PRIVILEGE_LEVEL, 2, K::i16, {}, 0, 255},
                            {"auth1_flags", U::AUTH1_FLAGS, 2, K::flags16},
                            {"auth2_flags", U::AUTH2_FLAGS, 2, K::flags16},
                            {"time_limit", U::TIME_LIMIT, 2, K::i16, {}, 0, 999},
                            {"logons_per_day", U::LOGONS_PER_DAY, 2, K::u16},
                            {"terminal_nulls", U::TERMINAL_NULLS, 2, K::i16, {}, 0, 64},
                            {"terminal_flags", U::TERMINAL_FLAGS, 2, K::flags16, TERM_FLAG_NAMES},
                            {"terminal_width", U::TERMINAL_WIDTH, 2, K::i16, {}, 20, 80},
                            {"terminal_lines", U::TERMINAL_LINES, 2, K::i16, {}, 0, 25},
                            {"terminal_code", U::TERMINAL_CODE, U::TERMINAL_CODE_WIDTH, K::bytes},
                            {"user_flags", U::USER_FLAGS, 2, K::flags16, USER_FLAG_NAMES},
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
  // The static local lives until the program ends, so callers may keep the reference.
  return l;
}

}  // namespace marlin
