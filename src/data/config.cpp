#include "data/config.h"

#include <algorithm>


namespace marlin {

SystemConfig SystemConfig::decode(const ByteImage& img) {
  SystemConfig c;
  c.image = ByteImage(img.data(), img.size(), SYSTEM_CONFIG_SIZE);
  const ByteImage& b = c.image;
  c.chat_mode = b.u16(2);
  c.pager_tone1_hz = b.u16(4);
  c.pager_tone2_hz = b.u16(6);
  c.chat_start_hour = b.u16(12);
  c.chat_end_hour = b.u16(14);
  c.new_user_privilege = b.u16(16);
  c.new_user_auth1 = b.u16(18);
  c.new_user_auth2 = b.u16(20);
  c.new_user_time_limit = b.u16(22);
  c.new_user_logons_per_day = b.u16(24);
  c.log_flags = b.u16(35);
  c.text_flags = b.u16(37);
  c.local_char_delay = b.u16(39);
  c.system_flags = b.u16(41);
  c.option_flags = b.u16(43);
  c.input_timeout_minutes = b.u16(45);
  c.modem_init_baud = b.u16(49);
  c.modem_init_string = b.str(51, 32);
  c.upload_min_free_kb = b.u16(83);
  c.download_area = b.str(85, 40);
  c.upload_area = b.str(125, 40);
  c.new_user_logon_command = b.str(165, 40);
  c.local_foreground = b.u8(205);
  c.local_background = b.u8(206);
  c.text_editor_command = b.str(207, 40);
  c.system_name = b.str(247, 60);
  c.chat_start_text = b.str(307, 60);
  c.chat_end_text = b.str(367, 60);
  c.sysop_busy_text = b.str(427, 60);
  c.more_prompt = b.str(487, 60);
  c.first_name_prompt = b.str(547, 60);
  c.last_name_prompt = b.str(607, 60);
  c.name_prompt_char = b.u16(667);
  return c;
}

namespace {
// A string field is rewritten only when its text changed, so that the bytes
// after an unchanged text's terminator (editor leftovers) survive as read.
void put_str(ByteImage& b, size_t off, size_t width, const std::string& s) {
  if (b.str(off, width) != s) b.set_str(off, width, s);
}
}  // namespace

ByteImage SystemConfig::encode() const {
  ByteImage b = image;
  b.set_u16(2, chat_mode);
  b.set_u16(4, pager_tone1_hz);
  b.set_u16(6, pager_tone2_hz);
  b.set_u16(12, chat_start_hour);
  b.set_u16(14, chat_end_hour);
  b.set_u16(16, new_user_privilege);
  b.set_u16(18, new_user_auth1);
  b.set_u16(20, new_user_auth2);
  b.set_u16(22, new_user_time_limit);
  b.set_u16(24, new_user_logons_per_day);
  b.set_u16(35, log_flags);
  b.set_u16(37, text_flags);
  b.set_u16(39, local_char_delay);
  b.set_u16(41, system_flags);
  b.set_u16(43, option_flags);
  b.set_u16(45, input_timeout_minutes);
  b.set_u16(49, modem_init_baud);
  put_str(b, 51, 32, modem_init_string);
  b.set_u16(83, upload_min_free_kb);
  put_str(b, 85, 40, download_area);
  put_str(b, 125, 40, upload_area);
  put_str(b, 165, 40, new_user_logon_command);
  b.set_u8(205, local_foreground);
  b.set_u8(206, local_background);
  put_str(b, 207, 40, text_editor_command);
  put_str(b, 247, 60, system_name);
  put_str(b, 307, 60, chat_start_text);
  put_str(b, 367, 60, chat_end_text);
  put_str(b, 427, 60, sysop_busy_text);
  put_str(b, 487, 60, more_prompt);
  put_str(b, 547, 60, first_name_prompt);
  put_str(b, 607, 60, last_name_prompt);
  b.set_u16(667, name_prompt_char);
  return b;
}

TerminalDef TerminalDef::decode(const ByteImage& img) {
  TerminalDef t;
  t.image = ByteImage(img.data(), img.size(), TERMINAL_DEF_SIZE);
  const ByteImage& b = t.image;
  t.name = b.str(0, 17);
  t.nulls = b.u16(17);
  t.flags = b.u16(19);
  t.width = b.u16(21);
  t.lines = b.u16(23);
  for (size_t i = 0; i < t.code.size(); ++i) t.code[i] = b.u8(25 + i);
  return t;
}

ByteImage TerminalDef::encode() const {
  ByteImage b = image;
  put_str(b, 0, 17, name);
  b.set_u16(17, nulls);
  b.set_u16(19, flags);
  b.set_u16(21, width);
  b.set_u16(23, lines);
  for (size_t i = 0; i < code.size(); ++i) b.set_u8(25 + i, code[i]);
  return b;
}

BoardDef BoardDef::decode(const ByteImage& img) {
  BoardDef d;
  d.image = ByteImage(img.data(), img.size(), BOARD_DEF_SIZE);
  const ByteImage& b = d.image;
  d.name = b.str(0, 17);
  d.read_level = b.u16(17);
  d.write_level = b.u16(19);
  d.auth1_mask = b.u16(21);
  d.auth2_mask = b.u16(23);
  d.board_flags = b.u16(25);
  d.header_flags = b.u16(27);
  return d;
}

ByteImage BoardDef::encode() const {
  ByteImage b = image;
  put_str(b, 0, 17, name);
  b.set_u16(17, read_level);
  b.set_u16(19, write_level);
  b.set_u16(21, auth1_mask);
  b.set_u16(23, auth2_mask);
  b.set_u16(25, board_flags);
  b.set_u16(27, header_flags);
  return b;
}

namespace {
// The part of the file image [off, off + size) that exists, as a record image.
ByteImage section(const uint8_t* data, size_t n, size_t off, size_t size) {
  if (!data || off >= n) return ByteImage(size);
  return ByteImage(data + off, n - off, size);
}
}  // namespace

void config_count(Config& config) {
  config.board_count = 0;
  while (config.board_count < BOARD_SLOTS && !config.boards[config.board_count].name.empty())
    ++config.board_count;
  config.terminal_count = 0;
  while (config.terminal_count < TERMINAL_SLOTS &&
         !config.terminals[config.terminal_count].name.empty())
    ++config.terminal_count;
}

size_t config_decode(Config& config, const uint8_t* data, size_t size) {
  if (!data) size = 0;
  config.system = SystemConfig::decode(section(data, size, 0, SYSTEM_CONFIG_SIZE));
  for (int i = 0; i < TERMINAL_SLOTS; ++i)
    config.terminals[i] = TerminalDef::decode(
        section(data, size, TERMINAL_TABLE_OFFSET + i * TERMINAL_DEF_SIZE, TERMINAL_DEF_SIZE));
  for (int i = 0; i < BOARD_SLOTS; ++i)
    config.boards[i] = BoardDef::decode(
        section(data, size, BOARD_TABLE_OFFSET + i * BOARD_DEF_SIZE, BOARD_DEF_SIZE));
  config_count(config);
  return std::min(size, CONFIG_FILE_SIZE);
}

std::vector<uint8_t> config_encode(const Config& config) {
  std::vector<uint8_t> out(CONFIG_FILE_SIZE, 0);
  auto put = [&out](size_t off, const ByteImage& img) {
    std::copy(img.bytes().begin(), img.bytes().end(), out.begin() + off);
  };
  put(0, config.system.encode());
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
    if (f) n = std::fread(bytes.data(), 1, bytes.size(), f.get());
  }
  return config_decode(config, bytes.data(), n);
}

const BoardDef* config_board(const Config& config, int n) {
  if (n < 1 || n > config.board_count) return nullptr;
  return &config.boards[n - 1];
}

int board_access(const BoardDef& board, int privilege_level, uint16_t auth1, uint16_t auth2) {
  if (board.auth1_mask != 0 && (board.auth1_mask & auth1) == 0) return 0;
  if (board.auth2_mask != 0 && (board.auth2_mask & auth2) == 0) return 0;
  int access = 0;
  if (privilege_level >= board.read_level) access |= BOARD_READ;
  if (privilege_level >= board.write_level) access |= BOARD_WRITE;
  return access;
}

bool chat_hours_open(const SystemConfig& system, int hour) {
  if (system.chat_mode == 2) return false;
  if (system.chat_start_hour == 0 && system.chat_end_hour == 0) return true;
  return hour >= system.chat_start_hour && hour < system.chat_end_hour;
}

int modem_init_speed(const SystemConfig& system) {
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
  return static_cast<uint8_t>(((system.local_background & 0x0F) << 4) | (system.local_foreground & 0x0F));
}

}  // namespace marlin
