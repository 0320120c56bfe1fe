#include "session/logon.h"

#include <cstring>

#include "files/text_show.h"
#include "io/io.h"
#include "io/prompt.h"
#include "io/serial.h"
#include "platform/datetime.h"
#include "log/syslog.h"
#include "platform/leading_int.h"
#include "session/bbs.h"
#include "session/caller_statistics.h"
#include "session/callers_log.h"
#include "session/config_step.h"
#include "session/dispatch.h"
#include "session/logoff.h"
#include "session/logon_name.h"
#include "session/registration.h"
#include "session/scripts.h"
#include "session/tasks.h"
#include "session/who_is_on.h"
#include "users/user_log.h"

namespace marlin {

namespace {

constexpr const char* BANNER = "Professional Marlin(TM) - Version 3.0a\n";
constexpr int PASSWORD_TRIES = 3;
constexpr int DEFAULT_LOGON_MINUTES = 10;

bool same_date(const PackedDate& a, const PackedDate& b) {
  return a.month == b.month && a.day == b.day && a.year == b.year;
}

void save_current(Bbs& bbs) { user_save(bbs, bbs.userlog.current); }

void start_logon(Bbs& bbs, int kind) {
  Io& io = bbs.io;
  SessionState& s = bbs.session;
  config_step(bbs);
  local_clear(io);
  bbs.console.set_cursor_shape(false, 12, 13);
  local_session_window(io);

  s.caller_online = true;
  s.logon_name.clear();
  s.connect_time = now_text(bbs.clock);

  // The system's call counter lives in record 1, the current record now.
  bool count_call = true;
  if (kind == LOGON_LOCAL) {
    s.remote_session = false;
    set_switch(io, CHAR_DELAY, bbs.config.system.local_char_delay);
    count_call = (bbs.config.system.option_flags & OPT_COUNT_LOCAL) != 0;
  } else {
    s.remote_session = true;
    set_switch(io, CHAR_DELAY, 0);
  }
  if (count_call) user_count_call(bbs);
  if (bbs.io.port && serial_carrier(bbs.io.port.get())) syslog_printf(bbs, "** CONNECT %d **\n", s.session_baud);
  if (kind != LOGON_LOCAL && (!s.caller_terminal_type.empty() || s.caller_columns > 0))
    syslog_printf(bbs, "TERMINAL: %s %dx%d\n", s.caller_terminal_type.empty() ? "-" : s.caller_terminal_type.c_str(),
                  s.caller_columns, s.caller_rows);
}

void fix_time_limit(Bbs& bbs) {
  SessionState& s = bbs.session;
  s.minutes_to_task = task_minutes_left(bbs);
  s.limit_cut_by_task = false;
  int limit = bbs.user.time_limit();
  if (limit > 0 && limit <= s.minutes_to_task) {
    s.session_time_limit = limit;
  } else {
    s.session_time_limit = s.minutes_to_task;
    s.limit_cut_by_task = true;
  }
  time_limit_start(bbs.io, s.session_time_limit);
}

// What the caller sees once the name is known: the status line and the
// welcome. The name is copied here for %U, so nothing before it (LOGON.CMD)
// sees the record that happened to be current.
void announce_call(Bbs& bbs) {
  UserRecord& u = bbs.user;
  bbs.session.logon_name = u.name();
  if (auto& status_line = dispatch_operations(bbs).status_line) status_line(bbs);
  term_printf(bbs.io, "\n%s welcomes %s\n", bbs.config.system.system_name.c_str(), u.name().c_str());
  if (!u.city_state().empty()) term_printf(bbs.io, "From %s\n", u.city_state().c_str());
}

// The call is recorded as the user's only once the password is accepted, so
// that someone who fails it does not become the last caller, add a call of
// theirs to CALLERS.DAT or move their last call (and with it what is new for
// them) to now.
void record_call(Bbs& bbs, const std::string& lastcall_text) {
  UserRecord& u = bbs.user;
  bbs.previous_call = PreviousCall{u.last_call_date(), u.last_call_time()};
  u.set_last_call_date(today_packed(bbs.clock));
  u.set_last_call_time(now_packed(bbs.clock));
  callers_append(bbs);
  lastcall_write(bbs, u.name(), lastcall_text);
}

enum class Password { accepted, again, refused };

Password check_password(Bbs& bbs, bool new_user, const std::string& typed_ahead) {
  Io& io = bbs.io;
  const std::string stored = bbs.user.password();
  if (new_user || typed_ahead == stored) return Password::accepted;
  if (prompt_yes_no(io, "Is this correct <Y,n>? ", 1) != 1) return Password::again;
  for (int i = 0; i < PASSWORD_TRIES; ++i) {
    term_puts(io, "Enter Password: ");
    char typed[ENTERED_PASSWORD_MAX + 1] = {};
    const unsigned hot_keys = io.keyboard.hot_key_answers;
    if (input_password(io, stored.c_str(), typed)) return Password::accepted;
    // The empty answer of the sysop's F1 or F2 is no try of the caller's:
    // pressing them must not cost the caller the call.
    if (!typed[0] && io.keyboard.hot_key_answers != hot_keys) {
      --i;
      continue;
    }
    syslog_printf(bbs, "PASSWORD ATTEMPT [%s]\n", masked_password(typed).c_str());
  }
  return Password::refused;
}

// The name loop: 1 = a user is known and the password accepted; 0 or 1 as
// the refusal result otherwise (`result`).
bool identify(Bbs& bbs, bool& new_user, int& result) {
  Io& io = bbs.io;
  for (;;) {
    new_user = false;
    EnteredName entered;
    enter_name(bbs, entered);
    term_puts(io, "\nSearching user file...\n");
    if (user_find(bbs, entered.name) == 0) {
      if (prompt_yes_no(io, "Not found. Are you a new user <y,N>? ", 0) != 1) continue;
      new_user = true;
    }
    UserRecord& u = bbs.user;
    if (new_user) {
      if (register_new_user(bbs, entered.name) == 0) {
        lastcall_write(bbs, entered.name, "(NO REGISTRATION)");
        syslog_printf(bbs, "CALLER: %s (NO REGISTRATION)\n", entered.name.c_str());
        end_of_call(bbs);
        result = 1;
        return false;
      }
      syslog_printf(bbs, "NEW USER: %s %s\n", u.name().c_str(), u.city_state().c_str());
    } else {
      syslog_printf(bbs, "USER: %s %s\n", u.name().c_str(), u.city_state().c_str());
    }
    apply_terminal_settings(bbs);
    fix_time_limit(bbs);
    announce_call(bbs);

    switch (check_password(bbs, new_user, entered.password)) {
      case Password::accepted:
        if (int node = who_elsewhere(bbs, bbs.userlog.current)) {
          // One call at a time for each user: the other node's call stays.
          term_printf(io, "\nYou are on at node %d already; one call at a time, please.\n", node);
          syslog_printf(bbs, "** ALREADY ON AT NODE %d **\n", node);
          end_of_call(bbs);
          result = 0;
          return false;
        }
        // A new user is the last caller as much as a known one.
        record_call(bbs, u.city_state());
        who_set(bbs);
        return true;
      case Password::again:
        continue;
      case Password::refused:
        u.set_user_flags(u.user_flags() | USER_PASSWORD_WARNING);
        report_printf(bbs, "** INVALID PASSWORD **\n");
        u.set_total_logons(static_cast<uint16_t>(u.total_logons() + 1));
        save_current(bbs);
        end_of_call(bbs);
        result = 0;
        return false;
    }
  }
}

void show_logon_texts(Bbs& bbs) {
  const uint16_t text_flags = bbs.config.system.text_flags;
  UserRecord& u = bbs.user;
  if (text_flags & TEXT_LOGON1) text_file_show(bbs, "LOGON1.TXT");
  if ((text_flags & TEXT_LOGON2) && (!(text_flags & TEXT_LOGON2_ONCE) || !(u.user_flags() & USER_LOGON2_SEEN))) {
    if (text_file_show(bbs, "LOGON2.TXT") != 'S') u.set_user_flags(u.user_flags() | USER_LOGON2_SEEN);
  }
}

// The time a remote caller has to get through name, password and
// registration: MARLIN_LOGON_MINUTES (0: no limit), 10 when unset or not a
// number of minutes up to a day.
int logon_minutes(Bbs& bbs) {
  std::string text = bbs.env.get_or("MARLIN_LOGON_MINUTES", "");
  const LeadingInt n = leading_int(text, {.blanks = "", .signs = ""});
  if (text.size() > 4 || !n.digits || n.end != text.size()) return DEFAULT_LOGON_MINUTES;
  const int minutes = static_cast<int>(n.value);
  return minutes <= 24 * 60 ? minutes : DEFAULT_LOGON_MINUTES;
}

// Stops the logon time on every way out of the logon.
struct LogonLimit {
  explicit LogonLimit(Io& io, int minutes) : io(io) { logon_limit_start(io, minutes); }
  ~LogonLimit() { logon_limit_stop(io); }
  LogonLimit(const LogonLimit&) = delete;
  LogonLimit& operator=(const LogonLimit&) = delete;
  Io& io;
};

}  // namespace

std::string masked_password(const std::string& typed) { return std::string(typed.size(), '*'); }

int logon(Bbs& bbs, int kind) {
  Io& io = bbs.io;
  SessionState& s = bbs.session;
  start_logon(bbs, kind);
  LogonLimit limit(io, kind == LOGON_REMOTE ? logon_minutes(bbs) : 0);
  type_text_file(bbs, "SYSTEMID.TXT");
  term_puts(io, BANNER);
  if (bbs.config.system.system_flags & SYS_OFFLINE) {
    type_text_file(bbs, "OFFLINE.TXT");
    end_of_call(bbs);
    return 0;
  }
  run_script(bbs, "LOGON.CMD");

  bool new_user = false;
  int refused = 0;
  if (!identify(bbs, new_user, refused)) return refused;
  logon_limit_stop(io);  // the caller is known: what follows is the call itself

  UserRecord& u = bbs.user;
  bbs.msgbase.new_msg_base = new_user ? bbs.msgbase.low_msg : u.high_msg_read();
  u.set_total_logons(static_cast<uint16_t>(u.total_logons() + 1));

  if (u.user_flags() & USER_LOCKED_OUT) {
    report_printf(bbs, "** LOCKED OUT **\n");
    u.set_calls_today(static_cast<uint16_t>(u.calls_today() + 1));
    save_current(bbs);
    // No logoff script for a caller who is not let in.
    end_of_call(bbs, false);
    return 0;
  }

  if (same_date(bbs.previous_call.date, today_packed(bbs.clock))) {
    u.set_calls_today(static_cast<uint16_t>(u.calls_today() + 1));
    if (u.logons_per_day() != 0 && u.calls_today() > u.logons_per_day()) {
      report_printf(bbs, "** EXCEEDED LOGON LIMIT (%d PER DAY) **\n", u.logons_per_day());
      save_current(bbs);
      end_of_call(bbs);
      return 0;
    }
  } else {
    u.set_calls_today(1);
  }
  save_current(bbs);

  if (s.limit_cut_by_task && s.minutes_to_task < NO_TASK_MINUTES)
    term_printf(io, "\nNOTE: System is going down in %d minute(s) for scheduled tasks.\n\n", s.minutes_to_task - 1);

  if (u.user_flags() & USER_PASSWORD_WARNING) {
    term_puts(io,
              "\nWARNING: SOMEONE HAS ATTEMPTED TO LOG-ON UNDER YOUR NAME.\n"
              "FOR INCREASED PROTECTION, PLEASE CHANGE YOUR PASSWORD.\n");
    syslog_printf(bbs, "** PASSWORD WARNING ISSUED **\n");
    press_enter(io);
    // Saved at once, so the warning is given once.
    u.set_user_flags(static_cast<uint16_t>(u.user_flags() & ~USER_PASSWORD_WARNING));
    save_current(bbs);
  }

  s.user_is_sysop = u.privilege_level() == 255;
  if (!u.logon_command().empty()) run_script(bbs, u.logon_command());
  show_logon_texts(bbs);
  return LOGON_DONE;
}

void personal_mail_question(Bbs& bbs) {
  bbs.session.function_arg1.clear();
  bbs.session.function_arg2.clear();
  if (prompt_yes_no(bbs.io, "\nCheck for personal mail now <Y,n>? ", 1) == 1) {
    // Mail reading is its own function; without it the answer only goes on.
    if (dispatch_operations(bbs).available(70)) dispatch(bbs, 70);
  } else {
    term_puts(bbs.io, "\n\n");
  }
}

}  // namespace marlin
