// marlin-sysop ftn import|export: the glue between the message base and the
// tosser's directories of stored messages, run by the network cycle (or by
// hand) while nodes run.
#pragma once

#include <ostream>
#include <string>

#include "messages/ftn_base.h"
#include "platform/clock.h"

namespace marlin {

constexpr int FTN_EXIT_OK = 0;
constexpr int FTN_EXIT_SETTINGS = 1;  // FTN.CFG or BOARDS.CFG damaged (or the work failed)
constexpr int FTN_EXIT_BUSY = 2;      // the base could not be had

// Reads FTN.CFG and BOARDS.CFG of `home`, runs the import (export) and
// prints its one summary line on `out`; errors go to `err`. The exit code.
// `wait_ms`: how long a pack, or another import or export, is waited for.
int run_ftn_import(const std::string& home, Clock& clock, std::ostream& out, std::ostream& err,
                   int wait_ms = FTN_HOLD_WAIT_MS);
int run_ftn_export(const std::string& home, Clock& clock, std::ostream& out, std::ostream& err,
                   int wait_ms = FTN_HOLD_WAIT_MS);

}  // namespace marlin
