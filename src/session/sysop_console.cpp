#include "session/sysop_console.h"

#include <sys/stat.h>

#include <cstdio>

#include "io/form.h"
#include "io/io.h"
#include "io/quotation.h"
#include "log/syslog.h"
#include "messages/msgbase.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/text_utils.h"
#include "platform/text_editor.h"
#include "session/bbs.h"
#include "session/code_table.h"
#include "session/config_step.h"
#include "session/dispatch.h"
#include "session/external.h"
#include "session/fatal.h"
#include "session/tasks.h"
#include "users/user_log.h"

namespace marlin {

namespace {

struct ServiceItem {
  const char* text;
  const char* keys;
};

// The order is tied to the case numbers in perform: the first entry comes back from the menu as
// item 1, the seventh as item 7. Each entry lists its letter in both cases.
const ServiceItem SERVICE_ITEMS[] = {
    {" A - SESSION ACCESS          ", "aA"},
    {" B - USER LOG EDITOR         ", "bB"},
    {" C - MESSAGE BASE EDITOR     ", "cC"},
    {" D - MENU EDITOR             ", "dD"},
    {" E - CONFIGURATION EDITOR    ", "eE"},
    {" F - TEXT EDITOR             ", "fF"},
    {" G - DISK OPERATING SYSTEM   ", "gG"},
};

constexpr int MENU_ROW = 5, MENU_COL = 30, MENU_COLS = 32;
constexpr uint8_t MENU_ATTR = 0x70;  // black on light grey
constexpr uint8_t MENU_BAR_ATTR = 0x07;

// The data file editors end with what they did, which the sysop reads
// before the console is drawn again.
const ConsoleRun EDITOR_RUN{.note = "", .last_dir = nullptr, .wait_after = true};

// An empty path or a failing stat counts as no directory, so callers can pass an unset path.
bool is_directory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The sysop's editor when the configuration names none: $VISUAL, then
// $EDITOR, then the system's own (empty when there is none: the menu comes
// back).
std::vector<std::string> default_text_editor(Bbs& bbs) {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    std::string v = bbs.env.get_or(name, "");
    if (!v.empty()) return split_command(v);
  }
  std::string found = fallback_text_editor(bbs.env.get_or("PATH", ""));
  if (found.empty()) return {};
  return {found};
}

// The time limit as logon sets it, after the user record was reloaded.
void time_limit_as_at_logon(Bbs& bbs) {
  SessionState& s = bbs.session;
  int minutes = task_minutes_left(bbs);
  int limit = bbs.user.time_limit();
  // A limit of 0 means no limit of its own, and the task timer decides. With 30 minutes to the
  // task, 25 stays 25, while 0 and 90 both give 30.
  s.session_time_limit = (limit != 0 && limit <= minutes) ? limit : minutes;
  time_limit_start(bbs.io, s.session_time_limit);
  bbs.user.set_time_limit(static_cast<int16_t>(s.session_time_limit));
}

void clear_for_program(Bbs& bbs) {
  Console& c = bbs.console;
  c.clear();
  c.set_cursor(1, 0);
  c.set_cursor_shape(false, 12, 13);
  c.refresh();
}

void perform(Bbs& bbs, int item) {
  SessionState& s = bbs.session;
  switch (item) {
    case 1:
      if (s.caller_online) session_access(bbs);
      break;
    case 2: {
      run_sysop_program(bbs, split_command("UED"), s.home_dir, EDITOR_RUN);
      user_index_build(bbs);  // names may have changed, users been added
      uint16_t n = bbs.userlog.current;
      if (n) user_load(bbs, n);
      // Outside a call there is no limit to set: the next logon sets it.
      if (s.caller_online) time_limit_as_at_logon(bbs);
      break;
    }
    case 3:
      // Let go of the base first: pressed inside a caller's message command,
      // MSGED would otherwise wait for this very node's command to end. The
      // base is opened afresh below, as it always was.
      msgbase_close(bbs);
      run_sysop_program(bbs, split_command("MSGED"), s.home_dir, EDITOR_RUN);
      msgbase_init(bbs);  // messages may have moved between boards
      break;
    case 4:
      run_sysop_program(bbs, split_command("MED"), s.home_dir, EDITOR_RUN);
      break;
    case 5: {
      uint16_t n = bbs.userlog.current;
      run_sysop_program(bbs, split_command("CED"), s.home_dir, EDITOR_RUN);
      config_step(bbs);
      if (n) user_load(bbs, n);
      break;
    }
    case 6: {
      const std::string& configured = bbs.config.system.text_editor_command;
      std::vector<std::string> words = configured.empty() ? default_text_editor(bbs) : split_command(configured);
      clear_for_program(bbs);
      run_sysop_program(bbs, words, s.home_dir);
      break;
    }
    case 7: {
      std::string shell = bbs.env.get_or("SHELL", "");
      if (shell.empty()) shell = "/bin/sh";
      clear_for_program(bbs);
      std::string left_in;
      run_sysop_program(bbs, {shell}, is_directory(s.work_dir) ? s.work_dir : s.home_dir,
                        {.note = "Type EXIT followed by ENTER to return to Marlin", .last_dir = &left_in, .wait_after = false});
      if (is_directory(left_in)) s.work_dir = left_in;
      break;
    }
    default:
      break;
  }
}

void save_screen(Bbs& bbs) {
  SysopConsole& sc = bbs.sysop;
  Console& c = bbs.console;
  local_screen_save(bbs.io, sc.saved_screen);
  sc.saved_row = c.cursor_row();
  sc.saved_col = c.cursor_col();
  sc.saved_hidden = c.cursor_hidden();
  sc.saved_first = c.cursor_first_line();
  sc.saved_last = c.cursor_last_line();
}

// The status line is drawn anew because a service may have changed the user record. The cursor
// comes last, so drawing cannot leave it elsewhere.
void restore_screen(Bbs& bbs) {
  SysopConsole& sc = bbs.sysop;
  local_screen_restore(bbs.io, sc.saved_screen);
  if (bbs.session.caller_online) status_line(bbs);
  bbs.console.set_cursor_shape(sc.saved_hidden, sc.saved_first, sc.saved_last);
  bbs.console.set_cursor(sc.saved_row, sc.saved_col);
}

// The menu, freed however the services end.
struct ServicesMenu {
  ServicesMenu(Bbs& bbs) : kit(bbs.sysop.kit) {
    // The 7 is the number of entries in SERVICE_ITEMS and has to change with it.
    menu = kit.menu_create(7, MENU_COLS, MENU_ATTR, MENU_BAR_ATTR);
    if (!menu) window_error(bbs, __LINE__, kit.error());
    int row = 0;
    for (const ServiceItem& item : SERVICE_ITEMS)
      if (kit.menu_add(menu, row++, 1, item.text, item.keys) != KIT_OK) window_error(bbs, __LINE__, kit.error());
  }
  ~ServicesMenu() {
    if (menu) kit.menu_destroy(menu);
  }
  Kit& kit;
  Menu* menu = nullptr;
};

}  // namespace

std::string status_line_text(const Bbs& bbs) {
  const UserRecord& u = bbs.user;
  const char sep = static_cast<char>(STATUS_SEPARATOR);
  char text[256];
  // A baud rate of 0 marks a local session, and the rate column is then left out. snprintf cuts an
  // overlong line to the buffer.
  if (bbs.session.session_baud == 0) {
    std::snprintf(text, sizeof text, " %s %c %s %c %s %c %d %c", u.name().c_str(), sep,
                  u.phone_number().c_str(), sep, u.city_state().c_str(), sep, u.privilege_level(), sep);
  } else {
    std::snprintf(text, sizeof text, " %s %c %s %c %s %c %d %c %d %c", u.name().c_str(), sep,
                  u.phone_number().c_str(), sep, u.city_state().c_str(), sep, u.privilege_level(), sep,
                  bbs.session.session_baud, sep);
  }
  return text;
}

void status_line(Bbs& bbs) { local_status_line(bbs.io, status_line_text(bbs).c_str()); }

void window_error(Bbs& bbs, int line, int error) {
  char text[96];
  std::snprintf(text, sizeof text, "%s: window error %d: line %d", "marlin", error, line);
  fatal_error(bbs, text);
}

const char* const CONSOLE_RETURN_TEXT = "Press ENTER to return to Marlin";

int run_sysop_program(Bbs& bbs, const std::vector<std::string>& words, const std::string& dir,
                      const ConsoleRun& how) {
  std::string* last_dir = how.last_dir;
  if (last_dir) last_dir->clear();
  if (words.empty() || words[0].empty()) return -1;
  // A name written the DOS way (a drive, backslashes) is a path on this disk.
  std::string name = words[0];
  if (name.find('\\') != std::string::npos ||
      (name.size() >= 2 && name[1] == ':' && is_letter(static_cast<unsigned char>(name[0]))))
    name = dos_resolve(bbs.env, dir, name);
  std::string path = find_program(name, dir, bbs.env.get_or("PATH", ""));
  if (path.empty()) return -1;
  ProcessOptions options;
  options.dir = dir;
  options.console_program = true;
  // The sysop's own tools at the console (the editors read the MARLIN_*
  // settings too) see the host's whole environment, PROMPT included.
  options.environment = bbs.env.entries();
  // The caller waits meanwhile: what was for them goes out first.
  io_flush(bbs.io);
  bbs.console.suspend();
  if (!how.note.empty()) bbs.console.note(how.note);
  ProcessResult r = process_run(path, words, options);
  if (how.wait_after && r.exit_code != -1) bbs.console.wait_for_enter(CONSOLE_RETURN_TEXT);
  bbs.console.resume();
  if (last_dir) *last_dir = r.last_dir;
  return r.exit_code;
}

void sysop_services(Bbs& bbs) {
  SessionState& s = bbs.session;
  // Only a remote caller needs to be told why the line goes quiet; a local session skips the text.
  if (s.caller_online && s.session_baud != 0)
    term_printf(bbs.io, "\n%s\n", bbs.config.system.sysop_busy_text.c_str());
  save_screen(bbs);
  std::string saved_prompt = prompt_save(bbs);
  // This prompt stays in place while the menu is open, and run_sysop_program hands the PROMPT
  // variable on to the programs.
  prompt_set(bbs, EXTERNAL_PROMPT);
  {
    // The inner block frees the menu before the final restore of screen and prompt.
    ServicesMenu m(bbs);
    Kit& kit = bbs.sysop.kit;
    for (;;) {
      if (kit.menu_show(m.menu, MENU_ROW, MENU_COL, BORDER_SINGLE, MENU_ATTR, " SYSOP SERVICES ",
                        " Press ESC to Exit ") != KIT_OK)
        window_error(bbs, __LINE__, kit.error());
      int item = kit.menu_run(m.menu, [&bbs] { return kit_read_key(bbs.io); });
      if (item == MENU_FAILED) window_error(bbs, __LINE__, kit.error());
      // Hidden before the choice is acted on, so a window or program does not start with the menu
      // on the screen.
      kit.menu_hide(m.menu);
      if (item == MENU_ESCAPE) break;
      perform(bbs, item);
      // Each service leaves its own traces; the saved screen is put back before the menu is shown
      // over it again.
      restore_screen(bbs);
    }
  }
  restore_screen(bbs);
  prompt_restore(bbs, saved_prompt);
}

void sysop_console_install(Bbs& bbs) {
  set_hot_keys(bbs.io, [&bbs] { sysop_services(bbs); }, [&bbs] { chat(bbs); });
  dispatch_operations(bbs).status_line = [](Bbs& b) { status_line(b); };
}

namespace {

const CodeEntry CONSOLE_CODES[] = {
    {23, "quotation", 0, [](Bbs& b, const CodeCall&) { show_quotation(b.io, home_path(b, "QUOTES.TXT")); }},
    {123, "sysop page", CODE_STATUS_AFTER, [](Bbs& b, const CodeCall&) { page_sysop(b); }},
};

}  // namespace

std::span<const CodeEntry> console_code_entries() { return CONSOLE_CODES; }

}  // namespace marlin
