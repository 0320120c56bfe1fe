/*
 * Converts the configuration file between its fixed byte layout and typed records, and answers
 * questions about the settings. One table per record type ties each offset to a struct member, and
 * the same table drives decoding, encoding and the published layout, so the three cannot drift
 * apart. Loading reads the bytes, cuts them into record images, decodes each one and then counts
 * the named slots. The access, chat, modem and colour functions work only on the decoded members,
 * not on the images.
 */
#include "data/config.h"
#include "data/terminal_settings.h"

#include <algorithm>
#include <variant>


namespace marlin {

namespace {

using K = FieldKind;

// A field of a decoded record: its place in the table and the member that
// holds it (none for reserved bytes, which stay in the kept image).
template <typename R>
struct Bound {
  Field field;
  // The alternative held here selects the conversion, so a new member type needs a branch in both
  // decode_fields and encode_fields; without one it would be passed over silently, as reserved
  // bytes are.
  std::variant<std::monostate, uint8_t R::*, uint16_t R::*, std::string R::*, std::array<uint8_t, 3> R::*>
      member;
};

// Takes the printed name from the constant itself, so renaming a constant renames its text as
// well.
#define FLAG(name) {name, #name}
constexpr FlagName LOG_FLAG_NAMES[] = {FLAG(LOG_TO_FILE), FLAG(LOG_TO_PRINTER), FLAG(LOG_TEXT_FILES), FLAG(LOG_MENUS)};
constexpr FlagName TEXT_FLAG_NAMES[] = {FLAG(TEXT_LOGON2_ONCE), FLAG(TEXT_NEWUSER), FLAG(TEXT_LOGON2),
                                        FLAG(TEXT_LOGON1)};
constexpr FlagName SYSTEM_FLAG_NAMES[] = {FLAG(SYS_PAUSE_SELECT), FLAG(SYS_LOGOFF_OFFER), FLAG(SYS_OFFLINE),
                                          FLAG(SYS_NEW_USERS), FLAG(SYS_MENU_USAGE)};
constexpr FlagName OPTION_FLAG_NAMES[] = {FLAG(OPT_REPLY_OFFER), FLAG(OPT_DELETE_OFFER), FLAG(OPT_ASK_PAUSE),
                                          FLAG(OPT_REBOOT), FLAG(OPT_COUNT_LOCAL), FLAG(OPT_BLANK_IDLE)};
constexpr FlagName BOARD_FLAG_NAMES[] = {FLAG(BOARD_ASK_PRIVATE), FLAG(BOARD_MAIL), FLAG(BOARD_ACTIVE)};
constexpr FlagName HEADER_FLAG_NAMES[] = {FLAG(HEADER_SHOW_FROM), FLAG(HEADER_SHOW_TO), FLAG(HEADER_SHOW_DATE)};
#undef FLAG

using S = SystemConfig;
// The rows run without gaps: each offset is the previous offset plus its width, and the last row
// ends at 669 + 1024 = 1693, the record size. Changing a width therefore shifts every later field
// away from the bytes in existing files.
const Bound<S> SYSTEM_FIELDS[] = {
    {{"reserved@0", 0, 2, K::bytes}, {}},
    {{"chat_mode", 2, 2, K::u16}, &S::chat_mode},
    {{"pager_tone1_hz", 4, 2, K::u16}, &S::pager_tone1_hz},
    {{"pager_tone2_hz", 6, 2, K::u16}, &S::pager_tone2_hz},
    {{"reserved@8", 8, 4, K::bytes}, {}},
    {{"chat_start_hour", 12, 2, K::u16}, &S::chat_start_hour},
    {{"chat_end_hour", 14, 2, K::u16}, &S::chat_end_hour},
    {{"new_user_privilege", 16, 2, K::u16, {}, 0, 255}, &S::new_user_privilege},
    {{"new_user_auth1", 18, 2, K::flags16}, &S::new_user_auth1},
    {{"new_user_auth2", 20, 2, K::flags16}, &S::new_user_auth2},
    {{"new_user_time_limit", 22, 2, K::u16}, &S::new_user_time_limit},
    {{"new_user_logons_per_day", 24, 2, K::u16}, &S::new_user_logons_per_day},
    {{"reserved@26", 26, 9, K::bytes}, {}},
    {{"log_flags", 35, 2, K::flags16, LOG_FLAG_NAMES}, &S::log_flags},
    {{"text_flags", 37, 2, K::flags16, TEXT_FLAG_NAMES}, &S::text_flags},
    {{"local_char_delay", 39, 2, K::u16}, &S::local_char_delay},
    {{"system_flags", 41, 2, K::flags16, SYSTEM_FLAG_NAMES}, &S::system_flags},
    {{"option_flags", 43, 2, K::flags16, OPTION_FLAG_NAMES}, &S::option_flags},
    {{"input_timeout_minutes", 45, 2, K::u16}, &S::input_timeout_minutes},
    {{"reserved@47", 47, 2, K::bytes}, {}},
    {{"modem_init_baud", 49, 2, K::u16}, &S::modem_init_baud},
    {{"modem_init_string", 51, 32, K::str}, &S::modem_init_string},
    {{"upload_min_free_kb", 83, 2, K::u16}, &S::upload_min_free_kb},
    {{"download_area", 85, 40, K::str}, &S::download_area},
    {{"upload_area", 125, 40, K::str}, &S::upload_area},
    {{"new_user_logon_command", 165, 40, K::str}, &S::new_user_logon_command},
    {{"local_foreground", 205, 1, K::u8}, &S::local_foreground},
    {{"local_background", 206, 1, K::u8}, &S::local_background},
    {{"text_editor_command", 207, 40, K::str}, &S::text_editor_command},
    {{"system_name", 247, 60, K::str}, &S::system_name},
    {{"chat_start_text", 307, 60, K::str}, &S::chat_start_text},
    {{"chat_end_text", 367, 60, K::str}, &S::chat_end_text},
    {{"sysop_busy_text", 427, 60, K::str}, &S::sysop_busy_text},
    {{"more_prompt", 487, 60, K::str}, &S::more_prompt},
    {{"first_name_prompt", 547, 60, K::str}, &S::first_name_prompt},
    {{"last_name_prompt", 607, 60, K::str}, &S::last_name_prompt},
    {{"name_prompt_char", 667, 2, K::u16}, &S::name_prompt_char},
    {{"reserved@669", 669, 1024, K::bytes}, {}},
};

using T = TerminalDef;
// The rows fill all 28 bytes. The code field is copied as three separate bytes, so a zero among
// them does not end it as it would end a string.
const Bound<T> TERMINAL_FIELDS[] = {
    {{"name", 0, 17, K::str}, &T::name},
    {{"nulls", 17, 2, K::u16}, &T::nulls},
    {{"flags", 19, 2, K::flags16, TERM_FLAG_NAMES}, &T::flags},
    {{"width", 21, 2, K::u16}, &T::width},
    {{"lines", 23, 2, K::u16}, &T::lines},
    {{"code", 25, 3, K::bytes}, &T::code},  // sent as is (not terminated)
};

using B = BoardDef;
// Six 16-bit words follow the 17-byte name: 17 + 6 * 2 = 29 bytes, the distance between one board
// and the next in the file.
const Bound<B> BOARD_FIELDS[] = {
    {{"name", 0, 17, K::str}, &B::name},
    {{"read_level", 17, 2, K::u16}, &B::read_level},
    {{"write_level", 19, 2, K::u16}, &B::write_level},
    {{"auth1_mask", 21, 2, K::flags16}, &B::auth1_mask},
    {{"auth2_mask", 23, 2, K::flags16}, &B::auth2_mask},
    {{"board_flags", 25, 2, K::flags16, BOARD_FLAG_NAMES}, &B::board_flags},
    {{"header_flags", 27, 2, K::flags16, HEADER_FLAG_NAMES}, &B::header_flags},
};

template <typename R, size_t N>
Layout layout_of(const char* label, bool numbered, size_t size, const Bound<R> (&fields)[N]) {
  Layout l{label, numbered, size, {}};
  // Only the descriptive half of each row is copied; the member pointers stay private to this
  // code.
  for (const Bound<R>& f : fields) l.fields.push_back(f.field);
  return l;
}

// Every member from the record's kept image.
template <typename R, size_t N>
void decode_fields(R& r, const Bound<R> (&fields)[N]) {
  const ByteImage& b = r.image;
  for (const Bound<R>& f : fields) {
    const size_t off = f.field.offset;
    // The variant yields a pointer to a member pointer, hence the two stars: one reaches the
    // member pointer, the other applies it to r. A reserved row matches no branch, and its bytes
    // remain only in the image.
    if (auto m = std::get_if<uint8_t R::*>(&f.member)) {
      r.**m = b.u8(off);
    } else if (auto m = std::get_if<uint16_t R::*>(&f.member)) {
      r.**m = b.u16(off);
    } else if (auto m = std::get_if<std::string R::*>(&f.member)) {
      r.**m = b.str(off, f.field.width);
    } else if (auto m = std::get_if<std::array<uint8_t, 3> R::*>(&f.member)) {
      for (size_t i = 0; i < (r.**m).size(); ++i) (r.**m)[i] = b.u8(off + i);
    }
  }
}

// The kept image with every member written back at its offset. A string
// field is rewritten only when its text changed, so that the bytes after an
// unchanged text's terminator (editor leftovers) survive as read.
template <typename R, size_t N>
ByteImage encode_fields(const R& r, const Bound<R> (&fields)[N]) {
  // Starting from the kept image, not from zeros, is what carries the reserved bytes through.
  ByteImage b = r.image;
  for (const Bound<R>& f : fields) {
    const size_t off = f.field.offset;
    if (auto m = std::get_if<uint8_t R::*>(&f.member)) {
      b.set_u8(off, r.**m);
    } else if (auto m = std::get_if<uint16_t R::*>(&f.member)) {
      b.set_u16(off, r.**m);
    } else if (auto m = std::get_if<std::string R::*>(&f.member)) {
      // The comparison also protects a text that fills its field with no terminator. A 17-byte
      // board name decodes to 17 characters and, if unchanged, stays whole, while set_str would
      // cut it to 16 to make room for the terminator.
      if (b.str(off, f.field.width) != r.**m) b.set_str(off, f.field.width, r.**m);
    } else if (auto m = std::get_if<std::array<uint8_t, 3> R::*>(&f.member)) {
      for (size_t i = 0; i < (r.**m).size(); ++i) b.set_u8(off + i, (r.**m)[i]);
    }
  }
  return b;
}

}  // namespace

const Layout& system_config_layout() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference. The system record occurs once in the file and is not numbered, unlike terminals and
  // boards.
  static const Layout l = layout_of("system", false, SYSTEM_CONFIG_SIZE, SYSTEM_FIELDS);
  return l;
}
const Layout& terminal_def_layout() {
  static const Layout l = layout_of("terminal", true, TERMINAL_DEF_SIZE, TERMINAL_FIELDS);
  return l;
}
const Layout& board_def_layout() {
  static const Layout l = layout_of("board", true, BOARD_DEF_SIZE, BOARD_FIELDS);
  return l;
}

SystemConfig SystemConfig::decode(const ByteImage& img) {
  SystemConfig c;
  // Rebuilding the image at exactly the record size, whatever length came in, keeps every offset
  // in the table within it.
  c.image = ByteImage(img.data(), img.size(), SYSTEM_CONFIG_SIZE);
  decode_fields(c, SYSTEM_FIELDS);
  return c;
}
ByteImage SystemConfig::encode() const { return encode_fields(*this, SYSTEM_FIELDS); }

TerminalDef TerminalDef::decode(const ByteImage& img) {
  TerminalDef t;
  t.image = ByteImage(img.data(), img.size(), TERMINAL_DEF_SIZE);
  decode_fields(t, TERMINAL_FIELDS);
  return t;
}
ByteImage TerminalDef::encode() const { return encode_fields(*this, TERMINAL_FIELDS); }

BoardDef BoardDef::decode(const ByteImage& img) {
  BoardDef d;
  d.image = ByteImage(img.data(), img.size(), BOARD_DEF_SIZE);
  decode_fields(d, BOARD_FIELDS);
  return d;
}
ByteImage BoardDef::encode() const { return encode_fields(*this, BOARD_FIELDS); }

namespace {
// The part of the file image [off, off + size) that exists, as a record image.
ByteImage section(const uint8_t* data, size_t n, size_t off, size_t size) {
  // The test on off must come before the subtraction, because n - off is unsigned and would wrap.
  // In a file of 1700 bytes, terminal 0 at 1693 gets 7 real bytes and zeros after them, while
  // terminal 1 at 1721 is all zeros.
  if (!data || off >= n) return ByteImage(size);
  return ByteImage(data + off, n - off, size);
}
}  // namespace

void config_count(Config& config) {
  config.board_count = 0;
  // The slot limit is tested first, so a full table never reads past its last entry. Counting
  // stops at the first blank name: with names in slots 0, 1 and 3 the count is 2, and slot 3 is
  // not reached. The counts are stored, so call this again after changing a name.
  while (config.board_count < BOARD_SLOTS && !config.boards[config.board_count].name.empty())
    ++config.board_count;
  config.terminal_count = 0;
  while (config.terminal_count < TERMINAL_SLOTS &&
         !config.terminals[config.terminal_count].name.empty())
    ++config.terminal_count;
}

size_t config_decode(Config& config, const uint8_t* data, size_t size) {
  // With the size at zero, a null pointer takes the same path as an empty file and the result is 0
  // bytes taken.
  if (!data) size = 0;
  config.system = SystemConfig::decode(section(data, size, 0, SYSTEM_CONFIG_SIZE));
  // Every slot is decoded, even past the end of the data, so nothing from an earlier load survives
  // in config.
  for (int i = 0; i < TERMINAL_SLOTS; ++i)
    config.terminals[i] = TerminalDef::decode(
        section(data, size, TERMINAL_TABLE_OFFSET + i * TERMINAL_DEF_SIZE, TERMINAL_DEF_SIZE));
  for (int i = 0; i < BOARD_SLOTS; ++i)
    config.boards[i] = BoardDef::decode(
        section(data, size, BOARD_TABLE_OFFSET + i * BOARD_DEF_SIZE, BOARD_DEF_SIZE));
  // Must follow both loops, since it looks at the decoded names.
  config_count(config);
  return std::min(size, CONFIG_FILE_SIZE);
}

std::vector<uint8_t> config_encode(const Config& config) {
  std::vector<uint8_t> out(CONFIG_FILE_SIZE, 0);
  // Copies an image whole with no length check, so each image must have exactly its record's size
  // to stay clear of its neighbour. The three regions add up to 1693 + 20 * 28 + 128 * 29 = 5965
  // bytes, the full file.
  auto put = [&out](size_t off, const ByteImage& img) {
    std::copy(img.bytes().begin(), img.bytes().end(), out.begin() + off);
  };
  put(0, config.system.encode());
  // All slots are written, not just the counted ones, so records behind a blank slot are kept.
  for (int i = 0; i < TERMINAL_SLOTS; ++i)
    put(TERMINAL_TABLE_OFFSET + i * TERMINAL_DEF_SIZE, config.terminals[i].encode());
  for (int i = 0; i < BOARD_SLOTS; ++i)
    put(BOARD_TABLE_OFFSET + i * BOARD_DEF_SIZE, config.boards[i].encode());
  return out;
}

size_t config_load(Config& config, const std::string& path) {
  // Only the file's own size is read; bytes past the last board are ignored.
  std::vector<uint8_t> bytes(CONFIG_FILE_SIZE, 0);
  size_t n = 0;
  {
    File f(path, "rb");
    // When the file cannot be opened, n stays 0 and the decode below yields zeroed settings and
    // empty tables.
    if (f) n = std::fread(bytes.data(), 1, bytes.size(), f.get());
  }
  // Passing n, not the buffer size, lets the caller tell a short or missing file from a full one
  // by the result.
  return config_decode(config, bytes.data(), n);
}

const BoardDef* config_board(const Config& config, int n) {
  // The limit is board_count, not the table size, so a board behind a blank slot cannot be
  // reached. The pointer refers into config and lasts only as long as it does.
  if (n < 1 || n > config.board_count) return nullptr;
  return &config.boards[n - 1];
}

int board_access(const BoardDef& board, int privilege_level, uint16_t auth1, uint16_t auth2) {
  // One shared bit is enough: mask 0x0006 admits a caller with 0x0002 and refuses one with 0x0001.
  // Both masks must pass, and failing either removes reading and writing together, whatever the
  // level.
  if (board.auth1_mask != 0 && (board.auth1_mask & auth1) == 0) return 0;
  if (board.auth2_mask != 0 && (board.auth2_mask & auth2) == 0) return 0;
  int access = 0;
  // The two levels are compared independently. With read level 10 and write level 50, a caller at
  // 20 gets BOARD_READ alone; if the levels were swapped, the same caller could write but not
  // read.
  if (privilege_level >= board.read_level) access |= BOARD_READ;
  if (privilege_level >= board.write_level) access |= BOARD_WRITE;
  return access;
}

bool chat_hours_open(const SystemConfig& system, int hour) {
  // Tested before the hours, because a pair of zero hours would otherwise open paging at any time.
  if (system.chat_mode == 2) return false;
  if (system.chat_start_hour == 0 && system.chat_end_hour == 0) return true;
  // The end hour is excluded: 9 to 17 is open at 16 and closed at 17. Equal nonzero hours give a
  // window that never opens.
  return hour >= system.chat_start_hour && hour < system.chat_end_hour;
}

int modem_init_speed(const SystemConfig& system) {
  // A rate outside the list gives 0 and is not rounded to a neighbour.
  switch (system.modem_init_baud) {
    case 300:
    case 1200:
    case 2400:
    case 9600:
      return system.modem_init_baud;
    default:
      return 0;
  }
}

uint8_t local_attribute(const SystemConfig& system) {
  // Background 1 with foreground 14 gives 0x1E. Masking stops a large foreground from spilling
  // into the background bits.
  return static_cast<uint8_t>(((system.local_background & 0x0F) << 4) | (system.local_foreground & 0x0F));
}

std::string config_check(const Config& config) {
  const SystemConfig& sys = config.system;
  // The values are unsigned, so an upper limit is enough. Limits are inclusive: a foreground of 15
  // passes, and 16 gives "Invalid local_foreground in configuration: 16 (0..15)".
  struct Limit {
    const char* field;
    unsigned value;
    unsigned most;
  } limits[] = {
      {"local_char_delay", sys.local_char_delay, 500},  // 2 ms units: one second
      {"input_timeout_minutes", sys.input_timeout_minutes, 1440},
      {"local_foreground", sys.local_foreground, 15},
      {"local_background", sys.local_background, 15},
      {"chat_start_hour", sys.chat_start_hour, 23},
      {"chat_end_hour", sys.chat_end_hour, 23},
  };
  // Only the first bad value is reported, so the order of the table decides which one is named
  // when several are wrong.
  for (const Limit& l : limits) {
    if (l.value > l.most)
      return "Invalid " + std::string(l.field) + " in configuration: " + std::to_string(l.value) +
             " (0.." + std::to_string(l.most) + ")";
  }
  return "";
}

}  // namespace marlin
