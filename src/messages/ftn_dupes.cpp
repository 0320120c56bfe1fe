/*
 * Remembers messages by a 64-bit key in a file of fixed-size records, with a map in memory to
 * answer lookups. load() comes first, as it sets the path and fills the map. put() changes the map
 * and queues a record, flush() appends the queue, and compact() rewrites the file once it has
 * grown too long. A changed entry is appended as a new record, and the last one for a key wins.
 */
#include "messages/ftn_dupes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/record.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

// The most records read: what a file bounded as above can hold, and room.
constexpr size_t MOST_RECORDS = 4 * FTN_DUPES_KEEP;

// The key is stored as two halves, low first: 0x0000000100000002 puts 2 at offset 0 and 1 at
// offset 4. decode() must use the same offsets.
std::string encode(const DupeEntry& e) {
  ByteImage im(FTN_DUPE_RECORD);
  im.set_u32(0, static_cast<uint32_t>(e.key));
  im.set_u32(4, static_cast<uint32_t>(e.key >> 32));
  im.set_u8(8, static_cast<uint8_t>(e.state));
  im.set_u16(10, e.number);
  im.set_u32(12, e.text_offset);
  im.set_u32(16, e.generation);
  return std::string(reinterpret_cast<const char*>(im.data()), im.size());
}

bool decode(const uint8_t* data, DupeEntry& e) {
  ByteImage im(data, FTN_DUPE_RECORD, FTN_DUPE_RECORD);
  const uint8_t state = im.u8(8);
  // A record of zeros has state 0 and is refused here, before e is touched.
  if (state < 1 || state > 3) return false;
  e.key = static_cast<uint64_t>(im.u32(0)) | static_cast<uint64_t>(im.u32(4)) << 32;
  e.state = static_cast<DupeState>(state);
  e.number = im.u16(10);
  e.text_offset = im.u32(12);
  e.generation = im.u32(16);
  return true;
}

bool fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool FtnDupes::load(const std::string& path, std::string* error) {
  path_ = path;
  entries_.clear();
  pending_.clear();
  seq_ = records_ = 0;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // A missing file is success with nothing remembered; flush() creates it later.
  if (!fd) return errno == ENOENT || fail(error, "cannot read " + path);
  off_t size = ::lseek(fd.get(), 0, SEEK_END);
  if (size < 0) return fail(error, "cannot read " + path);
  size_t whole = static_cast<size_t>(size) / FTN_DUPE_RECORD;
  // Only the newest records are read: a file of 5 * FTN_DUPES_KEEP records skips the first
  // FTN_DUPES_KEEP.
  const size_t first = whole > MOST_RECORDS ? whole - MOST_RECORDS : 0;
  std::vector<uint8_t> bytes((whole - first) * FTN_DUPE_RECORD);
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::pread(fd.get(), bytes.data() + got, bytes.size() - got,
                        static_cast<off_t>(first * FTN_DUPE_RECORD + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  for (size_t at = 0; at + FTN_DUPE_RECORD <= got; at += FTN_DUPE_RECORD) {
    DupeEntry e;
    if (!decode(bytes.data() + at, e)) continue;
    // Records are read oldest first, so a later one replaces its key's entry and takes a newer
    // sequence number.
    entries_[e.key] = {e, ++seq_};
  }
  // Counts records in the file, including replaced and skipped ones, because this decides when to
  // compact.
  records_ = whole;
  // A torn record at the end is cut off before anything is appended.
  if (static_cast<size_t>(size) != whole * FTN_DUPE_RECORD) {
    // Appending after a piece of, say, 7 bytes would shift every later record by 7 and make it
    // unreadable.
    UniqueFd w(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!w || ::ftruncate(w.get(), static_cast<off_t>(whole * FTN_DUPE_RECORD)) != 0)
      return fail(error, "cannot mend " + path);
  }
  return true;
}

// The pointer leads into the map: a put() of the same key changes what it shows, and a flush()
// that compacts may erase it.
const DupeEntry* FtnDupes::find(uint64_t key) const {
  auto at = entries_.find(key);
  return at == entries_.end() ? nullptr : &at->second.entry;
}

void FtnDupes::put(const DupeEntry& e) {
  entries_[e.key] = {e, ++seq_};
  pending_.push_back(e);
}

bool FtnDupes::flush(bool durable, std::string* error) {
  if (pending_.empty()) return true;
  std::string bytes;
  bytes.reserve(pending_.size() * FTN_DUPE_RECORD);
  for (const DupeEntry& e : pending_) bytes += encode(e);
  UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd || !write_all(fd.get(), bytes.data(), bytes.size())) return fail(error, "cannot write " + path_);
  if (durable && ::fdatasync(fd.get()) != 0) return fail(error, "cannot sync " + path_);
  records_ += pending_.size();
  // Reached only after the write and any requested sync succeeded, so a failed flush keeps its
  // entries queued.
  pending_.clear();
  if (records_ >= 2 * FTN_DUPES_KEEP) return compact(error);
  return true;
}

bool FtnDupes::compact(std::string* error) {
  std::vector<const Held*> held;
  held.reserve(entries_.size());
  for (const auto& [key, h] : entries_) held.push_back(&h);
  std::sort(held.begin(), held.end(), [](const Held* a, const Held* b) { return a->seq < b->seq; });
  // With FTN_DUPES_KEEP + 10 entries the oldest 10 are candidates; if 3 of them are noted, only 7
  // go and the file stays 3 over the limit.
  const size_t drop = held.size() > FTN_DUPES_KEEP ? held.size() - FTN_DUPES_KEEP : 0;
  std::string bytes;
  bytes.reserve((held.size() - drop) * FTN_DUPE_RECORD);
  std::vector<uint64_t> dropped;
  for (size_t i = 0; i < held.size(); ++i) {
    // A message on its way into the base is never forgotten.
    if (i < drop && held[i]->entry.state != DupeState::noted) {
      dropped.push_back(held[i]->entry.key);
      continue;
    }
    bytes += encode(held[i]->entry);
  }
  if (!write_file_atomic(path_, bytes, error)) return false;
  // Erased only after the new file is in place, so a failed rewrite leaves the map complete.
  for (uint64_t k : dropped) entries_.erase(k);
  records_ = bytes.size() / FTN_DUPE_RECORD;
  return true;
}

}  // namespace marlin
