/*
 * Turns a numbered function code into an action by looking up its row in a table. Operations
 * copies the default rows for each run, and dispatch_register puts the session's operations into
 * that copy. dispatch expands the macros in the two session arguments, then runs the row's
 * operation between the steps that the row's flags ask for. Codes outside the table go to a report
 * and the main menu, and rows with no operation to a notice. Operations must therefore be
 * registered before a menu can use their codes.
 */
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
#include "session/port.h"
#include "session/show_time.h"
#include "session/who_is_on.h"
#include "users/user_log.h"
#include "users/user_search.h"
#include "users/user_update.h"
#include "platform/leading_int.h"

namespace marlin {

const char* const LISTING_HINT = "\nPress <P> to Pause or <S> to Stop Listing\n\n";

namespace {

// The decimal value of a text's leading digits; anything else reads as 0.
int leading_number(const std::string& text) {
  return leading_int_value(text, {.blanks = "", .signs = ""});
}

// A setting the caller changes is saved at once, so it sticks even when
// nothing later in the call saves the record.
void save_current_user(Bbs& bbs) { user_save(bbs, bbs.userlog.current); }

void toggle_expert(Bbs& bbs, const CodeCall&) {
  bbs.user.set_user_flags(bbs.user.user_flags() ^ USER_EXPERT);
  save_current_user(bbs);
}
void update_screen(Bbs& bbs, const CodeCall&) { user_update_screen(bbs); }
void set_logon_command(Bbs& bbs, const CodeCall& call) {
  bbs.user.set_logon_command(call.arg1);
  save_current_user(bbs);
}

// Codes 93 to 100 form four pairs, set then clear, in the order of the words here. For 98, 98 - 93
// = 5: 5 / 2 = 2 picks auth1_flags and the remainder 1 means clear. A change of the code numbers
// or of this order breaks the mapping.
void flag_command(Bbs& bbs, const CodeCall& call) {
  static const FlagWord words[] = {FlagWord::user_flags, FlagWord::user_flags2, FlagWord::auth1_flags,
                                   FlagWord::auth2_flags};
  FlagWord word = words[(call.code - 93) / 2];
  if ((call.code - 93) % 2 == 0) user_flag_set(bbs.user, word, call.arg1);
  else user_flag_clear(bbs.user, word, call.arg1);
  save_current_user(bbs);
}

void search_users(Bbs& bbs, const CodeCall&) { user_search(bbs); }
void who_is_on(Bbs& bbs, const CodeCall&) { who_show(bbs); }
// Codes 121 and 122 share this operation; 122 also pauses.
void time_display(Bbs& bbs, const CodeCall& call) { show_time(bbs, call.code == 122); }
void enter_pause(Bbs& bbs, const CodeCall&) { press_enter(bbs.io); }

}  // namespace

void dispatch_clear_screen(Bbs& bbs) {
  Io& io = bbs.io;
  // With no port or no carrier nothing is sent, but the local screen is still cleared.
  if (bbs.io.port && serial_carrier(bbs.io.port.get())) {
    // The terminal's own clear sequence, all three bytes as they stand.
    std::string seq = bbs.user.terminal_code();
    // Sent by length, one byte at a time, because a zero byte may be part of the sequence.
    for (unsigned char c : seq) serial_putc(bbs.io.port.get(), c);
  }
  term_set_colour(io, io.local_fg, io.local_bg);
  term_clear_screen(io);
  more_reset(io);
}

namespace {

void clear_screen(Bbs& bbs, const CodeCall&) { dispatch_clear_screen(bbs); }

// The text is the log line itself, never a format.
void log_text(Bbs& bbs, const CodeCall& call) { syslog_printf(bbs, "%s\n", call.arg1.c_str()); }

void external_program(Bbs& bbs, const CodeCall& call) { run_external(bbs, call.arg1); }

void exit_with_code(Bbs& bbs, const CodeCall& call) {
  local_clear(bbs.io);
  if (bbs.session.session_baud > 0 && bbs.io.port) {
    // The caller stays connected for whatever the batch file runs next.
    serial_set_control(bbs.io.port.get(), MODEM_CONTROL_AT_CLOSE, 3);
    // The control setting has to be made before the close, which acts on it.
    port_close(bbs);
  }
  // "12abc" exits with 12, and "x9" or no text at all with 0.
  int code = leading_number(call.arg1);
  // The port is closed and the log line written first, because program_exit does not come back.
  syslog_printf(bbs, "** EXIT WITH CODE %d BY MENU FUNCTION **\n", code);
  program_exit(bbs, code);
}

// Every function code of the system, in order: what it is, its flags and
// its built-in operation (null: registered by the session, or not built).
struct DefaultEntry {
  int code;
  const char* what;
  unsigned flags;
  const char* log_label;
  // A plain function pointer; the constructor of Operations turns it into an Operation.
  void (*built_in)(Bbs&, const CodeCall&);
};

// Never changed by a registration: dispatch_code_known reads it directly, while find searches the
// run's copy. A new code needs a row here before dispatch_register accepts it.
const DefaultEntry DEFAULT_CODES[] = {
    {1, "file catalog listing", CODE_LISTING_HINT, "", nullptr},
    {2, "new files listing", 0, "", nullptr},
    {3, "file search by name", 0, "", nullptr},
    {4, "file search by key word", 0, "", nullptr},
    {5, "file search by date", 0, "", nullptr},
    {6, "file copy", 0, "", nullptr},
    {7, "file move", 0, "", nullptr},
    {8, "file description", 0, "", nullptr},
    {9, "file delete", 0, "", nullptr},
    {10, "catalog purge", 0, "", nullptr},
    {20, "text file", CODE_LISTING_HINT, "", nullptr},
    {21, "text file by name", 0, "", nullptr},
    {22, "text in parts", CODE_LISTING_HINT, "", nullptr},
    {23, "quotation", 0, "", nullptr},
    {30, "text selection menu", CODE_LISTING_HINT, "", nullptr},
    {40, "upload", 0, "", nullptr},
    {41, "upload of a new name", 0, "", nullptr},
    {42, "upload without a name", 0, "", nullptr},
    {43, "ASCII upload", 0, "", nullptr},
    {50, "download", 0, "", nullptr},
    {51, "download without a name", 0, "", nullptr},
    {60, "menu replace", 0, "", nullptr},
    {61, "menu push", 0, "", nullptr},
    {62, "menu return", 0, "", nullptr},
    {63, "menu reset and replace", 0, "", nullptr},
    {70, "mail check", 0, "", nullptr},
    {71, "message scan", 0, "", nullptr},
    {72, "message read", 0, "", nullptr},
    {73, "message entry", 0, "", nullptr},
    {74, "message delete", 0, "", nullptr},
    {75, "message edit", 0, "", nullptr},
    {76, "file merged as a message", 0, "", nullptr},
    {77, "message upload", 0, "", nullptr},
    {78, "combined boards choice", 0, "", nullptr},
    {79, "combined boards list", 0, "", nullptr},
    {90, "expert mode toggle", 0, "", toggle_expert},
    {91, "user record update", 0, "", update_screen},
    {92, "logon command", 0, "", set_logon_command},
    {93, "user flag set", 0, "", flag_command},
    {94, "user flag clear", 0, "", flag_command},
    {95, "user flag 2 set", 0, "", flag_command},
    {96, "user flag 2 clear", 0, "", flag_command},
    {97, "access flag 1 set", 0, "", flag_command},
    {98, "access flag 1 clear", 0, "", flag_command},
    {99, "access flag 2 set", 0, "", flag_command},
    {100, "access flag 2 clear", 0, "", flag_command},
    {101, "user search", 0, "", search_users},
    {120, "log off", 0, "", nullptr},
    {121, "time display", 0, "", time_display},
    {122, "time display and pause", 0, "", time_display},
    {123, "sysop page", CODE_STATUS_AFTER, "", nullptr},
    {124, "caller statistics", 0, "", nullptr},
    {125, "callers list", 0, "", nullptr},
    {126, "clear screen", 0, "", clear_screen},
    {127, "script", CODE_LOG_ARG | CODE_STATUS_AFTER, "SCL FILE", nullptr},
    {128, "pause", 0, "", enter_pause},
    {129, "log line", 0, "", log_text},
    {130, "who is on", 0, "", who_is_on},
    {140, "external program", CODE_COMMAND_LINE, "", external_program},
    {141, "exit with code", 0, "", exit_with_code},
};

void draw_status_line(Bbs& bbs) {
  // The hook may be unset, and calling an empty std::function throws.
  if (auto& f = dispatch_operations(bbs).status_line) f(bbs);
}

// Counts as handled: dispatch goes on to its line break and returns 0.
void not_available(Bbs& bbs, const CodeEntry& e) {
  syslog_printf(bbs, "Function code %d (%s) is not available\n", e.code, e.what);
  term_puts(bbs.io, "\nThat function is not available.\n");
  // The menu is drawn again straight after; let the caller read the notice.
  press_enter(bbs.io);
}

void invalid_code(Bbs& bbs) {
  report_printf(bbs, "** INVALID FUNCTION CODE **\n");
  // Waits before the hook runs, so that the caller can read the report first.
  press_enter(bbs.io);
  if (auto& f = dispatch_operations(bbs).menu_return) f(bbs, 0);
}

}  // namespace

Operations::Operations() {
  codes.reserve(std::size(DEFAULT_CODES));
  for (const DefaultEntry& d : DEFAULT_CODES) {
    CodeEntry e;
    e.code = d.code;
    e.what = d.what;
    e.flags = d.flags;
    e.log_label = d.log_label;
    // A row without a built-in keeps an empty operation, which is what available and dispatch test
    // for.
    if (d.built_in) e.operation = d.built_in;
    codes.push_back(std::move(e));
  }
}

// The pointer leads into codes and is valid until a row is added or removed there.
CodeEntry* Operations::find(int code) {
  for (CodeEntry& e : codes)
    if (e.code == code) return &e;
  return nullptr;
}

// The search itself changes nothing, so it is shared by casting const away; the result is const
// again.
const CodeEntry* Operations::find(int code) const { return const_cast<Operations*>(this)->find(code); }

bool Operations::available(int code) const {
  const CodeEntry* e = find(code);
  return e && e->operation;
}

Operations& dispatch_operations(Bbs& bbs) { return bbs.operations; }

bool dispatch_register(Bbs& bbs, int code, Operation operation) {
  CodeEntry* e = dispatch_operations(bbs).find(code);
  if (!e) return false;
  // Replaces whatever was there, a built-in operation included.
  e->operation = std::move(operation);
  return true;
}

bool dispatch_code_known(int code) {
  for (const DefaultEntry& d : DEFAULT_CODES)
    if (d.code == code) return true;
  return false;
}

int dispatch(Bbs& bbs, int code) {
  const CodeEntry* e = dispatch_operations(bbs).find(code);
  // The test of e comes first, as an unknown code has no flags to read. Expansion works on the
  // session's own strings, so "100%%" stands there as "100%" afterwards.
  if (!e || !(e->flags & CODE_COMMAND_LINE)) expand_macros(bbs, bbs.session.function_arg1, FUNCTION_ARG_MAX);
  // The second argument is expanded for every code, command lines included.
  expand_macros(bbs, bbs.session.function_arg2, FUNCTION_ARG_MAX);

  if (!e) {
    invalid_code(bbs);
    term_putc(bbs.io, '\n');
    return -1;
  }
  if (!e->operation) {
    not_available(bbs, *e);
  } else {
    // Copies: the operation may register or replace operations itself, and
    // the arguments it is given stay as they were when it was chosen.
    const Operation op = e->operation;
    const unsigned flags = e->flags;
    const std::string label = e->log_label;
    // CodeCall holds references, so these copies must outlive the call; an operation can then
    // change the session's arguments without altering its own.
    const std::string arg1 = bbs.session.function_arg1, arg2 = bbs.session.function_arg2;
    if (flags & CODE_LISTING_HINT) term_puts(bbs.io, LISTING_HINT);
    if (flags & CODE_LOG_ARG) syslog_printf(bbs, "%s: %s\n", label.c_str(), arg1.c_str());
    // An operation that ends the run by an exception skips the status line and the line break.
    op(bbs, CodeCall{code, arg1, arg2});
    if (flags & CODE_STATUS_AFTER) draw_status_line(bbs);
  }
  term_putc(bbs.io, '\n');
  return 0;
}

}  // namespace marlin
