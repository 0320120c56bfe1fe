// CONFIG.DAT in memory: SystemConfig, the terminal table and the board table.
//
// The file is written by the sysop's configuration editor and only read by the
// host. Each record keeps the byte image it was decoded from, so a record
// encoded again gives back every byte, reserved stretches included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/field_table.h"
#include "platform/record.h"

namespace marlin {

// ---- file layout ----------------------------------------------------------
constexpr size_t SYSTEM_CONFIG_SIZE = 1693;
constexpr size_t TERMINAL_DEF_SIZE = 28;
constexpr int TERMINAL_SLOTS = 20;
constexpr size_t BOARD_DEF_SIZE = 29;
constexpr int BOARD_SLOTS = 128;
constexpr size_t TERMINAL_TABLE_OFFSET = SYSTEM_CONFIG_SIZE;                                 // 1693
constexpr size_t BOARD_TABLE_OFFSET = TERMINAL_TABLE_OFFSET + TERMINAL_SLOTS * TERMINAL_DEF_SIZE;  // 2253
constexpr size_t CONFIG_FILE_SIZE = BOARD_TABLE_OFFSET + BOARD_SLOTS * BOARD_DEF_SIZE;        // 5965

// ---- log_flags ------------------------------------------------------------
constexpr uint16_t LOG_TO_FILE = 0x0001;
constexpr uint16_t LOG_TO_PRINTER = 0x0002;
constexpr uint16_t LOG_TEXT_FILES = 0x0040;
constexpr uint16_t LOG_MENUS = 0x0080;

// ---- text_flags -----------------------------------------------------------
constexpr uint16_t TEXT_LOGON2_ONCE = 0x0002;
constexpr uint16_t TEXT_NEWUSER = 0x0020;
constexpr uint16_t TEXT_LOGON2 = 0x0040;
constexpr uint16_t TEXT_LOGON1 = 0x0080;

// ---- system_flags ---------------------------------------------------------
// Bit 2 is looked at by the configuration step but selects nothing: the page
// pause always ends on any key.
constexpr uint16_t SYS_PAUSE_SELECT = 0x0002;
constexpr uint16_t SYS_LOGOFF_OFFER = 0x0004;
constexpr uint16_t SYS_OFFLINE = 0x0008;
constexpr uint16_t SYS_NEW_USERS = 0x0010;
constexpr uint16_t SYS_MENU_USAGE = 0x0020;

// ---- option_flags ---------------------------------------------------------
constexpr uint16_t OPT_REPLY_OFFER = 0x0002;
constexpr uint16_t OPT_DELETE_OFFER = 0x0004;
constexpr uint16_t OPT_ASK_PAUSE = 0x0008;
constexpr uint16_t OPT_REBOOT = 0x0010;
constexpr uint16_t OPT_COUNT_LOCAL = 0x0040;
constexpr uint16_t OPT_BLANK_IDLE = 0x0080;

// ---- board_flags and header_flags of a BoardDef ---------------------------
constexpr uint16_t BOARD_ASK_PRIVATE = 0x0001;  // the writer is asked "Is this message private"
constexpr uint16_t BOARD_MAIL = 0x0002;         // every message is private (a mail board)
constexpr uint16_t BOARD_ACTIVE = 0x0004;       // listed and scanned
constexpr uint16_t HEADER_SHOW_FROM = 0x0001;
constexpr uint16_t HEADER_SHOW_TO = 0x0002;
constexpr uint16_t HEADER_SHOW_DATE = 0x0004;

// What board_access grants.
constexpr int BOARD_READ = 1;
constexpr int BOARD_WRITE = 2;

// The field tables of the three records (data/config.cpp), which their
// decode and encode and the sysop's text form all use.
const Layout& system_config_layout();
const Layout& terminal_def_layout();
const Layout& board_def_layout();

// The general settings record (offset 0 of the file).
struct SystemConfig {
  ByteImage image{SYSTEM_CONFIG_SIZE};  // as read; reserved bytes live here

  uint16_t chat_mode = 0;
  uint16_t pager_tone1_hz = 0;
  uint16_t pager_tone2_hz = 0;
  uint16_t chat_start_hour = 0;
  uint16_t chat_end_hour = 0;
  uint16_t new_user_privilege = 0;
  uint16_t new_user_auth1 = 0;
  uint16_t new_user_auth2 = 0;
  uint16_t new_user_time_limit = 0;
  uint16_t new_user_logons_per_day = 0;
  uint16_t log_flags = 0;
  uint16_t text_flags = 0;
  uint16_t local_char_delay = 0;  // units of 2 ms
  uint16_t system_flags = 0;
  uint16_t option_flags = 0;
  uint16_t input_timeout_minutes = 0;
  uint16_t modem_init_baud = 0;
  std::string modem_init_string;
  uint16_t upload_min_free_kb = 0;
  std::string download_area;
  std::string upload_area;
  std::string new_user_logon_command;
  uint8_t local_foreground = 0;
  uint8_t local_background = 0;
  std::string text_editor_command;
  std::string system_name;
  std::string chat_start_text;
  std::string chat_end_text;
  std::string sysop_busy_text;
  std::string more_prompt;
  std::string first_name_prompt;
  std::string last_name_prompt;
  uint16_t name_prompt_char = 0;

  // Fields from the image (which is kept, cut or zero-filled to the size).
  static SystemConfig decode(const ByteImage& image);
  // The kept image with every field written back at its offset.
  ByteImage encode() const;
};

// One terminal type a new user can pick.
struct TerminalDef {
  ByteImage image{TERMINAL_DEF_SIZE};

  std::string name;
  uint16_t nulls = 0;
  uint16_t flags = 0;
  uint16_t width = 0;
  uint16_t lines = 0;
  std::array<uint8_t, 3> code = {};  // sent as is (not terminated)

  static TerminalDef decode(const ByteImage& image);
  ByteImage encode() const;
};

// One message board; board n is slot n of the table.
struct BoardDef {
  ByteImage image{BOARD_DEF_SIZE};

  std::string name;
  uint16_t read_level = 0;
  uint16_t write_level = 0;
  uint16_t auth1_mask = 0;
  uint16_t auth2_mask = 0;
  uint16_t board_flags = 0;
  uint16_t header_flags = 0;

  static BoardDef decode(const ByteImage& image);
  ByteImage encode() const;
};

// The whole file as held for the run.
struct Config {
  SystemConfig system;
  std::array<TerminalDef, TERMINAL_SLOTS> terminals;
  std::array<BoardDef, BOARD_SLOTS> boards;
  // Leading slots whose name is not empty (a blank slot ends each table).
  int board_count = 0;
  int terminal_count = 0;
};

// Decodes a file image: what is there is taken, the rest reads as zero. The
// counts are computed as well. Returns the bytes taken (at most the file size).
size_t config_decode(Config& config, const uint8_t* data, size_t size);
// The file image (CONFIG_FILE_SIZE bytes) of the tables.
std::vector<uint8_t> config_encode(const Config& config);
// Reads the file at `path` into `config` (tables zeroed first; a missing or
// short file leaves the rest zero). Returns the number of bytes read.
size_t config_load(Config& config, const std::string& path);
// Leading slots with a name, as board_count / terminal_count.
void config_count(Config& config);

// The first value of the system record that cannot be meant (a character
// delay beyond a second, an input time-out beyond a day, a colour past 15, a
// chat hour past 23), as the text of the fatal error that names it; empty
// when every value can be used. A damaged file must not bring up a host that
// takes minutes a character or never cuts off a silent line.
std::string config_check(const Config& config);

// Board n (1 .. board_count), or null.
const BoardDef* config_board(const Config& config, int n);

// BOARD_READ and/or BOARD_WRITE for a caller with this level and AUTH words;
// 0 when a nonzero mask shares no bit with the caller's word.
int board_access(const BoardDef& board, int privilege_level, uint16_t auth1, uint16_t auth2);

// Whether the sysop may be paged at this hour of the day: both hours 0 = any
// time, else start <= hour < end (so a window over midnight is never open).
// chat_mode 2 hides paging altogether.
bool chat_hours_open(const SystemConfig& system, int hour);

// The port speed to set before the modem is initialised, or 0 to leave the
// port as it is (only 300, 1200, 2400 and 9600 are used).
int modem_init_speed(const SystemConfig& system);

// Attribute byte of the local screen boxes: background * 16 + foreground,
// each taken to 4 bits.
uint8_t local_attribute(const SystemConfig& system);

}  // namespace marlin
