// The end of every call (logoff, lost carrier, time-out, time limit, a
// refused logon), the logoff function and the callers listing.
#pragma once

#include <string>

namespace marlin {

struct Bbs;

// The end-of-call sequence: LOGOFF.CMD (a local session, or a remote one that
// still has carrier; `run_script` false skips it), carrier checks off,
// "** CALL TERMINATED **" shown and logged, hang-up, the full local window,
// the port closed after a remote call, and the restart of the computer when
// the configuration asks for it.
void end_of_call(Bbs& bbs, bool run_script = true);

// Function code 120: the status line, the end-of-call sequence, pending menu
// counts stored, the local screen cleared, and the run ends with 1.
[[noreturn]] void log_off(Bbs& bbs);

// Function code 125: CALLERS.DAT newest first with each caller's name and
// location, stoppable with S.
void list_callers(Bbs& bbs);

// What the system does when the configuration asks for a restart of the
// computer after a call: it logs the request and, when the sysop names a
// command in MARLIN_REBOOT_COMMAND, runs it (as words split at spaces, never
// through a shell). The run then ends with the call's exit code.
void restart_computer(Bbs& bbs);

}  // namespace marlin
