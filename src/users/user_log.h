// USERLOG.DAT and the one-byte-per-user name index that keeps logon look-ups
// to the records whose hash matches. Every operation opens the file itself and
// closes it before it returns, so the sysop's editor and external programs
// always find it closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <concepts>
#include <type_traits>

#include "data/config.h"
#include "data/user_record.h"
#include "io/io.h"
#include "io/session_state.h"
#include "platform/record.h"

namespace marlin {

// The name key of each record: entry n (from 1) belongs to record n. A key of
// 32 bits leaves about one candidate per look-up even in a large log; each
// candidate is confirmed by comparing the whole name.
struct UserIndex {
  std::vector<uint32_t> keys;  // keys[n - 1] is entry n
  size_t capacity = 0;         // record count at start-up plus 10; grows as needed
  size_t filled() const { return keys.size(); }
};

struct UserLog {
  uint16_t current = 0;  // current record number: set by load, save and a successful find
  uint16_t count = 0;    // whole records in the file, recomputed at every open
  UserIndex index;
  File file;             // open only inside an operation
  uint64_t records_read = 0;  // records read from the file, for measurements
  int lock_wait_ms = 5000;    // how long another node's hold on the file is waited for
  // The message numbering (MSGNUM.MAP's generation) the file's pointers are
  // in, read at every open under the lock.
  uint32_t numbering = 0;
};

// What the user subsystem reaches of the run: the terminal, the
// configuration (terminal types), the session state (the system directory,
// the sysop's name), the current user record and the user log. Built from
// anything that has these members under these names (the session's Bbs, a
// test's rig).
struct UserContext {
  Io& io;
  const Config& config;
  SessionState& session;
  UserRecord& user;  // the current user record
  UserLog& log;

  UserContext(Io& io, const Config& config, SessionState& session, UserRecord& user, UserLog& log)
      : io(io), config(config), session(session), user(user), log(log) {}
  template <typename Run>
    requires(!std::same_as<std::remove_cvref_t<Run>, UserContext>)
  UserContext(Run& run) : UserContext(run.io, run.config, run.session, run.user, run.userlog) {}
};

// Opens USERLOG.DAT for reading and writing (never creates it), holds it
// against the other nodes (the lock taken again on the file the name stands
// for, as a message base pack replaces it) and sets the record count; false
// if it cannot be opened. A pack that died in its switch is finished first.
bool user_log_open(UserContext u);
void user_log_close(UserContext u);
// Record n of the open file; USER_RECORD_SIZE, or 0 unless it was transferred whole.
size_t user_read_record(UserLog& log, UserRecord& record, uint16_t n);
size_t user_write_record(UserLog& log, const UserRecord& record, uint16_t n);
// Records first.. of the open file into `block` in one read, as many as fit
// (block.size() / USER_RECORD_SIZE); the number of whole records read.
size_t user_read_block(UserLog& log, uint16_t first, std::vector<uint8_t>& block);

// Builds the index from every record of the file (read through the current
// user record). False if the file cannot be opened.
bool user_index_build(UserContext u);
void user_index_free(UserContext u);

// The index key of a name (its bytes up to a terminator).
uint32_t name_key(const std::string& name);

// Whole records in a file of that length (at most 65535, the widest record
// number).
uint16_t user_record_count(uint64_t file_length);

// The record number of the user of that exact name (case-sensitive), or 0.
// A hit leaves that record as the current user record; a miss leaves it
// undefined.
uint16_t user_find(UserContext u, const std::string& name);
// Record n into the current user record (left as it was when n is beyond the
// end); n, or 0 if the file cannot be opened.
uint16_t user_load(UserContext u, uint16_t n);
// The current user record as record n (record count + 1 appends); n, or 0 if
// the file cannot be opened. When the message base was packed since the
// record was read, its highest message read is brought to the new numbering
// first.
uint16_t user_save(UserContext u, uint16_t n);
// The current user record as a new record after the last one, as the file
// stands under its lock (another node may have appended since the look-up);
// the new record number, or 0 if it could not be written or a record of the
// same name was added meanwhile (then *name_taken is set, when given).
uint16_t user_append(UserContext u, bool* name_taken = nullptr);
// Counts one call in record 1's system call counter, read and written under
// the file's lock so that no node's call is lost; the new count, or 0 (logged)
// when it could not be written.
uint32_t user_count_call(UserContext u);
// Loads record 1 and returns its system call counter (all 32 bits).
uint32_t user_system_calls(UserContext u);

// Set or clear bit n (1..16, given as text) of a flag word of the current
// user record; an empty text or any other number does nothing.
void user_flag_set(UserRecord& user, FlagWord word, const std::string& text);
void user_flag_clear(UserRecord& user, FlagWord word, const std::string& text);

// The current user record's terminal settings onto the output layer.
void apply_terminal_settings(UserContext u);

// Start-up's part: builds the index and loads the sysop's record 1, takes the
// sysop's name from it and applies its terminal settings. Ends the run with a
// fatal error when the log cannot be indexed or has no record 1.
void user_log_startup(UserContext u);

}  // namespace marlin
