#include "session/external.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "files/transfer.h"
#include "io/io.h"
#include "io/serial.h"
#include "log/syslog.h"
#include "platform/atomic_file.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/text_utils.h"
#include "session/bbs.h"
#include "session/dispatch.h"
#include "session/drop_files.h"
#include "session/macros.h"

namespace marlin {

const char* const EXTERNAL_PROMPT = "$_Type EXIT to return to Marlin$_$d $t$_$p$g";

namespace {

bool is_directory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory programs start in: work_dir, or home_dir when work_dir has
// gone (removed since a program left it there).
const std::string& run_dir(const Bbs& bbs) {
  return is_directory(bbs.session.work_dir) ? bbs.session.work_dir : bbs.session.home_dir;
}

// A name written the DOS way (drive or backslashes) is turned into a path on this disk.
std::string program_name(const Bbs& bbs, const std::string& word) {
  bool dos = word.find('\\') != std::string::npos ||
             (word.size() >= 2 && word[1] == ':' && is_letter(static_cast<unsigned char>(word[0])));
  return dos ? dos_resolve(bbs.env, run_dir(bbs), word) : word;
}

std::string door_file_path(Bbs& bbs) { return dos_resolve(bbs.env, run_dir(bbs), door_file_name(bbs)); }

// A terminal type fit for TERM: a short name of letters, digits and ._+-
// (what an SSH client sent is outside input).
bool terminal_name(const std::string& t) {
  if (t.empty() || t.size() > 32) return false;
  for (char c : t)
    if (!is_alnum(static_cast<unsigned char>(c)) && std::string_view("._+-").find(c) == std::string_view::npos)
      return false;
  return true;
}

bool variable_name(const std::string& n) {
  if (n.empty() || is_digit(static_cast<unsigned char>(n[0]))) return false;
  for (char c : n)
    if (!is_alnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// The names in MARLIN_DOOR_ENV, apart by blanks or commas.
std::vector<std::string> door_env_names(Bbs& bbs) {
  std::vector<std::string> names;
  std::string word;
  for (char c : bbs.env.get_or("MARLIN_DOOR_ENV", "") + " ") {
    if (c == ' ' || c == ',' || c == '\t') {
      if (variable_name(word)) names.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return names;
}

std::pair<std::string, std::string> split_name(const std::string& name) {
  size_t sp = name.find(' ');
  if (sp == std::string::npos) return {name, ""};
  return {name.substr(0, sp), name.substr(sp + 1)};
}

void show_command(Bbs& bbs, const std::string& command_line) {
  Console& c = bbs.console;
  c.clear();
  c.set_cursor(0, 0);
  // During a remote call the program talks to the caller, not to this screen:
  // show the sysop what runs.
  if (bbs.io.port) {
    for (size_t i = 0; i < command_line.size() && i < static_cast<size_t>(SCREEN_COLS); ++i)
      c.set_cell(0, static_cast<int>(i), static_cast<uint8_t>(command_line[i]), 7);
  }
  c.refresh();
}

}  // namespace

std::vector<std::string> split_command(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  while (words.size() < COMMAND_WORDS_MAX) {
    size_t sp = line.find(' ', start);
    if (sp == std::string::npos) {
      words.push_back(line.substr(start));
      break;
    }
    words.push_back(line.substr(start, sp - start));
    start = sp + 1;
  }
  return words;
}

int run_program(Bbs& bbs, const std::vector<std::string>& words, std::string* last_dir) {
  if (last_dir) last_dir->clear();
  if (words.empty() || words[0].empty()) return -1;
  const std::string& dir = run_dir(bbs);
  std::string path = find_program(program_name(bbs, words[0]), dir, bbs.env.get_or("PATH", ""));
  if (path.empty()) return -1;

  ProcessOptions options;
  options.dir = dir;
  options.environment = program_environment(bbs);

  ConsoleBackend* backend = nullptr;
  if (bbs.io.port && bbs.io.port->line) {
    io_flush(bbs.io);
    options.line = bbs.io.port->line;
    options.stream = bbs.session.transfer_running;
    if (bbs.session.transfer_running) options.start_watch_ms = TRANSFER_START_SECONDS * 1000;
    if (bbs.io.port->held >= 0) {
      options.pending_input.push_back(static_cast<char>(bbs.io.port->held));
      bbs.io.port->held = -1;
    }
  } else {
    backend = bbs.console.backend();
  }

  if (backend) backend->suspend();
  ProcessResult r = process_run(path, words, options);
  if (backend) backend->resume();
  if (last_dir) *last_dir = r.last_dir;
  if (bbs.session.transfer_running) bbs.session.transfer_not_started = r.never_started;
  return r.exit_code;
}

EnvironmentEntries program_environment(Bbs& bbs) {
  EnvironmentEntries e;
  auto host = [&](const char* name) {
    if (auto v = bbs.env.get(name)) e.emplace_back(name, *v);
  };
  e.emplace_back("PATH", bbs.env.get_or("PATH", "/usr/local/bin:/usr/bin:/bin"));
  e.emplace_back("HOME", bbs.env.get_or("HOME", bbs.session.home_dir));
  for (const char* name : {"USER", "LOGNAME", "TZ", "PROMPT"}) host(name);

  // The terminal: the caller's during a call, else the console's.
  if (bbs.io.port && bbs.io.port->line) {
    const std::string& type = bbs.session.caller_terminal_type;
    if (terminal_name(type)) e.emplace_back("TERM", type);
    else e.emplace_back("TERM", (bbs.user.terminal_flags() & TERM_ANSI_COLOR) ? "ansi" : "dumb");
    e.emplace_back("LANG", bbs.io.caller.utf8 ? "C.UTF-8" : "C");
  } else {
    std::string term = bbs.env.get_or("TERM", "");
    e.emplace_back("TERM", terminal_name(term) ? term : "dumb");
    host("LANG");
  }

  for (const std::string& name : door_env_names(bbs))
    if (auto v = bbs.env.get(name)) e.emplace_back(name, *v);

  const std::string dir = drop_file_dir(bbs);
  e.emplace_back("NODE", std::to_string(bbs.session.node_number));
  e.emplace_back("DOOR_DIR", dir);
  e.emplace_back("DORINFO", door_file_path(bbs));
  e.emplace_back("DOOR_SYS", dir + "DOOR.SYS");
  e.emplace_back("DOOR32_SYS", dir + "DOOR32.SYS");
  e.emplace_back("CHAIN_TXT", dir + "CHAIN.TXT");
  return e;
}

std::string prompt_save(Bbs& bbs) { return bbs.env.get("PROMPT").value_or(""); }

void prompt_set(Bbs& bbs, const std::string& text) { bbs.env.set("PROMPT", text); }

void prompt_restore(Bbs& bbs, const std::string& saved) { bbs.env.set("PROMPT", saved); }

std::string door_file_name(const Bbs& bbs) {
  return "DORINFO" + std::to_string(bbs.session.node_number) + ".DEF";
}

bool write_door_file(Bbs& bbs) {
  const SessionState& s = bbs.session;
  std::string name = door_file_name(bbs);
  std::string target = door_file_path(bbs);

  auto [sysop_first, sysop_last] = split_name(s.sysop_name);
  auto [first, last] = split_name(bbs.user.name());
  std::string text;
  auto line = [&text](const std::string& l) { text += l + "\r\n"; };
  line(bbs.config.system.system_name);
  line(sysop_first);
  line(sysop_last);
  line(s.session_baud > 0 ? "COM" + std::to_string(s.com_port) : "COM0");
  line(std::to_string(s.session_baud) + " BAUD,N,8,1");
  line("0");
  line(first);
  line(last);
  line(bbs.user.city_state());
  line((bbs.user.terminal_flags() & TERM_IBM_GRAPHICS) ? "1" : "0");
  line(std::to_string(bbs.user.privilege_level()));
  line(std::to_string(time_left(bbs.io)));

  // Written under a name of its own and renamed into place, so a program
  // never reads half a file.
  const bool ok = write_file_atomic(target, text);
  if (!ok) syslog_printf(bbs, "Can't create new %s file\n", name.c_str());
  return ok;
}

void run_external(Bbs& bbs, const std::string& command_line) {
  SessionState& s = bbs.session;
  bool remote = s.session_baud > 0 && bbs.io.port;

  // The port stays open: the host itself carries the caller's line to the
  // program. Register 15 keeps DTR up should the port be closed meanwhile.
  if (remote) serial_set_control(bbs.io.port.get(), MODEM_CONTROL_AT_CLOSE, 3);

  // Words first, then the macros inside each: a value from a caller or a
  // file (a name with blanks, "-RF /") stays the one argument it stands in.
  std::vector<std::string> words = split_command(command_line);
  std::string expanded;
  for (std::string& w : words) {
    expand_macros(bbs, w, FUNCTION_ARG_MAX);
    expanded += (expanded.empty() ? "" : " ") + w;
  }
  syslog_printf(bbs, "EXECUTE: %s\n", expanded.c_str());
  show_command(bbs, expanded);

  std::string saved_prompt = prompt_save(bbs);
  prompt_set(bbs, EXTERNAL_PROMPT);
  // A transfer program reads no door file; in an upload's work directory
  // one would be taken for a file the caller sent.
  if (!s.transfer_running) {
    write_door_file(bbs);
    write_drop_files(bbs);
  }
  std::string left_in;
  s.last_exit_code = run_program(bbs, words, &left_in);
  prompt_restore(bbs, saved_prompt);
  if (is_directory(left_in)) s.work_dir = left_in;

  local_clear(bbs.io);
  if (auto& status_line = dispatch_operations(bbs).status_line) status_line(bbs);
  syslog_printf(bbs, "EXIT CODE = %d\n", s.last_exit_code);

  if (remote) {
    // What reopening the port does: every option back to its default, the
    // speed of the call, DTR to drop again at a later close, carrier watched.
    reset_options(bbs.io);
    serial_set_speed(bbs.io.port.get(), s.session_baud);
    serial_set_control(bbs.io.port.get(), MODEM_CONTROL_AT_CLOSE, 0);
    set_switch(bbs.io, IN_CHECK_CARRIER, true);
  }
  apply_terminal_settings(bbs);
}

}  // namespace marlin
