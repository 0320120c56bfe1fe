// The switch of a message base pack from the old files to the new ones, and
// its completion or undoing after a crash, so that the system directory
// always holds the old base or the new one whole, with the users' pointers
// of that base.
//
// The pack writes the new files beside the old ones under names of their
// own (MSGHDR.NEW, MSGTXT.NEW, USERLOG.NEW, MSGNUM.NEW, MSGFTN.NEW), each synced to the
// disk. Then it writes the journal MSGPACK.JNL: from that moment the pack is
// done, whatever happens. The staged files are renamed over the old ones,
// USERLOG.DAT first and MSGHDR.MSG last, the directory synced, and the
// journal removed. Whoever finds a journal finishes the renames (a staged
// file that is gone was renamed already); whoever finds staged files and
// no journal removes them (the old base is still whole).
//
// The locks, all on MSGHDR.MSG (and taken again on the file the name stands
// for once had, as the pack replaces it):
//   [0, BASE_WRITE_END)    a node's write of the base (exclusive)
//   BASE_COMMAND_LOCK      a node through one message command (shared)
//   BASE_GATE_LOCK         a pack waiting for the commands in hand to end
//                          (exclusive; a node passes it, shared, before it
//                          takes its command lock, so no new command starts)
//   the whole file         the pack and the finishing of a switch (exclusive)
// USERLOG.DAT is held by the pack from its reading to its replacement.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/unique_fd.h"

namespace marlin {

constexpr off_t BASE_WRITE_END = off_t{1} << 40;
constexpr off_t BASE_COMMAND_LOCK = BASE_WRITE_END;
constexpr off_t BASE_GATE_LOCK = BASE_WRITE_END + 1;

constexpr const char* MSG_PACK_JOURNAL = "MSGPACK.JNL";

// The files of a pack in a system directory, by their names on this disk.
struct PackFiles {
  std::string dir;
  std::string hdr, txt, users, map, side;         // the base, the user log, the number map, MSGFTN.DAT
  std::string hdr_new, txt_new, users_new, map_new, side_new;
  std::string journal;
  static PackFiles in(const std::string& home);
};

enum class PackRecovery {
  none,         // nothing was left of a pack
  rolled_back,  // an unfinished pack's new files removed: the old base stands
  finished,     // a committed pack's switch completed: the new base stands
  failed,       // the base could not be had, or a rename failed (errno)
};

// With the base held whole by the caller: completes a committed switch or
// removes what an unfinished pack left. `users_held`: the caller already
// holds USERLOG.DAT (the pack), so it is not locked again.
PackRecovery msg_pack_settle(const PackFiles& files, bool users_held, int wait_ms, std::string* error = nullptr);

// Start-up and a node before it holds the base: takes the base whole (waiting
// up to `wait_ms` for a live pack to end) and settles it.
PackRecovery msg_pack_recover(const std::string& home, int wait_ms, std::string* error = nullptr);

// The base held whole, as the pack and the sysop's header editor hold it
// to replace MSGHDR.MSG: the gate closed to new message commands, then
// (waiting up to `wait_ms` for the commands and writes in hand to end) the
// whole file; `read_only` keeps only writes out. `base` is then the file
// under the name, locked; it is let go when `base` is closed.
enum class BaseHold {
  held,
  missing,  // there is no MSGHDR.MSG
  gated,    // another pack (or editor) holds the gate
  in_use,   // a caller stayed inside a message command
  failed,   // it could not be opened (errno), or it kept being replaced
};
BaseHold hold_base_whole(const std::string& hdr_path, bool read_only, int wait_ms, UniqueFd& base);

// Whether a pack's journal is there (one look; for the nodes' opens).
bool msg_pack_journal_present(const std::string& home);

// Syncs a directory, so that renames and removals in it last.
bool sync_directory(const std::string& dir);

}  // namespace marlin
