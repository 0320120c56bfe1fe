#include "session/dispatch.h"

#include <cctype>
#include <climits>
#include <string>

#include "io/io.h"
#include "io/prompt.h"
#include "io/serial.h"
#include "log/syslog.h"
#include "session/bbs.h"
#include "session/external.h"
#include "session/fatal.h"
#include "session/macros.h"
#include "session/show_time.h"
#include "users/user_log.h"
#include "users/user_search.h"
#include "users/user_update.h"

namespace marlin {

const char* const LISTING_HINT = "\nPress <P> to Pause or <S> to Stop Listing\n\n";

namespace {

using BuiltIn = void (*)(Bbs&, int code);

// One entry per function code. `built_in` is the operation when this layer
// performs it itself; otherwise the code's operation is registered by the
// subsystem that owns it.
struct CodeEntry {
  int code;
  const char* what;
  BuiltIn built_in;
  bool listing_hint;
};

const std::string& arg1(Bbs& bbs) { return bbs.session.function_arg1; }

// The decimal value of a text's leading digits; anything else reads as 0.
int leading_number(const std::string& text) {
  long v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    v = v * 10 + (c - '0');
    if (v > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(v);
}

void toggle_expert(Bbs& bbs, int) { bbs.user.set_user_flags(bbs.user.user_flags() ^ USER_EXPERT); }
void update_screen(Bbs& bbs, int) { user_update_screen(bbs); }
void set_logon_command(Bbs& bbs, int) { bbs.user.set_logon_command(arg1(bbs)); }

void flag_command(Bbs& bbs, int code) {
  static const FlagWord words[] = {FlagWord::user_flags, FlagWord::user_flags2, FlagWord::auth1_flags,
                                   FlagWord::auth2_flags};
  FlagWord word = words[(code - 93) / 2];
  if ((code - 93) % 2 == 0) user_flag_set(bbs, word, arg1(bbs));
  else user_flag_clear(bbs, word, arg1(bbs));
}

void search_users(Bbs& bbs, int) { user_search(bbs); }
void time_display(Bbs& bbs, int code) { show_time(bbs, code == 122); }
void enter_pause(Bbs& bbs, int) { press_enter(bbs.io); }

}  // namespace

void dispatch_clear_screen(Bbs& bbs) {
  Io& io = bbs.io;
  if (bbs.port && serial_carrier(bbs.port.get())) {
    // The terminal's own clear sequence, all three bytes as they stand.
    std::string seq = bbs.user.terminal_code();
    for (unsigned char c : seq) serial_putc(bbs.port.get(), c);
  }
  term_set_colour(io, io.local_fg, io.local_bg);
  term_clear_screen(io);
  more_reset(io);
}

namespace {

void clear_screen_code(Bbs& bbs, int) { dispatch_clear_screen(bbs); }

// The text is the log line itself, never a format.
void log_text(Bbs& bbs, int) { syslog_printf(bbs, "%s\n", arg1(bbs).c_str()); }

void external_program(Bbs& bbs, int) { run_external(bbs, arg1(bbs)); }

void exit_with_code(Bbs& bbs, int) {
  local_clear(bbs.io);
  if (bbs.session.session_baud > 0 && bbs.port) {
    // The caller stays connected for whatever the batch file runs next.
    serial_set_control(bbs.port.get(), MODEM_CONTROL_AT_CLOSE, 3);
    if (serial_close(bbs.port) != SERIAL_OK) {
      int status = bbs.port ? serial_status(bbs.port.get()) : SERIAL_OK;
      local_clear(bbs.io);
      report_printf(bbs, "Fatal Error: %d: Can't close communications port\n", status);
      program_exit(bbs, 0);
    }
    session_set_port(bbs.io, nullptr);
    bbs.port.reset();
  }
  program_exit(bbs, leading_number(arg1(bbs)));
}

const CodeEntry CODE_TABLE[] = {
    {1, "file catalog listing", nullptr, true},
    {2, "new files listing", nullptr, false},
    {3, "file search by name", nullptr, false},
    {4, "file search by key word", nullptr, false},
    {5, "file search by date", nullptr, false},
    {6, "file copy", nullptr, false},
    {7, "file move", nullptr, false},
    {8, "file description", nullptr, false},
    {9, "file delete", nullptr, false},
    {10, "catalog purge", nullptr, false},
    {20, "text file", nullptr, true},
    {21, "text file by name", nullptr, false},
    {22, "text in parts", nullptr, true},
    {23, "quotation", nullptr, false},
    {30, "text selection menu", nullptr, true},
    {40, "upload", nullptr, false},
    {41, "upload of a new name", nullptr, false},
    {42, "upload without a name", nullptr, false},
    {43, "ASCII upload", nullptr, false},
    {50, "download", nullptr, false},
    {51, "download without a name", nullptr, false},
    {60, "menu replace", nullptr, false},
    {61, "menu push", nullptr, false},
    {62, "menu return", nullptr, false},
    {63, "menu reset and replace", nullptr, false},
    {70, "mail check", nullptr, false},
    {71, "message scan", nullptr, false},
    {72, "message read", nullptr, false},
    {73, "message entry", nullptr, false},
    {74, "message delete", nullptr, false},
    {75, "message edit", nullptr, false},
    {76, "file merged as a message", nullptr, false},
    {77, "message upload", nullptr, false},
    {78, "combined boards choice", nullptr, false},
    {79, "combined boards list", nullptr, false},
    {90, "expert mode toggle", toggle_expert, false},
    {91, "user record update", update_screen, false},
    {92, "logon command", set_logon_command, false},
    {93, "user flag set", flag_command, false},
    {94, "user flag clear", flag_command, false},
    {95, "user flag 2 set", flag_command, false},
    {96, "user flag 2 clear", flag_command, false},
    {97, "access flag 1 set", flag_command, false},
    {98, "access flag 1 clear", flag_command, false},
    {99, "access flag 2 set", flag_command, false},
    {100, "access flag 2 clear", flag_command, false},
    {101, "user search", search_users, false},
    {120, "log off", nullptr, false},
    {121, "time display", time_display, false},
    {122, "time display and pause", time_display, false},
    {123, "sysop page", nullptr, false},
    {124, "caller statistics", nullptr, false},
    {125, "callers list", nullptr, false},
    {126, "clear screen", clear_screen_code, false},
    {127, "script", nullptr, false},
    {128, "pause", enter_pause, false},
    {129, "log line", log_text, false},
    {140, "external program", external_program, false},
    {141, "exit with code", exit_with_code, false},
};

const CodeEntry* find_entry(int code) {
  for (const CodeEntry& e : CODE_TABLE)
    if (e.code == code) return &e;
  return nullptr;
}

void draw_status_line(Bbs& bbs) {
  if (auto& f = dispatch_operations(bbs).status_line) f(bbs);
}

void not_available(Bbs& bbs, const CodeEntry& e) {
  syslog_printf(bbs, "Function code %d (%s) is not available\n", e.code, e.what);
  term_puts(bbs.io, "\nThat function is not available.\n");
  // The menu is drawn again straight after; let the caller read the notice.
  press_enter(bbs.io);
}

void invalid_code(Bbs& bbs) {
  report_printf(bbs, "** INVALID FUNCTION CODE **\n");
  press_enter(bbs.io);
  if (auto& f = dispatch_operations(bbs).menu_return) f(bbs, 0);
}

}  // namespace

Operations& dispatch_operations(Bbs& bbs) { return bbs.operations; }

void dispatch_register(Bbs& bbs, int code, Operation operation) {
  dispatch_operations(bbs).codes[code] = std::move(operation);
}

bool dispatch_code_known(int code) { return find_entry(code) != nullptr; }

int dispatch(Bbs& bbs, int code) {
  expand_macros(bbs, bbs.session.function_arg1, FUNCTION_ARG_MAX);
  expand_macros(bbs, bbs.session.function_arg2, FUNCTION_ARG_MAX);

  const CodeEntry* e = find_entry(code);
  if (!e) {
    invalid_code(bbs);
    term_putc(bbs.io, '\n');
    return -1;
  }
  if (e->built_in) {
    e->built_in(bbs, code);
  } else {
    auto& codes = dispatch_operations(bbs).codes;
    auto it = codes.find(code);
    if (it == codes.end() || !it->second) {
      not_available(bbs, *e);
    } else {
      // A copy: the operation may register or replace operations itself.
      Operation op = it->second;
      if (e->listing_hint) term_puts(bbs.io, LISTING_HINT);
      if (code == 127) syslog_printf(bbs, "SCL FILE: %s\n", bbs.session.function_arg1.c_str());
      op(bbs, code);
      if (code == 123 || code == 127) draw_status_line(bbs);
    }
  }
  term_putc(bbs.io, '\n');
  return 0;
}

}  // namespace marlin
