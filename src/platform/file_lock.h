// Advisory locks for the files several nodes of one system share (open file
// description locks): a node holds one over the read-modify-write it does, so
// two nodes never interleave their writes or hand out the same record. A lock
// belongs to the open file, so two opens in one process exclude each other
// just as two processes do, and it ends when that file is closed.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

#include "platform/unique_fd.h"

namespace marlin {

enum class LockKind { shared, exclusive };

// How long a node waits for another node's lock before it gives up and
// reports it: far longer than any one operation holds one.
constexpr int FILE_LOCK_WAIT_MS = 5000;

// Locks `length` bytes from `start` of the open file `fd` (length 0: from
// `start` to any end), waiting up to `wait_ms`. False when the lock could not
// be had in that time (or the file takes no locks).
bool file_lock(int fd, LockKind kind, off_t start = 0, off_t length = 0, int wait_ms = FILE_LOCK_WAIT_MS);
// Gives the range back before the file is closed.
void file_unlock(int fd, off_t start = 0, off_t length = 0);

// Files that are replaced whole (write_file_atomic renames a new file over
// the old one) are locked by name: the lock is taken on the file the name
// stands for, and the one who holds it replaces the file before letting go.
// A node that waited on the old file's lock then holds a file nobody will
// read again; so once the lock is had, the name is looked up again, and when
// it now stands for another file, that one is opened and locked in its turn.
// So the lock that counts is always the one on the file under the name, and
// no companion lock file is needed beside it.
enum class NamedLock {
  held,     // `fd` is the file under the name, locked
  missing,  // there is no such file (errno ENOENT)
  busy,     // another holder kept it past the wait
  failed,   // it could not be opened (errno says why)
};
// Opens `path` with `flags` (O_RDWR for an exclusive lock, at least O_RDONLY
// for a shared one; O_CREAT is not for this) and locks the whole file, or
// `length` bytes from `start` (length 0: to any end).
NamedLock lock_named_file(const std::string& path, int flags, LockKind kind, UniqueFd& fd,
                          int wait_ms = FILE_LOCK_WAIT_MS, off_t start = 0, off_t length = 0);

// How often and how long locks were waited for: a lock had at the first try
// is no wait, nor is a look with no wait at all (who is on at a node). What
// a node logs at the end of a run, to show how much the nodes hold each
// other up.
struct LockStats {
  std::atomic<long> waits{0};
  std::atomic<long> wait_us{0};  // all the waiting, in microseconds
};
// Where file_lock counts: the process's own unless a run or a test has set
// its own (nullptr: the process's own again).
LockStats& lock_stats();
void set_lock_stats(LockStats* stats);

}  // namespace marlin
