/*
 * Connects a new Bbs to the system log, the macros and the function code table, and resolves data
 * file names against the session's home directory.
 */
#include "session/bbs.h"

#include "log/syslog.h"
#include "platform/dos_path.h"
#include "session/dispatch.h"
#include "session/macros.h"

namespace marlin {

Bbs::Bbs(Clock& clock, Console& console, Environment& env) : clock(clock), console(console), env(env), io(clock, console) {
  syslog_attach(*this);
  // The hooks keep `this`, which holds because a Bbs cannot be copied.
  menu_hooks.expand_text = [this](std::string& text) { expand_macros(*this, text, MACRO_TEXT_MAX); };
  menu_hooks.code_known = [](int code) { return dispatch_code_known(code); };
  menu_hooks.status_line = [this] {
    if (operations.status_line) operations.status_line(*this);
  };
}

std::string home_path(const Bbs& bbs, const std::string& dos_name) {
  return dos_resolve(bbs.env, bbs.session.home_dir, dos_name);
}

}  // namespace marlin
