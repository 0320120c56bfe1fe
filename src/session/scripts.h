// Scripts run by the session: code 127 from menus, LOGON.CMD and the user's
// logon script at logon, LOGOFF.CMD at the end of a call. This builds the
// interpreter's host from the run: the caller's terminal, the system log,
// the command macros, the dispatcher and the printer.
#pragma once

#include <string>

namespace marlin {

struct Bbs;

// Runs the script file `file` of the current (the system) directory; a
// missing file does nothing.
void run_script(Bbs& bbs, const std::string& file);

}  // namespace marlin
