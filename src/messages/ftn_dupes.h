// The dupe index of the network glue (state/dupes.idx): every message the
// import took in or the export sent out, by its dupe key (data/ftn_text.h),
// so that a message delivered twice is taken once. Records are appended; a
// later record of a key stands for the earlier ones. The index keeps the
// newest FTN_DUPES_KEEP keys: when the file holds twice that many records it
// is rewritten with those alone, so it stays bounded.
//
// Records of 24 bytes:
//   0 8 key (uint64)      10 2 number       16 4 generation
//   8 1 state             12 4 text offset  20 4 reserved
//   9 1 reserved
// A `noted` record is written before the message goes into the base, with
// the number and text offset it is about to get and the numbering it is in
// (MSGNUM.MAP's generation), so that a run after a kill can tell whether
// the base holds it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace marlin {

constexpr size_t FTN_DUPES_KEEP = 100000;
constexpr size_t FTN_DUPE_RECORD = 24;

enum class DupeState : uint8_t { none = 0, noted = 1, in_base = 2, sent = 3 };

struct DupeEntry {
  uint64_t key = 0;
  DupeState state = DupeState::none;
  uint16_t number = 0;
  uint32_t text_offset = 0;
  uint32_t generation = 0;
};

class FtnDupes {
 public:
  // The index at `path` (empty when there is none; a torn record at the end
  // and records of no known state are passed over).
  bool load(const std::string& path, std::string* error);
  // The standing entry of a key, or null.
  const DupeEntry* find(uint64_t key) const;
  // Records a new state of a key (kept in memory until `flush`).
  void put(const DupeEntry& e);
  // Appends what was put since the last flush; `durable` syncs it to the disk.
  bool flush(bool durable, std::string* error);
  size_t size() const { return entries_.size(); }

 private:
  struct Held {
    DupeEntry entry;
    uint64_t seq = 0;  // order of the last record of the key
  };
  bool compact(std::string* error);

  std::string path_;
  std::unordered_map<uint64_t, Held> entries_;
  std::vector<DupeEntry> pending_;
  uint64_t seq_ = 0;
  size_t records_ = 0;  // records in the file
};

}  // namespace marlin
