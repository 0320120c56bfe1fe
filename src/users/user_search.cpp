#include "users/user_search.h"

#include "io/io.h"
#include "io/io_scope.h"
#include "io/prompt.h"
#include "io/log_line.h"
#include "users/user_log.h"

namespace marlin {

namespace {

bool is_stop(int key) { return key == 'S' || key == 's'; }

// The listing of one matching record; the key that stopped it, or 0.
int show_match(Io& io, const UserRecord& r) {
  const PackedDate d = r.last_call_date();
  const PackedTime t = r.last_call_time();
  int key = term_printf(io, "\nUser Name......: %s\n", r.name().c_str());
  if (!key) key = term_printf(io, "From...........: %s\n", r.city_state().c_str());
  if (!key)
    key = term_printf(io, "Last Called....: %02d/%02d/%02d  %02d:%02d:%02d\n", d.month, d.day, d.year,
                      t.hour, t.minute, t.second);
  return key;
}

// Closes the user log when the search ends, also when the end of the call
// cuts it off.
struct LogCloser {
  UserContext u;
  ~LogCloser() { user_log_close(u); }
};

}  // namespace

bool user_search(UserContext u) {
  Io& io = u.io;
  char wanted[32] = {};
  term_puts(io, "\nEnter Name to Find or <ENTER> to Exit: ");
  if (input_field(io, "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu", wanted) <= 0) return false;

  if (!user_log_open(u)) {
    io_report(io, "Can't open user log for search\n");
    return false;
  }
  LogCloser closer{u};
  IoScope listing(io);
  term_puts(io, "\nSearching for all matching records...\n");
  listing.stoppable_listing(u.user.terminal_lines());

  UserLog& log = u.log;
  UserRecord record;  // the search leaves the current user record alone
  int matches = 0;
  bool stopped = false;
  for (uint32_t n = 1; n <= log.count && !stopped; ++n) {
    bool read = user_read_record(log, record, static_cast<uint16_t>(n)) != 0;
    if (read && record.name().find(wanted) != std::string::npos) {
      ++matches;
      stopped = is_stop(show_match(io, record));
    } else {
      stopped = is_stop(session_poll_key(io));
    }
  }
  if (!stopped && !is_stop(term_printf(io, "\nMatching record(s) = %d\n", matches))) press_enter(io);
  return true;
}

}  // namespace marlin
