/*
 * Keeps a bounded list of reply keys on disk, in order of age, and answers whether a key is in it.
 * The calls go load, then contains and add, then save: load takes the file's lock and save gives
 * it up, so a second save fails until load has run again. In memory the keys stand twice, in a
 * vector for their age and in a set for lookup, and both must change together.
 */
#include "messages/qwk_posted.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/record.h"

namespace marlin {

namespace {

constexpr size_t KEY_SIZE = 8;

// FNV-1a over each part and its length, so that no two ways of cutting the
// same bytes into parts give one key.
void mix(uint64_t& h, std::string_view part) {
  auto byte = [&h](uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ULL;
  };
  for (char c : part) byte(static_cast<uint8_t>(c));
  // The length closes the part as eight bytes, lowest first: "AL" and "LHI" mix in 2 and 3 where
  // "ALL" and "HI" mix in 3 and 2, though the letters run the same.
  uint64_t n = part.size();
  for (int i = 0; i < 8; ++i) byte(static_cast<uint8_t>(n >> (8 * i)));
}

}  // namespace

PostedReplies::PostedReplies(std::string path, size_t capacity) : path_(std::move(path)), capacity_(capacity) {}

PostedReplies::~PostedReplies() {
  if (dirty_) save();
}

bool PostedReplies::load() {
  NamedLock got = lock_named_file(path_, O_RDWR | O_CLOEXEC, LockKind::exclusive, lock_);
  if (got == NamedLock::missing) {
    AtomicWriteOptions first;
    first.create_only = true;
    write_file_atomic(path_, std::string_view{}, nullptr, first);  // another node may have made it meanwhile
    got = lock_named_file(path_, O_RDWR | O_CLOEXEC, LockKind::exclusive, lock_);
  }
  if (got != NamedLock::held) return false;
  keys_.clear();
  set_.clear();
  uint8_t buf[KEY_SIZE * 512];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(lock_.get(), buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    for (size_t i = 0; i + KEY_SIZE <= static_cast<size_t>(n); i += KEY_SIZE) {
      ByteImage img(buf + i, KEY_SIZE, KEY_SIZE);
      uint64_t k = img.u32(0) | (static_cast<uint64_t>(img.u32(4)) << 32);
      keys_.push_back(k);
    }
    // At the default capacity of 8192, reading ends once more than 32768 keys are in.
    if (keys_.size() > 4 * capacity_) break;  // more than this file is ever written with
  }
  if (keys_.size() > capacity_) keys_.erase(keys_.begin(), keys_.end() - static_cast<long>(capacity_));
  set_.insert(keys_.begin(), keys_.end());
  return true;
}

void PostedReplies::add(uint64_t key) {
  // A key already held keeps its place: adding it again neither renews its age nor makes a save
  // necessary.
  if (!set_.insert(key).second) return;
  keys_.push_back(key);
  if (keys_.size() > capacity_) {
    set_.erase(keys_.front());
    keys_.erase(keys_.begin());
  }
  dirty_ = true;
}

bool PostedReplies::save() {
  if (!lock_) return false;  // never loaded: nothing of the file is known
  std::string bytes;
  bytes.reserve(keys_.size() * KEY_SIZE);
  for (uint64_t k : keys_) {
    ByteImage img(KEY_SIZE);
    img.set_u32(0, static_cast<uint32_t>(k));
    img.set_u32(4, static_cast<uint32_t>(k >> 32));
    bytes.append(reinterpret_cast<const char*>(img.data()), KEY_SIZE);
  }
  bool ok = write_file_atomic(path_, bytes);
  // Cleared even when the write failed, since the lock goes next and the destructor could not save
  // without it.
  dirty_ = false;
  lock_ = UniqueFd();
  return ok;
}

uint64_t PostedReplies::key(std::string_view caller, int board, std::string_view to, std::string_view subject,
                            std::string_view text) {
  // Keys outlive the program in the file, so another start value, multiplier or order of parts
  // would make replies posted earlier look new.
  uint64_t h = 0xcbf29ce484222325ULL;
  mix(h, caller);
  mix(h, std::to_string(board));
  mix(h, to);
  mix(h, subject);
  mix(h, text);
  return h;
}

}  // namespace marlin
