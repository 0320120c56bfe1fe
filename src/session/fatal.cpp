/*
 * Both ways out throw ProgramExit instead of returning, so whatever a run must still log or close
 * is done before the throw. No code after a call to either one runs.
 */
#include "session/fatal.h"

#include "log/syslog.h"
#include "messages/msgbase.h"
#include "session/bbs.h"
#include "session/port.h"
#include "users/user_log.h"

namespace marlin {

namespace {
void clear_local_screen(Bbs& bbs) {
  bbs.console.clear();
  bbs.console.set_cursor(0, 0);
  bbs.console.set_cursor_shape(false, 12, 13);
  bbs.console.refresh();
}
}  // namespace

void fatal_error(Bbs& bbs, const std::string& message) {
  bbs.fatal_message = message;
  clear_local_screen(bbs);
  syslog_printf(bbs, "Fatal Error: %s\n", message.c_str());
  if (bbs.io.port) {
    hang_up(bbs);
    serial_close(bbs.io.port);
  }
  msgbase_close(bbs);
  throw ProgramExit{0};
}

// The log line rounds microseconds to the nearest millisecond by adding 500 first: 12499 gives 12
// ms, 600 gives 1 ms.
void program_exit(Bbs& bbs, int code) {
  clear_local_screen(bbs);
  // How much the other nodes held this run up, for the sysop who wonders.
  if (bbs.lock_stats && bbs.lock_stats->waits > 0)
    syslog_printf(bbs, "LOCK WAITS: %ld, %ld ms\n", bbs.lock_stats->waits.load(),
                  (bbs.lock_stats->wait_us.load() + 500) / 1000);
  msgbase_close(bbs);
  msgbase_free(bbs);
  user_index_free(bbs);
  throw ProgramExit{code};
}

}  // namespace marlin
