// marlin-sysop ftn cycle: one round of a system's message network mail.
//   crashmail toss  the packets binkd received, into the stored messages
//   import          stored messages into the boards (messages/ftn_import)
//   export          what callers wrote, out as stored messages (messages/ftn_export)
//   crashmail scan  stored messages out, packed for the links
// binkd calls the uplink by itself when mail waits for it; with `poll` the
// cycle also asks it to call when nothing waits, to collect the hub's mail
// (the empty .ilo poll file binkd -P makes). One line per run with the counts,
// in SYSLOG.TXT and on standard output.
//
// One cycle at a time: a second one waits for the first (up to the wait),
// then runs; one that waited in vain says the cycle is busy and ends with 0,
// since the running one does the work.
#pragma once

#include <ostream>
#include <string>

#include "data/ftn_address.h"
#include "platform/clock.h"
#include "platform/environment.h"

namespace marlin {

struct FtnCycleCommand {
  std::string home;
  bool poll = false;
  int wait_seconds = 120;
};

// The exit code: 0 done (or busy), 1 a damaged setting, or crashmail missing
// or failing, or the import or export failing (all said on `err` and logged).
int run_ftn_cycle(const FtnCycleCommand& command, Clock& clock, Environment& env, std::ostream& out,
                  std::ostream& err);

// The poll file of `node` in a binkd outbound whose own zone is `zone`:
// OUTBOUND[.zzz]/NNNNFFFF.ilo, or .../NNNNFFFF.pnt/0000PPPP.ilo for a point.
std::string bso_poll_file(const std::string& outbound, int zone, const FtnAddress& node);

}  // namespace marlin
