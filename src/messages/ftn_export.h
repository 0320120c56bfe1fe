// The export of the messages callers wrote on echo boards and as netmail:
// each one since the board's export mark becomes a stored message N.msg in
// the echo's (or the netmail) directory for the tosser to scan. A message's
// MSGID is kept in MSGFTN.DAT before its file is written, and the mark of a
// board moves only after the file is whole under its name; a run after a
// kill finds the file it wrote by that MSGID and does not write it again.
// So a kill at any point loses nothing and sends nothing twice. Messages
// that came from the network are never sent back, nor private ones on an
// echo; a board new to the network starts at its highest message.
#pragma once

#include <string>

#include "data/board_settings.h"
#include "data/ftn_settings.h"
#include "messages/ftn_base.h"
#include "platform/clock.h"

namespace marlin {

struct FtnExportResult {
  bool ok = false;
  bool busy = false;
  std::string error;
  int exported = 0;
};

// `wait_ms`: how long a pack, or another import or export, is waited for.
FtnExportResult ftn_export(const std::string& home, const FtnSystem& system, const BoardSettings& boards,
                           Clock& clock, int wait_ms = FTN_HOLD_WAIT_MS);

// "export: N messages"
std::string ftn_export_summary(const FtnExportResult& r);

}  // namespace marlin
