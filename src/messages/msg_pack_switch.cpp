/*
 * Puts a pack's staged files in place of the old ones, or throws them away, and takes the locks
 * both steps need. The journal alone decides: while it exists the staged files are renamed over
 * their targets, and without it they are deleted. msg_pack holds the base, stages its files,
 * writes the journal and then settles; msg_pack_recover settles what an interrupted run left. All
 * progress is kept on disk, so settling can be repeated after a stop at any step.
 */
#include "messages/msg_pack_switch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "data/ftn_side.h"
#include "data/msg_number_map.h"
#include "platform/dos_path.h"
#include "platform/file_lock.h"

namespace marlin {

namespace {

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Reads errno, so it has to be called before anything else can change it.
bool fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

// A staged file renamed over its target, when it is still there.
bool move_over(const std::string& from, const std::string& to, std::string* error) {
  // A missing source counts as done: an earlier attempt renamed it, or the pack never staged it,
  // as with a base that has no side file.
  if (!exists(from)) return true;
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(error, "cannot rename " + from + " to " + to);
  return true;
}

}  // namespace

PackFiles PackFiles::in(const std::string& home) {
  PackFiles f;
  f.dir = home;
  f.hdr = dos_resolve(home, "MSGHDR.MSG");
  f.txt = dos_resolve(home, "MSGTXT.MSG");
  f.users = dos_resolve(home, "USERLOG.DAT");
  f.map = dos_resolve(home, MSG_NUMBER_MAP);
  f.side = dos_resolve(home, FTN_SIDE_FILE);
  f.hdr_new = dos_resolve(home, "MSGHDR.NEW");
  f.txt_new = dos_resolve(home, "MSGTXT.NEW");
  f.users_new = dos_resolve(home, "USERLOG.NEW");
  f.map_new = dos_resolve(home, "MSGNUM.NEW");
  f.side_new = dos_resolve(home, FTN_SIDE_NEW);
  f.journal = dos_resolve(home, MSG_PACK_JOURNAL);
  return f;
}

bool sync_directory(const std::string& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd && ::fsync(fd.get()) == 0;
}

// The gate and the base lock each get the full `wait_ms`, on every attempt, so a call can last
// longer than that.
BaseHold hold_base_whole(const std::string& hdr_path, bool read_only, int wait_ms, UniqueFd& base) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int flags = read_only ? O_RDONLY : O_RDWR;
    const LockKind gate_kind = read_only ? LockKind::shared : LockKind::exclusive;
    switch (lock_named_file(hdr_path, flags, gate_kind, base, wait_ms, BASE_GATE_LOCK, 1)) {
      case NamedLock::held:
        break;
      case NamedLock::missing:
        return BaseHold::missing;
      case NamedLock::busy:
        return BaseHold::gated;
      case NamedLock::failed:
        return BaseHold::failed;
    }
    const bool had = read_only ? file_lock(base.get(), LockKind::shared, 0, BASE_WRITE_END, wait_ms)
                               : file_lock(base.get(), LockKind::exclusive, 0, 0, wait_ms);
    if (!had) {
      // Closing the descriptor gives up the gate too, so message commands can start again.
      base.reset();
      return BaseHold::in_use;
    }
    // A lock belongs to the opened file, not to its name; equal device and inode numbers show that
    // the path still leads to the locked one.
    struct stat a {}, b {};
    if (::fstat(base.get(), &a) == 0 && ::stat(hdr_path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
      return BaseHold::held;
    base.reset();  // replaced while it was waited for: the new one
  }
  // msg_pack tells this case from a failed open by EAGAIN.
  errno = EAGAIN;
  return BaseHold::failed;
}

bool msg_pack_journal_present(const std::string& home) { return exists(dos_resolve(home, MSG_PACK_JOURNAL)); }

// The caller must hold the base. If a run stopped after MSGNUM.NEW was renamed, the next one finds
// no USERLOG.NEW or MSGNUM.NEW, skips both and carries on with the files still staged.
PackRecovery msg_pack_settle(const PackFiles& f, bool users_held, int wait_ms, std::string* error) {
  if (!exists(f.journal)) {
    bool any = false;
    for (const std::string* staged : {&f.users_new, &f.map_new, &f.side_new, &f.txt_new, &f.hdr_new}) {
      if (!exists(*staged)) continue;
      any = true;
      if (::unlink(staged->c_str()) != 0 && errno != ENOENT) {
        fail(error, "cannot remove " + *staged);
        return PackRecovery::failed;
      }
    }
    if (!any) return PackRecovery::none;
    sync_directory(f.dir);
    return PackRecovery::rolled_back;
  }
  {
    // The user log is replaced under its own lock and the new file's, so a
    // node never writes a record into a file that is then replaced, nor
    // into the new one before its number map is there.
    UniqueFd old_users, new_users;
    if (exists(f.users_new)) {
      // With `users_held` the caller already has this lock, so it is not requested a second time.
      if (!users_held && lock_named_file(f.users, O_RDWR, LockKind::exclusive, old_users, wait_ms) == NamedLock::busy) {
        if (error) *error = f.users + " is held by another program";
        return PackRecovery::failed;
      }
      new_users.reset(::open(f.users_new.c_str(), O_RDWR | O_CLOEXEC));
      if (new_users) file_lock(new_users.get(), LockKind::exclusive, 0, 0, wait_ms);
      if (!move_over(f.users_new, f.users, error)) return PackRecovery::failed;
    }
    // Stays inside this block, because its end releases both user log locks.
    if (!move_over(f.map_new, f.map, error) || !move_over(f.side_new, f.side, error)) return PackRecovery::failed;
  }
  // The headers go last: the base lock is on the old MSGHDR.MSG, so once the name leads to the new
  // file, the texts, map and user log must already match it.
  if (!move_over(f.txt_new, f.txt, error) || !move_over(f.hdr_new, f.hdr, error)) return PackRecovery::failed;
  // The renames last before the journal goes.
  if (!sync_directory(f.dir)) {
    fail(error, "cannot sync " + f.dir);
    return PackRecovery::failed;
  }
  // If the journal went before the renames were on disk, a crash could leave staged files that the
  // next run would delete, mixing old and new.
  if (::unlink(f.journal.c_str()) != 0 && errno != ENOENT) {
    fail(error, "cannot remove " + f.journal);
    return PackRecovery::failed;
  }
  sync_directory(f.dir);
  return PackRecovery::finished;
}

PackRecovery msg_pack_recover(const std::string& home, int wait_ms, std::string* error) {
  const PackFiles f = PackFiles::in(home);
  // Looks without a lock first, so a start with nothing left over never waits for the base.
  if (!exists(f.journal) && !exists(f.hdr_new) && !exists(f.txt_new) && !exists(f.users_new) && !exists(f.map_new) &&
      !exists(f.side_new))
    return PackRecovery::none;
  UniqueFd base;
  // A running pack holds this file, so its staged files are not mistaken for leftovers. Settling
  // checks the journal again, since that pack may have ended during the wait.
  switch (lock_named_file(f.hdr, O_RDWR, LockKind::exclusive, base, wait_ms)) {
    case NamedLock::held:
      break;
    case NamedLock::busy:
      if (error) *error = f.hdr + " is held by another program";
      return PackRecovery::failed;
    // A missing MSGHDR.MSG ends here as well, and the staged files are left untouched.
    default:
      fail(error, "cannot open " + f.hdr);
      return PackRecovery::failed;
  }
  return msg_pack_settle(f, false, wait_ms, error);
}

}  // namespace marlin
