#include "users/user_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "io/log_line.h"
#include "platform/dos_path.h"
#include "platform/file_lock.h"
#include "platform/leading_int.h"
#include "data/msg_number_map.h"
#include "messages/msg_pack_switch.h"

namespace marlin {

namespace {

constexpr uint32_t MAX_RECORDS = 65535;
// Records read at a time when the whole file is indexed.
constexpr size_t INDEX_CHUNK_RECORDS = 128;

// Entry n of the index gets `key`; n is at most one past the last entry.
void index_set(UserIndex& index, uint16_t n, uint32_t key) {
  if (n <= index.filled()) {
    index.keys[n - 1] = key;
  } else {
    index.keys.push_back(key);
    if (index.capacity < index.filled()) index.capacity = index.filled();
  }
}

// Fills the index up to entry `last` from the open file: records appended by
// the user log editor or an outside program while this run was waiting.
void index_read_up_to(UserLog& log, size_t last) {
  UserRecord record;
  while (log.index.filled() < last) {
    uint16_t next = static_cast<uint16_t>(log.index.filled() + 1);
    uint32_t key = name_key(user_read_record(log, record, next) ? record.name() : std::string());
    index_set(log.index, next, key);
  }
}

void index_store(UserLog& log, uint16_t n, uint32_t key) {
  if (n == 0) return;
  index_read_up_to(log, n - 1u);
  index_set(log.index, n, key);
}

// Bit number 1..16 from a command argument, 0 for anything else.
int flag_bit(const std::string& text) {
  LeadingInt n = leading_int(text, {.blanks = " \t", .cap = 16});
  if (n.over || n.negative || n.value < 1) return 0;
  return static_cast<int>(n.value);
}

// The record held since before a pack of the message base: its highest
// message read into the numbering the file is in now, through the pack's
// map; past more than one pack, the pointer the pack wrote for the user.
void follow_numbering(UserContext u, uint16_t n) {
  const std::optional<uint16_t> moved =
      msg_map_follow(msg_map_read(dos_resolve(u.session.home_dir, MSG_NUMBER_MAP)), u.user.numbering,
                     u.user.high_msg_read());
  UserRecord stored;
  if (moved)
    u.user.set_high_msg_read(*moved);
  else if (user_read_record(u.log, stored, n) && stored.name() == u.user.name())
    u.user.set_high_msg_read(stored.high_msg_read());
  u.user.numbering = u.log.numbering;
}

}  // namespace

uint32_t name_key(const std::string& name) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (char c : name) {
    if (c == '\0') break;
    h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  }
  return h;
}

uint16_t user_record_count(uint64_t file_length) {
  return static_cast<uint16_t>(std::min<uint64_t>(file_length / USER_RECORD_SIZE, MAX_RECORDS));
}

bool user_log_open(UserContext u) {
  UserLog& log = u.log;
  const std::string& home = u.session.home_dir;
  const std::string path = dos_resolve(home, "USERLOG.DAT");
  if (msg_pack_journal_present(home)) msg_pack_recover(home, log.lock_wait_ms);
  // Other nodes share the file: each operation holds it alone from open to
  // close (they are short), so the count below is the file's own. A pack
  // replaces the file whole, so the lock is had on the file under the name.
  bool held = false;
  for (int attempt = 0; attempt < 3 && !held; ++attempt) {
    log.file = File(path, "r+b");
    if (!log.file) return false;
    if (!file_lock(fileno(log.file.get()), LockKind::exclusive, 0, 0, log.lock_wait_ms)) {
      log.file.close();
      io_log(u.io, "USERLOG.DAT is held by another node\n");
      return false;
    }
    struct stat mine {}, named {};
    held = ::fstat(fileno(log.file.get()), &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    if (!held) log.file.close();
  }
  if (!held) return false;
  log.numbering = msg_map_generation(dos_resolve(home, MSG_NUMBER_MAP));
  std::setvbuf(log.file.get(), nullptr, _IOFBF, 256);
  std::FILE* f = log.file.get();
  long length = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  std::rewind(f);
  log.count = user_record_count(length > 0 ? static_cast<uint64_t>(length) : 0);
  return true;
}

void user_log_close(UserContext u) { u.log.file.close(); }

size_t user_read_record(UserLog& log, UserRecord& record, uint16_t n) {
  if (n == 0 || !log.file) return 0;
  ++log.records_read;
  uint8_t buffer[USER_RECORD_SIZE];
  if (record_read(buffer, record_offset(n, USER_RECORD_SIZE), USER_RECORD_SIZE, log.file.get()) !=
      USER_RECORD_SIZE)
    return 0;
  record.image = ByteImage(buffer, USER_RECORD_SIZE, USER_RECORD_SIZE);
  return USER_RECORD_SIZE;
}

size_t user_read_block(UserLog& log, uint16_t first, std::vector<uint8_t>& block) {
  if (first == 0 || !log.file) return 0;
  std::FILE* f = log.file.get();
  if (std::fseek(f, static_cast<long>(record_offset(first, USER_RECORD_SIZE)), SEEK_SET) != 0) return 0;
  const size_t want = block.size() / USER_RECORD_SIZE;
  const size_t got = std::fread(block.data(), 1, want * USER_RECORD_SIZE, f) / USER_RECORD_SIZE;
  log.records_read += got;
  return got;
}

size_t user_write_record(UserLog& log, const UserRecord& record, uint16_t n) {
  // Record 0 does not exist; its offset would be record 1's.
  if (n == 0 || !log.file) return 0;
  return record_write(record.image.data(), record_offset(n, USER_RECORD_SIZE), USER_RECORD_SIZE,
                      log.file.get());
}

bool user_index_build(UserContext u) {
  if (!user_log_open(u)) return false;
  UserLog& log = u.log;
  log.index.keys.clear();
  log.index.capacity = static_cast<size_t>(log.count) + 10;
  log.index.keys.reserve(log.index.capacity);
  // One sequential pass in large reads: start-up time grows with the log.
  std::FILE* f = log.file.get();
  std::vector<uint8_t> chunk(INDEX_CHUNK_RECORDS * USER_RECORD_SIZE);
  std::rewind(f);
  while (log.index.filled() < log.count) {
    size_t want = std::min<size_t>(INDEX_CHUNK_RECORDS, log.count - log.index.filled());
    size_t got = std::fread(chunk.data(), 1, want * USER_RECORD_SIZE, f) / USER_RECORD_SIZE;
    for (size_t i = 0; i < got; ++i) {
      const char* name = reinterpret_cast<const char*>(chunk.data() + i * USER_RECORD_SIZE);
      log.index.keys.push_back(name_key(std::string(name, strnlen(name, UserRecord::NAME_WIDTH))));
    }
    log.records_read += got;
    if (got < want) break;  // the file shrank under us: index what is there
  }
  user_log_close(u);
  return true;
}

void user_index_free(UserContext u) {
  u.log.index.keys = {};
  u.log.index.capacity = 0;
}

uint16_t user_find(UserContext u, const std::string& name) {
  if (!user_log_open(u)) return 0;
  UserLog& log = u.log;
  // Records appended by other programs since the index was built.
  index_read_up_to(log, log.count);
  const std::string wanted = name.substr(0, name.find('\0'));
  // A miss puts back the record held before, so that nothing saves a
  // stranger's candidate under the current record number.
  const UserRecord before = u.user;
  uint16_t found = 0;
  const uint32_t key = name_key(wanted);
  const std::vector<uint32_t>& keys = log.index.keys;
  const size_t last = std::min<size_t>(keys.size(), log.count);  // the log may have been cut short
  for (size_t e = 0; e < last; ++e) {
    if (keys[e] != key) continue;
    uint16_t n = static_cast<uint16_t>(e + 1);
    if (user_read_record(log, u.user, n) && u.user.name() == wanted) {
      u.user.numbering = log.numbering;
      found = n;
      log.current = n;
      break;
    }
  }
  if (!found) u.user = before;
  user_log_close(u);
  return found;
}

uint16_t user_load(UserContext u, uint16_t n) {
  if (!user_log_open(u)) return 0;
  UserLog& log = u.log;
  // Beyond the end nothing is read and the current record stays as it was.
  if (user_read_record(log, u.user, n)) {
    u.user.numbering = log.numbering;
    index_store(log, n, name_key(u.user.name()));
  }
  log.current = n;
  user_log_close(u);
  return n;
}

uint16_t user_save(UserContext u, uint16_t n) {
  if (n == 0) return 0;
  if (!user_log_open(u)) return 0;
  UserLog& log = u.log;
  if (u.user.numbering != log.numbering) follow_numbering(u, n);
  bool written = user_write_record(log, u.user, n) == USER_RECORD_SIZE;
  if (written) {
    if (n > log.count) log.count = n;
    index_store(log, n, name_key(u.user.name()));
  }
  log.current = n;
  // The record is only on the disk once the buffered write is flushed.
  if (!u.log.file.close()) written = false;
  if (!written) {
    // The caller's changes did not reach the file: say so rather than pass it off.
    io_log(u.io, "Can't write user record #%u\n", static_cast<unsigned>(n));
    return 0;
  }
  return n;
}

uint16_t user_append(UserContext u, bool* name_taken) {
  if (name_taken) *name_taken = false;
  if (!user_log_open(u)) return 0;
  UserLog& log = u.log;
  // Under the lock: the record number is the file's next one, so two nodes
  // registering at once get two records; a name another node has just
  // registered is not registered twice.
  index_read_up_to(log, log.count);
  const std::string wanted = u.user.name();
  const uint32_t key = name_key(wanted);
  bool taken = false;
  for (size_t e = 0; e < std::min<size_t>(log.index.keys.size(), log.count) && !taken; ++e) {
    if (log.index.keys[e] != key) continue;
    UserRecord other;
    taken = user_read_record(log, other, static_cast<uint16_t>(e + 1)) && other.name() == wanted;
  }
  if (name_taken) *name_taken = taken;
  const unsigned n = unsigned(log.count) + 1;
  u.user.numbering = log.numbering;
  bool written = !taken && n <= MAX_RECORDS && user_write_record(log, u.user, static_cast<uint16_t>(n)) == USER_RECORD_SIZE;
  if (!u.log.file.close()) written = false;
  if (!written) return 0;
  log.count = static_cast<uint16_t>(n);
  log.current = static_cast<uint16_t>(n);
  index_store(log, static_cast<uint16_t>(n), key);
  return static_cast<uint16_t>(n);
}

uint32_t user_count_call(UserContext u) {
  if (!user_log_open(u)) return 0;
  UserLog& log = u.log;
  UserRecord first;
  uint32_t calls = 0;
  if (user_read_record(log, first, 1)) {
    calls = first.system_calls() + 1;
    first.set_system_calls(calls);
    if (user_write_record(log, first, 1) != USER_RECORD_SIZE) calls = 0;
  }
  if (!u.log.file.close()) calls = 0;
  if (calls == 0) {
    io_log(u.io, "Can't write user record #1\n");
    return 0;
  }
  if (log.current == 1) u.user.set_system_calls(calls);
  return calls;
}

uint32_t user_system_calls(UserContext u) {
  user_load(u, 1);
  return u.user.system_calls();
}

void user_flag_set(UserRecord& user, FlagWord word, const std::string& text) {
  int bit = flag_bit(text);
  if (bit == 0) return;
  user.set_flag_word(word, static_cast<uint16_t>(user.flag_word(word) | (1u << (bit - 1))));
}

void user_flag_clear(UserRecord& user, FlagWord word, const std::string& text) {
  int bit = flag_bit(text);
  if (bit == 0) return;
  user.set_flag_word(word, static_cast<uint16_t>(user.flag_word(word) & ~(1u << (bit - 1))));
}

void apply_terminal_settings(UserContext u) { apply_terminal_settings(u.io, u.user.terminal_settings()); }

void user_log_startup(UserContext u) {
  if (!user_index_build(u)) fatal("Can't index user log");
  // The records hold the passwords as the file format has them: only the
  // system's own user may read them.
  struct stat st;
  if (::stat(dos_resolve(u.session.home_dir, "USERLOG.DAT").c_str(), &st) == 0 &&
      (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    io_log(u.io, "WARNING: USERLOG.DAT CAN BE READ BY OTHER USERS (chmod 600 USERLOG.DAT)\n");
  // A log without record 1 has no sysop: the run cannot go on.
  if (user_load(u, 1) == 0 || u.log.count < 1) fatal("Can't load SYSOP record (#1)");
  u.session.sysop_name = u.user.name();
  apply_terminal_settings(u);
  // Takes effect the next time the settings are applied.
  u.user.set_terminal_flags(u.user.terminal_flags() | TERM_LINE_FEEDS);
}

}  // namespace marlin
