#include "session/config_step.h"

#include <sys/stat.h>

#include "io/io.h"
#include "session/bbs.h"
#include "data/config.h"
#include "session/fatal.h"
#include "users/user_log.h"

namespace marlin {

size_t config_load(Bbs& bbs) { return config_load(bbs.config, home_path(bbs, "CONFIG.DAT")); }

namespace {

// A configuration that cannot serve, and what the file on disk was: a
// sysop who finds the run ended should see at once that CONFIG.DAT is
// missing or cut short. The log flags of such a file say nothing, so the
// error goes to SYSLOG.TXT whatever they are.
[[noreturn]] void config_unusable(Bbs& bbs, const std::string& why, size_t loaded) {
  std::string message = why;
  if (loaded < CONFIG_FILE_SIZE) {
    const std::string path = home_path(bbs, "CONFIG.DAT");
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
      message += " (" + path + " is missing)";
    else
      message += " (" + path + " has " + std::to_string(st.st_size) + " bytes of " +
                 std::to_string(CONFIG_FILE_SIZE) + ")";
    bbs.config.system.log_flags |= LOG_TO_FILE;
  }
  fatal_error(bbs, message);
}

}  // namespace

void config_step(Bbs& bbs) {
  const size_t loaded = config_load(bbs);
  config_count(bbs.config);
  const SystemConfig& sys = bbs.config.system;

  bbs.session.calls_to_date = user_system_calls(bbs);

  set_switch(bbs.io, IN_TIMEOUT, true);
  set_switch(bbs.io, IN_TIMEOUT_MINUTES, sys.input_timeout_minutes);
  // Whatever SYS_PAUSE_SELECT says, a page pause ends on any key.
  set_switch(bbs.io, OUT_PAUSE_MODE, PAUSE_ANY_KEY);

  if (bbs.config.board_count == 0) config_unusable(bbs, "Missing Board definitions in configuration", loaded);
  if (bbs.config.terminal_count == 0)
    config_unusable(bbs, "Missing Terminal definitions in configuration", loaded);
  if (std::string why = config_check(bbs.config); !why.empty()) fatal_error(bbs, why);

  set_switch(bbs.io, CHAR_DELAY, bbs.session.remote_session ? 0 : sys.local_char_delay);
  set_local_colours(bbs.io, sys.local_foreground & 0x0F, sys.local_background & 0x0F);
  more_set_prompt(bbs.io, sys.more_prompt);
}

}  // namespace marlin
