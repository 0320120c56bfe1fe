#include "session/marlin_main.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "io/io.h"
#include "io/prompt.h"
#include "log/syslog.h"
#include "menus/menu_engine.h"
#include "session/menu_codes.h"
#include "messages/msg_common.h"
#include "messages/msgbase.h"
#include "platform/record.h"
#include "session/bbs.h"
#include "session/callers_log.h"
#include "session/command_line.h"
#include "session/config_step.h"
#include "session/dispatch.h"
#include "session/fatal.h"
#include "session/code_table.h"
#include "session/file_codes.h"
#include "session/transfer_codes.h"
#include "session/logoff.h"
#include "session/logon.h"
#include "session/startup_screen.h"
#include "session/sysop_console.h"
#include "session/waiting.h"
#include "session/who_is_on.h"
#include "users/user_log.h"

namespace marlin {

namespace {

void start_up(Bbs& bbs, const std::vector<std::string>& args) {
  if (!parse_command_line(args, bbs.session)) fatal_error(bbs, "Invalid command line option");
  show_startup_screen(bbs.console);
  if (bbs.session.home_dir.empty()) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) bbs.session.home_dir = cwd;
  }
  bbs.session.work_dir = bbs.session.home_dir;
  bbs.session.area_path = bbs.session.home_dir;
  reset_options(bbs.io);
  if (int code = code_table_duplicate()) fatal_error(bbs, "Function code " + std::to_string(code) + " has two entries");
  menu_codes_install(bbs);
  sysop_console_install(bbs);
  transfer_hooks_install(bbs);
  config_step(bbs);
  if (!file_exists(home_path(bbs, "LASTCALL.DAT"))) lastcall_write(bbs, "NO CALLER", " ");
  msgbase_settle_pack(bbs);  // what a killed pack of the base left
  if (!msgbase_init(bbs)) fatal_error(bbs, "Can't initialize message base");
  user_log_startup(bbs);
  who_clear(bbs);  // what a crashed run of this node left
  std::remove(work_file_path(bbs.session).c_str());  // and the text it was typing
  sweep_litter(bbs);  // and what any killed node left half written
}

constexpr int LOGGED_ON = 5;

// Steps after the return point is set up: the main menu, the wait and the
// logon, the mail question, then the command loop, which is left only by a
// program exit or by the return point.
int run_call(Bbs& bbs) {
  menu_start(bbs);
  lastcall_read(bbs, bbs.session.last_caller_line);
  if (wait_and_logon(bbs) != LOGGED_ON) return 1;
  bbs.session.function_arg1.clear();
  bbs.session.function_arg2.clear();
  personal_mail_question(bbs);
  for (;;) {
    int code = menu_select(bbs);
    bbs.session.area_path = bbs.session.home_dir;
    dispatch(bbs, code);
  }
}

}  // namespace

int end_call_handler(Bbs& bbs, int reason) {
  set_switch(bbs.io, IN_CHECK_CARRIER, false);
  time_limit_start(bbs.io, 0);
  // A call cut off inside a listing must not stop its ending at a page
  // pause that nobody is left to answer.
  more_off(bbs.io);
  switch (reason) {
    case END_LOST_CARRIER:
      term_puts(bbs.io, "\n\n** LOST CARRIER**\n");
      syslog_printf(bbs, "** LOST CARRIER **\n");
      break;
    case END_INPUT_TIMEOUT:
      term_puts(bbs.io, "\n\n** INPUT TIME OUT - NO KEYBOARD ACTIVITY **\n");
      syslog_printf(bbs, "** INPUT TIME OUT **\n");
      break;
    case END_TIME_LIMIT:
      term_puts(bbs.io, "\n\n** EXCEEDED TIME LIMIT **\n");
      syslog_printf(bbs, "** EXCEEDED TIME LIMIT **\n");
      break;
    default:
      break;
  }
  end_of_call(bbs);
  return reason;
}

int marlin_main(Bbs& bbs, const std::vector<std::string>& args) {
  try {
    fatal_guard(bbs, [&] {
      start_up(bbs, args);
      int result;
      try {
        result = run_call(bbs);
      } catch (const EndCall& e) {
        try {
          result = end_call_handler(bbs, e.reason);
        } catch (const EndCall&) {
          // The end-of-call sequence itself was cut off; the reason stands.
          result = e.reason;
        }
      }
      program_exit(bbs, bbs.session.fixed_exit_code_given ? bbs.session.fixed_exit_code : result);
    });
  } catch (const ProgramExit& e) {
    return e.code;
  }
  return 0;  // not reached: every way out is a ProgramExit
}

}  // namespace marlin
