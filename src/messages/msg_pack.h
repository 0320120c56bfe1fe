// The pack of the message base: deleted messages and those past their
// board's retention removed (header and text), the kept ones renumbered
// 1, 2, 3 ... when asked or when the numbers run short, every stored number
// brought along (reply links, the users' highest message read), MSGTXT.MSG
// rewritten with only the kept texts. The new files are written beside the
// old ones and switched in through the journal of messages/msg_pack_switch.h,
// so a pack killed at any moment leaves the old base or the new one.
//
// The pack holds the whole base while it works: it first closes the gate to
// new message commands, then waits (up to `wait_ms`) for the commands in hand
// to end, and gives up, changing nothing, when a caller stays inside one.
// It holds USERLOG.DAT from reading the users' pointers to replacing the
// file. A node that opens the base meanwhile waits; one that was running
// across the pack brings its numbers along through MSGNUM.MAP.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/board_settings.h"
#include "messages/msg_pack_switch.h"
#include "platform/datetime.h"

namespace marlin {

// Above this highest number a pack renumbers without being asked: a quarter
// of the numbers is left for the messages of the nights until the next pack.
constexpr uint16_t RENUMBER_ABOVE = 49152;
// How long the pack waits for the message commands in hand to end.
constexpr int PACK_WAIT_MS = 60000;

struct PackOptions {
  bool renumber = false;  // renumber whatever the highest number is
  bool dry_run = false;   // the figures only: nothing is written
  int wait_ms = PACK_WAIT_MS;
  BoardSettings settings;  // retention per board
  PackedDate today;        // the pack's start: nothing written since is removed
  PackedTime now;
};

struct BoardFigures {
  int before = 0, after = 0;
  uint64_t text_after = 0;  // bytes of the kept messages' texts
};

struct PackResult {
  bool ok = false;
  bool busy = false;  // refused: the base stayed in use
  std::string error;
  PackRecovery recovered = PackRecovery::none;  // what an earlier pack left
  int before = 0, after = 0;
  int deleted = 0, expired = 0;  // removed as deleted / by retention
  uint64_t hdr_before = 0, hdr_after = 0, txt_before = 0, txt_after = 0;
  uint16_t high_before = 0, high_after = 0;
  bool renumbered = false;
  int users = 0, pointers_moved = 0;  // user records, and those whose pointer changed
  uint32_t generation = 0;            // of the new number map
  std::map<int, BoardFigures> boards;
};

// The header fields the pack decides by.
struct PackEntry {
  uint16_t number = 0;
  uint8_t board = 0;
  PackedDate date;
  PackedTime time;
  uint8_t flags = 0;
};
// Which messages stay, in file order: not deleted, and within their board's
// retention (a message written at or after the pack's start always stays).
std::vector<bool> pack_keep(const std::vector<PackEntry>& entries, const BoardSettings& settings,
                            PackedDate today, PackedTime now);

// Packs the base in the system directory `home`.
PackResult msg_pack(const std::string& home, const PackOptions& options);

// The one line for SYSLOG.TXT.
std::string pack_log_line(const PackResult& r);

}  // namespace marlin
