#include "init.h"
#include "init_files.h"

#include "init_scripts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "io/io.h"
#include "data/menu_file.h"
#include "platform/atomic_file.h"
#include "platform/dos_path.h"
#include "platform/record.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

// PC text colours.
constexpr uint8_t BLACK = 0, LIGHT_GREY = 7, LIGHT_GREEN = 10, LIGHT_CYAN = 11, LIGHT_RED = 12,
                  YELLOW = 14, WHITE = 15;

// Privilege levels of the new system: callers who register, and the sysop.
constexpr int16_t NEW_USER_LEVEL = 10;
constexpr int16_t SYSOP_LEVEL = 255;

// Access flag 2 number 16: the caller has not voted in the current poll yet.
// New callers get it; the poll's menu entry needs it and the poll script
// clears it once the vote is counted, so each caller votes once a poll.
constexpr uint16_t MAY_VOTE = 0x8000;

TerminalDef terminal(const std::string& name, uint16_t flags, uint16_t width, uint16_t lines) {
  TerminalDef t;
  t.name = name;
  t.nulls = 0;
  t.flags = flags;
  t.width = width;
  t.lines = lines;
  // Form feed clears the screen of nearly every terminal; the host adds the
  // ANSI clear itself for terminals that take ANSI.
  t.code = {12, 0, 0};
  t.image = t.encode();
  return t;
}

BoardDef board(const std::string& name, uint16_t read_level, uint16_t write_level, uint16_t flags) {
  BoardDef b;
  b.name = name;
  b.read_level = read_level;
  b.write_level = write_level;
  b.board_flags = flags;
  b.header_flags = HEADER_SHOW_FROM | HEADER_SHOW_TO | HEADER_SHOW_DATE;
  b.image = b.encode();
  return b;
}

MenuEntry item(char key, int16_t code, const std::string& text, const std::string& arguments = "",
               uint8_t fg = YELLOW, int16_t min_level = 0, uint16_t auth2_mask = 0) {
  MenuEntry e;
  e.set_key(key);
  e.set_function_code(code);
  e.set_text(text);
  e.set_arguments(arguments);
  e.set_fg_colour(fg);
  e.set_bg_colour(BLACK);
  e.set_min_level(min_level);
  e.set_auth2_mask(auth2_mask);
  return e;
}

// Every menu's way out: a menu that asks first.
MenuEntry goodbye() { return item('G', 61, "  [G] Goodbye (log off)", "GOODBYE", LIGHT_RED); }

MenuEntry text_line(const std::string& text, uint8_t fg = LIGHT_CYAN) {
  return item(' ', MENU_TEXT_LINE, text, "", fg);
}

MenuEntry prompt(const std::string& text) { return item(' ', MENU_PROMPT, "", text, WHITE); }

// DOS text from lines.
std::string dos_text(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Writes `bytes` as `path` so that the old file (if any) is replaced only by
// a complete new one. `mode` is set before anything is written, so that a
// file holding passwords is never readable by others, not even for a moment.
bool write_file(const std::string& path, const std::string& bytes, std::string& error,
                mode_t mode = 0644) {
  return write_file_atomic(path, bytes, &error,
                           {.private_file = (mode & 077) == 0, .mode = static_cast<int>(mode)});
}

bool printable_ascii(unsigned char c) { return c > ' ' && c < 127; }

}  // namespace

std::string check_sysop_name(const std::string& name) {
  if (name.empty()) return "the sysop's name is empty";
  if (name.size() > UserRecord::NAME_WIDTH - 1) return "the sysop's name is longer than 31 characters";
  if (name.front() == ' ' || name.back() == ' ') return "the sysop's name starts or ends with a blank";
  for (unsigned char c : name) {
    // The logon joins first and last name with one blank and reads ";" as
    // the start of a typed-ahead password.
    if (c != ' ' && !printable_ascii(c)) return "the sysop's name holds a character callers cannot type";
    if (c == ';') return "the sysop's name holds a \";\"";
  }
  if (name.find("  ") != std::string::npos) return "the sysop's name holds two blanks in a row";
  return "";
}

std::string check_password(const std::string& password) {
  if (password.empty()) return "the password is empty";
  if (password.size() > UserRecord::PASSWORD_WIDTH - 1) return "the password is longer than 8 characters";
  for (unsigned char c : password) {
    if (!printable_ascii(c)) return "the password holds a blank or a character callers cannot type";
    if (c == ';') return "the password holds a \";\"";
  }
  return "";
}

std::string generate_password(const std::string& random_device) {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr unsigned SYMBOLS = sizeof ALPHABET - 1;  // 36
  // Bytes at or above the largest multiple of 36 are dropped, so every
  // symbol is equally likely.
  constexpr unsigned LIMIT = 256 - 256 % SYMBOLS;
  File f(random_device, "rb");
  if (!f) return "";
  std::string out;
  while (out.size() < 8) {
    int c = std::fgetc(f.get());
    if (c == EOF) return "";
    if (static_cast<unsigned>(c) < LIMIT) out += ALPHABET[static_cast<unsigned>(c) % SYMBOLS];
  }
  return out;
}

Config init_config(const std::string& system_name) {
  Config config;
  SystemConfig& s = config.system;
  s.chat_mode = 0;
  s.pager_tone1_hz = 880;
  s.pager_tone2_hz = 660;
  s.chat_start_hour = 0;  // the sysop may be paged at any hour
  s.chat_end_hour = 0;
  s.new_user_privilege = NEW_USER_LEVEL;
  s.new_user_auth1 = 0;
  s.new_user_auth2 = MAY_VOTE;
  s.new_user_time_limit = 60;
  s.new_user_logons_per_day = 0;
  s.log_flags = LOG_TO_FILE | LOG_MENUS;
  s.text_flags = TEXT_LOGON1 | TEXT_NEWUSER;
  s.local_char_delay = 0;
  s.system_flags = SYS_NEW_USERS | SYS_MENU_USAGE;
  s.option_flags = OPT_REPLY_OFFER | OPT_ASK_PAUSE;
  s.input_timeout_minutes = 5;
  s.modem_init_baud = 9600;
  // Echo on, word results, answer on the first ring, carrier follows the
  // call, the call ends when the host drops DTR.
  s.modem_init_string = "AT E1 V1 Q0 S0=1 &C1 &D2";
  s.upload_min_free_kb = 1024;
  s.download_area = "GAMES";
  s.upload_area = "UPLOADS";
  s.new_user_logon_command = "";
  s.local_foreground = LIGHT_GREY;
  s.local_background = BLACK;
  s.text_editor_command = "editor";
  s.system_name = system_name;
  s.chat_start_text = "The sysop is here. Go ahead!";
  s.chat_end_text = "The sysop has left the chat. Back to the system.";
  s.sysop_busy_text = "The sysop is at the console; one moment please.";
  s.more_prompt = INIT_MORE_PROMPT;
  s.first_name_prompt = "What is your first name?";
  s.last_name_prompt = "What is your last name?";
  s.name_prompt_char = ' ';
  s.image = s.encode();

  config.terminals[0] = terminal("ANSI COLOR", TERM_ANSI_COLOR | TERM_LINE_FEEDS, 80, 24);
  config.terminals[1] = terminal("ANSI PC GRAPHICS", TERM_ANSI_COLOR | TERM_IBM_GRAPHICS | TERM_LINE_FEEDS, 80, 24);
  config.terminals[2] = terminal("PLAIN ASCII", TERM_LINE_FEEDS, 80, 24);
  config.terminals[3] = terminal("UPPER CASE ONLY", TERM_UPPER_CASE | TERM_LINE_FEEDS, 80, 24);
  // Today's terminals: the PC's box drawings and shades sent as UTF-8.
  config.terminals[4] = terminal("ANSI UTF-8", TERM_ANSI_COLOR | TERM_IBM_GRAPHICS | TERM_UTF8 | TERM_LINE_FEEDS, 80, 24);

  // Board 1 is where callers leave word for the sysop.
  config.boards[0] = board("SYSOP", NEW_USER_LEVEL, NEW_USER_LEVEL, BOARD_ASK_PRIVATE | BOARD_ACTIVE);
  config.boards[1] = board("GENERAL", 0, NEW_USER_LEVEL, BOARD_ASK_PRIVATE | BOARD_ACTIVE);
  config.boards[2] = board("MAIL", NEW_USER_LEVEL, NEW_USER_LEVEL, BOARD_MAIL | BOARD_ACTIVE);
  config.boards[3] = board("NEWS", 0, SYSOP_LEVEL, BOARD_ACTIVE);
  config_count(config);
  return config;
}

UserRecord init_sysop_record(const std::string& name, const std::string& password,
                             const TerminalDef& terminal, const PackedDate& today) {
  UserRecord r;
  r.set_name(name);
  r.set_password(password);
  r.set_first_call_date(today);
  r.set_privilege_level(SYSOP_LEVEL);
  r.set_auth1_flags(0xFFFF);
  r.set_auth2_flags(0xFFFF);
  r.set_time_limit(0);
  r.set_logons_per_day(0);
  r.set_terminal_nulls(static_cast<int16_t>(terminal.nulls));
  r.set_terminal_flags(terminal.flags);
  r.set_terminal_width(static_cast<int16_t>(terminal.width));
  r.set_terminal_lines(static_cast<int16_t>(terminal.lines));
  r.set_terminal_code(std::string(terminal.code.begin(), terminal.code.end()));
  r.set_system_calls(0);
  return r;
}

std::vector<std::pair<std::string, std::vector<MenuEntry>>> init_menus() {
  // Every menu uses the same keys for the same things (Q back, G goodbye),
  // and its header is one line, so the short form an expert sees stays one
  // header line and the key list.
  std::vector<MenuEntry> main = {
      text_line("MAIN MENU"),
      item('M', 61, "  [M] Message boards", "MENU0001"),
      item('F', 61, "  [F] File areas", "MENU0004"),
      item('P', 70, "  [P] Personal mail check"),
      item('U', 61, "  [U] You and other users", "MENU0002"),
      item('C', 124, "  [C] Your caller statistics"),
      item('L', 125, "  [L] Last callers"),
      item('T', 122, "  [T] Time on line"),
      item('Y', 123, "  [Y] Yell for the sysop (chat)"),
      item('W', 23, "  [W] Words to think about"),
      item('V', 61, "  [V] Votes and questionnaires", "POLLS"),
      item('X', 90, "  [X] Expert mode on/off (short menus)"),
      item('S', 61, "  [S] Sysop menu", "MENU0003", LIGHT_GREEN, SYSOP_LEVEL),
      goodbye(),
      prompt("Main menu command:"),
  };
  std::vector<MenuEntry> messages = {
      text_line("MESSAGE BOARDS"),
      item('R', 72, "  [R] Read messages"),
      item('S', 71, "  [S] Scan message headers"),
      item('E', 73, "  [E] Enter a message"),
      item('P', 70, "  [P] Personal mail check"),
      item('C', 78, "  [C] Choose boards for combined reading"),
      item('L', 79, "  [L] List the boards of combined reading"),
      item('D', 74, "  [D] Delete messages"),
      item('U', 77, "  [U] Upload a message as a file", std::string(";") + PROTOCOL_MENU_UPLOAD),
      item('O', 80, "  [O] Offline mail: download new messages (QWK)", PROTOCOL_MENU_DOWNLOAD),
      item('A', 81, "  [A] Offline mail: upload your answers (REP)", PROTOCOL_MENU_UPLOAD),
      item('Q', 62, "  [Q] Back to the main menu", "1", LIGHT_GREEN),
      goodbye(),
      prompt("Message command:"),
      item('X', 90, "Expert mode on/off"),
  };
  std::vector<MenuEntry> users = {
      text_line("YOU AND OTHER USERS"),
      item('U', 91, "  [U] Update your record and terminal settings"),
      item('X', 90, "  [X] Expert mode on/off"),
      item('F', 101, "  [F] Find a user"),
      item('L', 125, "  [L] Last callers"),
      item('W', 130, "  [W] Who is on at each node"),
      item('C', 124, "  [C] Your caller statistics"),
      item('T', 122, "  [T] Time on line"),
      item('Q', 62, "  [Q] Back to the main menu", "1", LIGHT_GREEN),
      goodbye(),
      prompt("User command:"),
  };
  // Each entry carries the sysop's level as well, so the menu is safe even
  // if another menu leads here by mistake.
  std::vector<MenuEntry> sysop = {
      text_line("SYSOP MENU"),
      item('L', 125, "  [L] Last callers", "", YELLOW, SYSOP_LEVEL),
      item('F', 101, "  [F] Find a user", "", YELLOW, SYSOP_LEVEL),
      item('D', 141, "  [D] Take the system down (ends the run script)", "0", LIGHT_RED, SYSOP_LEVEL),
      item('Q', 62, "  [Q] Back to the main menu", "1", LIGHT_GREEN),
      goodbye(),
      prompt("Sysop command:"),
  };
  // The areas are those of AREA.CTL; the upkeep entries are the sysop's.
  std::vector<MenuEntry> files = {
      text_line("FILE AREAS"),
      item('1', 1, "  [1] List the games area", "GAMES"),
      item('2', 1, "  [2] List the utilities area", "UTILS"),
      item('L', 1, "  [L] List an area by its name"),
      item('N', 2, "  [N] New files since your last call"),
      item('S', 3, "  [S] Search by file name"),
      item('K', 4, "  [K] Search by key word"),
      item('D', 5, "  [D] Search by date"),
      item('F', 50, "  [F] Fetch (download) a game", std::string("GAMES;") + PROTOCOL_MENU_DOWNLOAD),
      item('T', 50, "  [T] Take (download) a utility", std::string("UTILS;") + PROTOCOL_MENU_DOWNLOAD),
      // Code 41: a name any area already holds is refused, so a caller
      // never replaces another's file.
      item('U', 41, "  [U] Upload a file", std::string("UPLOADS;") + PROTOCOL_MENU_UPLOAD),
      item('C', 6, "  [C] Copy a file to another area", "", YELLOW, SYSOP_LEVEL),
      item('M', 7, "  [M] Move a file to another area", "", YELLOW, SYSOP_LEVEL),
      item('E', 8, "  [E] Edit a description", "", YELLOW, SYSOP_LEVEL),
      item('R', 9, "  [R] Remove a file", "", YELLOW, SYSOP_LEVEL),
      item('P', 10, "  [P] Purge removed files from a catalog", "", YELLOW, SYSOP_LEVEL),
      item('Q', 62, "  [Q] Back to the main menu", "1", LIGHT_GREEN),
      goodbye(),
      prompt("File command:"),
  };
  std::vector<MenuEntry> polls = {
      text_line("VOTES AND QUESTIONNAIRES"),
      item('A', 127, "  [A] Answer a few questions", "QUIZ.SCL"),
      // Shown until the caller has voted in this poll.
      item('V', 127, "  [V] Vote in today's poll", "POLL.SCL", YELLOW, 0, MAY_VOTE),
      item('R', 127, "  [R] Results of the poll", "RESULTS.SCL"),
      item('Q', 62, "  [Q] Back to the main menu", "1", LIGHT_GREEN),
      goodbye(),
      prompt("Poll command:"),
  };
  // A G typed by mistake does not end the call.
  std::vector<MenuEntry> logoff = {
      text_line("GOODBYE"),
      item('Y', 120, "  [Y] Yes, log off now", "", LIGHT_RED),
      item('N', 62, "  [N] No, back to where I was", "1", LIGHT_GREEN),
      prompt("Log off now?"),
  };
  std::vector<std::pair<std::string, std::vector<MenuEntry>>> menus = {
      {"MENU0000.CTL", main}, {"MENU0001.CTL", messages}, {"MENU0002.CTL", users},
      {"MENU0003.CTL", sysop}, {"POLLS.CTL", polls}, {"MENU0004.CTL", files},
      {"GOODBYE.CTL", logoff}};
  for (auto& protocols : init_protocol_menus()) menus.push_back(std::move(protocols));
  return menus;
}

std::vector<std::pair<std::string, std::vector<MenuEntry>>> init_protocol_menus() {
  // The transfer programs of lrzsz on the caller's line. Downloads name the
  // file (%N, a path on this disk). Uploads start in the node's upload work
  // directory, which the host checks and moves into the area afterwards; the
  // receivers run in their stricter restricted mode (-R: no directories, no
  // dot files), so a sender cannot name a path outside it. XMODEM sends no
  // name: the receiver takes the one typed (%F).
  std::vector<MenuEntry> download = {
      text_line("DOWNLOAD PROTOCOL"),
      item('Z', 140, "  [Z] ZMODEM", "sz -q %N"),
      item('Y', 140, "  [Y] YMODEM", "sb -q %N"),
      item('X', 140, "  [X] XMODEM", "sx -q %N"),
      item('Q', 62, "  [Q] No download, back", "1", LIGHT_GREEN),
      prompt("Protocol:"),
  };
  std::vector<MenuEntry> upload = {
      text_line("UPLOAD PROTOCOL"),
      item('Z', 140, "  [Z] ZMODEM", "rz -q -R"),
      item('Y', 140, "  [Y] YMODEM", "rb -q -R"),
      item('X', 140, "  [X] XMODEM", "rx -q -R %F"),
      item('Q', 62, "  [Q] No upload, back", "1", LIGHT_GREEN),
      prompt("Protocol:"),
  };
  return {{std::string(PROTOCOL_MENU_DOWNLOAD) + ".CTL", download},
          {std::string(PROTOCOL_MENU_UPLOAD) + ".CTL", upload}};
}

std::vector<std::pair<std::string, std::string>> init_texts(const std::string& system_name) {
  return {
      {"SYSTEMID.TXT", dos_text({"", "  " + system_name, "  A Marlin bulletin board", ""})},
      // The box, the accented letters and the shades are PC characters: a
      // caller sees at once whether the terminal type chosen fits.
      {"LOGON1.TXT",
       dos_text({"", "\xC9" + std::string(44, '\xCD') + "\xBB",
                 "\xBA  Welcome aboard!   Caf\x82, na\x8Bve, \xB0\xB1\xB2\xDB       \xBA",
                 "\xC8" + std::string(44, '\xCD') + "\xBC",
                 "If you see a box, \"Caf\x82\" and four shades above, your terminal",
                 "type fits; if not, choose another with U and then D.", "",
                 "  M  message boards      P  your personal mail     F  file areas",
                 "  V  votes and quizzes   U  settings and users     Y  page the sysop",
                 "  G  goodbye", "",
                 "Tired of the long menus? Press X at the main menu for expert mode.", ""})},
      {"NEWUSER.TXT",
       dos_text({"", "You are not in our user log yet.", "",
                 "If you register, you will be asked for your address, your phone",
                 "number and a password of up to 8 characters. Please give your real",
                 "name: the sysop may remove made-up ones.", "",
                 "Which terminal type? E, ANSI UTF-8, for telnet in today's terminals",
                 "(Linux, macOS, PuTTY, Windows Terminal); B, ANSI PC GRAPHICS, for",
                 "SyncTERM, NetRunner and the DOS terminal programs.", ""})},
      {"OFFLINE.TXT",
       dos_text({"", "The system is off line for maintenance right now.",
                 "Please call again later.", ""})},
      // The quotations of the W entry: a line of two percent signs between
      // two (not after the last, which would make an empty one); where the
      // next one starts is kept in QUOTES.QIX.
      {"QUOTES.TXT",
       dos_text({"Well begun is half done.", "        -- Aristotle", "%%",
                 "A journey of a thousand miles begins with a single step.", "        -- Lao Tzu", "%%",
                 "Measure twice, cut once.", "        -- a carpenter's saying", "%%",
                 "Fortune favours the bold.", "        -- Terence"})},
  };
}

bool system_exists(const std::string& dir) {
  for (const char* name : {"CONFIG.DAT", "USERLOG.DAT", "MENU0000.CTL", "MSGHDR.MSG"})
    if (file_exists(dos_resolve(dir, name))) return true;
  return false;
}

InitResult sysop_init(const InitOptions& options, const PackedDate& today) {
  InitResult result;
  auto fail = [&](const std::string& why) {
    result.error = why;
    return result;
  };
  if (options.dir.empty()) return fail("no system directory given");

  const std::string name = upper(options.sysop_name);
  if (std::string why = check_sysop_name(name); !why.empty()) return fail(why);

  std::string password = options.password;
  if (password.empty()) {
    password = generate_password();
    if (password.empty()) return fail("cannot read /dev/urandom to make a password");
    result.password_generated = true;
  }
  // Passwords are typed in upper case at logon.
  password = upper(password);
  if (std::string why = check_password(password); !why.empty()) return fail(why);

  if (options.system_name.empty() || options.system_name.size() > 59)
    return fail("the system name must have 1 to 59 characters");

  std::error_code ec;
  // A new system directory is the sysop's and the system group's only.
  bool created = std::filesystem::create_directories(options.dir, ec);
  if (ec) return fail("cannot create " + options.dir + ": " + ec.message());
  if (created && ::chmod(options.dir.c_str(), SYSTEM_DIR_MODE) != 0)
    return fail("cannot set the mode of " + options.dir + ": " + std::strerror(errno));
  if (!std::filesystem::is_directory(options.dir, ec)) return fail(options.dir + " is not a directory");
  if (!options.force && system_exists(options.dir))
    return fail(options.dir + " already holds a system (use --force to write over it)");

  const std::string& dir = options.dir;
  auto path = [&](const std::string& file) { return dos_resolve(dir, file); };

  Config config = init_config(options.system_name);
  std::vector<uint8_t> config_bytes = config_encode(config);
  if (!write_file(path("CONFIG.DAT"), std::string(config_bytes.begin(), config_bytes.end()), result.error))
    return result;

  UserRecord sysop = init_sysop_record(name, password, config.terminals[0], today);
  const std::vector<uint8_t>& user_bytes = sysop.image.bytes();
  if (!write_file(path("USERLOG.DAT"), std::string(user_bytes.begin(), user_bytes.end()), result.error,
                  PRIVATE_FILE_MODE))
    return result;

  for (auto& [file, entries] : init_menus()) {
    std::string menu_name = file;
    if (menu_file_write(dir, menu_name, entries) != static_cast<int>(entries.size()))
      return fail("cannot write " + path(file));
  }

  // An empty message base: no headers, no texts.
  // The headers hold the messages' passwords.
  if (!write_file(path("MSGHDR.MSG"), "", result.error, PRIVATE_FILE_MODE)) return result;
  if (!write_file(path("MSGTXT.MSG"), "", result.error)) return result;

  for (auto& [file, text] : init_texts(options.system_name))
    if (!write_file(path(file), text, result.error)) return result;
  for (auto& [file, text] : init_scripts())
    if (!write_file(path(file), text, result.error)) return result;

  if (!init_file_areas(dir, result.error)) return result;

  result.ok = true;
  result.password = password;
  return result;
}

}  // namespace marlin
