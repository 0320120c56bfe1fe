// The replies already posted from offline packets, so that a packet uploaded
// twice (a transfer repeated, a reader that sends its replies again) posts
// each reply once. QWKPOSTS.DAT in the system directory keeps a 64-bit key
// per reply posted (the caller, the board, addressee, subject and text),
// oldest first, at most `capacity` of them: the oldest go when it is full, so
// the file stays small whatever is uploaded. Held under its lock from load
// to save, so that two nodes never lose each other's keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/unique_fd.h"

namespace marlin {

constexpr size_t QWK_POSTED_CAPACITY = 8192;
constexpr const char* QWK_POSTED_FILE = "QWKPOSTS.DAT";

class PostedReplies {
 public:
  explicit PostedReplies(std::string path, size_t capacity = QWK_POSTED_CAPACITY);
  ~PostedReplies();  // saves what was added and not saved yet
  PostedReplies(const PostedReplies&) = delete;
  PostedReplies& operator=(const PostedReplies&) = delete;

  // Takes the file's lock (making the file when there is none) and reads it;
  // false when the lock could not be had.
  bool load();
  bool contains(uint64_t key) const { return set_.count(key) != 0; }
  void add(uint64_t key);
  // Replaces the file with the keys, then lets the lock go; false when the
  // file could not be written.
  bool save();

  static uint64_t key(std::string_view caller, int board, std::string_view to, std::string_view subject,
                      std::string_view text);

 private:
  std::string path_;
  size_t capacity_;
  UniqueFd lock_;
  std::vector<uint64_t> keys_;
  std::unordered_set<uint64_t> set_;
  bool dirty_ = false;
};

}  // namespace marlin
