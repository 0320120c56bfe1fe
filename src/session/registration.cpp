#include "session/registration.h"

#include <algorithm>

#include "files/text_show.h"
#include "io/io.h"
#include "io/prompt.h"
#include "platform/datetime.h"
#include "log/syslog.h"
#include "session/bbs.h"
#include "session/logon_name.h"
#include "users/user_log.h"
#include "users/user_update.h"

namespace marlin {

int register_new_user(Bbs& bbs, const std::string& name) {
  Io& io = bbs.io;
  const SystemConfig& sys = bbs.config.system;
  local_status_line(io, name.c_str());

  term_puts(io, "\nMany terminals require a line feed after a");
  term_puts(io, "\ncarriage return in order to place the cursor");
  term_puts(io, "\non a new line.\n\n");
  bool line_feeds = prompt_yes_no(io, "Does your terminal need line feeds <Y,n>? ", 1) == 1;
  uint16_t flags = bbs.user.terminal_flags();
  bbs.user.set_terminal_flags(static_cast<uint16_t>(line_feeds ? (flags | TERM_LINE_FEEDS) : (flags & ~TERM_LINE_FEEDS)));
  apply_terminal_settings(bbs);

  if (sys.text_flags & TEXT_NEWUSER) text_file_show(bbs, "NEWUSER.TXT");
  if (!(sys.system_flags & SYS_NEW_USERS)) {
    syslog_printf(bbs, "** NEW USER ACCESS DENIED **\n");
    return 0;
  }
  if (prompt_yes_no(io, "Do you wish to register <Y,n>? ", 1) != 1) return 0;

  // From here the current record is the new one, which has no place in the
  // file yet: no record number, so that nothing saves it over another user's.
  bbs.userlog.current = 0;
  UserRecord& u = bbs.user;
  u.clear();
  u.set_first_call_date(today_packed(bbs.clock));
  u.set_name(name);
  u.set_logon_command(sys.new_user_logon_command);
  u.set_privilege_level(static_cast<int16_t>(sys.new_user_privilege));
  u.set_auth1_flags(sys.new_user_auth1);
  u.set_auth2_flags(sys.new_user_auth2);
  u.set_time_limit(static_cast<int16_t>(sys.new_user_time_limit));
  u.set_logons_per_day(sys.new_user_logons_per_day);
  u.set_terminal_width(80);
  u.set_terminal_lines(24);
  u.set_calls_today(1);
  u.set_terminal_flags(TERM_LINE_FEEDS);
  apply_terminal_settings(bbs);

  terminal_select(bbs);
  // A caller whose line tells the window size (SSH) starts with a screen
  // that fits it, within the ranges of the record.
  if (bbs.session.caller_columns > 0 && bbs.session.caller_rows > 0) {
    u.set_terminal_width(static_cast<int16_t>(std::clamp(bbs.session.caller_columns, 20, 80)));
    u.set_terminal_lines(static_cast<int16_t>(std::min(bbs.session.caller_rows, 25)));
    apply_terminal_settings(bbs);
  }

  term_puts(io, "\n** USER REGISTRATION **\n\n");
  for (int item : {'1', '2', '3'}) user_update_item(bbs, item);
  // A record without a password would let anyone log on under the name.
  while (u.password().empty()) user_update_item(bbs, '4');
  user_update_screen(bbs, false);
  apply_terminal_settings(bbs);

  // Appended as the file stands under its lock: another node or program
  // may have added records since the name was looked up. A caller who lost
  // the name to another node's registration meanwhile chooses another one
  // and keeps the rest of the form.
  for (;;) {
    bool taken = false;
    if (user_append(bbs, &taken) != 0) return 1;
    if (!taken) {
      syslog_printf(bbs, "Can't add new user record\n");
      return 0;
    }
    syslog_printf(bbs, "NAME JUST TAKEN: %s\n", u.name().c_str());
    term_printf(io, "\nThe name %s was just taken by another caller; please choose another.\n",
                u.name().c_str());
    for (;;) {
      EnteredName entered;
      enter_name(bbs, entered);
      // A hit would load that user's record: the form is kept aside.
      const UserRecord form = u;
      const bool found = user_find(bbs, entered.name) != 0;
      u = form;
      bbs.userlog.current = 0;
      if (!found) {
        u.set_name(entered.name);
        local_status_line(io, entered.name.c_str());
        break;
      }
      term_puts(io, "\nThat name is taken too; please choose another.\n");
    }
  }
}

}  // namespace marlin
