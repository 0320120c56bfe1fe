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

void program_exit(Bbs& bbs, int code) {
  clear_local_screen(bbs);
  msgbase_close(bbs);
  msgbase_free(bbs);
  user_index_free(bbs);
  throw ProgramExit{code};
}

}  // namespace marlin
