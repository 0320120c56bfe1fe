#include "session/marlin_main.h"

#include <unistd.h>

#include <climits>

#include "io/io.h"
#include "io/prompt.h"
#include "log/syslog.h"
#include "messages/msgbase.h"
#include "session/bbs.h"
#include "session/command_line.h"
#include "session/config_step.h"
#include "session/fatal.h"
#include "session/startup_screen.h"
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
  syslog_attach(bbs);
  config_step(bbs);
  if (!msgbase_init(bbs)) fatal_error(bbs, "Can't initialize message base");
  user_log_startup(bbs);
}

int run_call(Bbs& bbs) {
  // The call itself is served by the waiting loop, the logon and the command
  // loop; until they are wired in, a run ends once start-up has succeeded.
  (void)bbs;
  return 1;
}

}  // namespace

int end_call_handler(Bbs& bbs, int reason) {
  input_option(bbs.io, OPTION_SET, IN_CHECK_CARRIER, 0);
  time_limit_start(bbs.io, 0);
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
  return reason;
}

int marlin_main(Bbs& bbs, const std::vector<std::string>& args) {
  try {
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
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

}  // namespace marlin
