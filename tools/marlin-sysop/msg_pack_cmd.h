// marlin-sysop msgpack and boards: the message base pack run by the sysop
// (or nightly from a scheduled task) with its report, and the check of the
// board settings file it takes its retention from.
#pragma once

#include <ostream>
#include <string>

#include "platform/clock.h"

namespace marlin {

struct MsgPackCommand {
  std::string dir;
  bool renumber = false;
  bool dry_run = false;
  int wait_seconds = 60;
};

// Runs the pack and prints what it did (or would do): messages and bytes
// before and after, per board; logs one line in SYSLOG.TXT. The exit code:
// 0 packed, 1 failed, 3 refused because the base stayed in use.
int run_msg_pack(const MsgPackCommand& command, Clock& clock, std::ostream& out, std::ostream& err);

// Checks BOARDS.CFG of the system in `dir` and prints it as read, each board
// with its name from CONFIG.DAT; 0, or 1 with the damaged line named.
int run_boards_check(const std::string& dir, std::ostream& out, std::ostream& err);

}  // namespace marlin
