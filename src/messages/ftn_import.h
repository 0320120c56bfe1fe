// The import of a message network's mail into the message base: every stored
// message the tosser left in an echo's directory becomes a message on the
// board of that echo, every netmail private mail on the netmail board. Runs
// beside the nodes, taking the base's write lock a short batch at a time.
//
// Nothing is lost or doubled by a kill at any point: a message is first
// noted in the dupe index (with the stored file's name), then written to the
// base (text, then the header that commits it), then its side record is
// written, and only then is the stored file removed. A run that finds a file
// the index already names looks in the base for it: when it is there, the
// side record is made good and the file removed; when it is not, it is
// imported after all.
#pragma once

#include <string>

#include "data/board_settings.h"
#include "data/ftn_settings.h"
#include "messages/ftn_base.h"
#include "platform/clock.h"

namespace marlin {

struct FtnImportResult {
  bool ok = false;
  bool busy = false;  // the base (or another import or export) stayed held
  std::string error;
  int imported = 0;
  int dupes = 0;    // already in the base: removed, not imported again
  int skipped = 0;  // damaged: moved to DIR/bad
  long longest_lock_wait_us = 0;  // the longest wait for the nodes' write lock
};

// Imports what waits in the network directory of `system` into the base of
// the system directory `home`; each skipped message is logged in SYSLOG.TXT.
// `wait_ms`: how long a pack, or another import or export, is waited for.
FtnImportResult ftn_import(const std::string& home, const FtnSystem& system, const BoardSettings& boards,
                           Clock& clock, int wait_ms = FTN_HOLD_WAIT_MS);

// "import: N messages (D dupes, S skipped)"
std::string ftn_import_summary(const FtnImportResult& r);

}  // namespace marlin
