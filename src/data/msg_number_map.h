// MSGNUM.MAP: what the last pack of the message base did to its numbers, so
// that a node that was running across the pack can bring the numbers it holds
// in memory (the caller's highest message read, the start of the new
// messages) from the numbering before the pack to the one after it.
//
// The file is a 20-byte header and the message numbers the pack kept, in
// their order, as they were numbered before it (uint16 each, ascending):
//   0  8  "MSGNUMAP"          magic
//   8  4  uint32 generation   1 for the first pack, one more for each pack
//  12  4  uint32 flags        MAP_RENUMBERED: the kept messages were numbered
//                              1, 2, 3 ... in their order
//  16  4  uint32 count        numbers that follow (at most 65535)
// No map means no pack yet: generation 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlin {

constexpr const char* MSG_NUMBER_MAP = "MSGNUM.MAP";
constexpr size_t MSG_NUMBER_MAP_HEADER = 20;
constexpr uint32_t MAP_RENUMBERED = 1;

struct MsgNumberMap {
  uint32_t generation = 0;
  bool renumbered = false;
  std::vector<uint16_t> kept;  // old numbers of the kept messages, ascending

  // A number held before the pack (a pointer: "everything up to here is
  // read") in the numbering after it: the kept message with the highest old
  // number at or below `old`, by its new number; 0 when there is none. So
  // what was new stays new and nothing old comes back as new.
  uint16_t pointer(uint16_t old) const;
  // A message's own number after the pack, or 0 when it was removed.
  uint16_t number(uint16_t old) const;

  std::string encode() const;
  // A whole map, or nothing for bytes that are not one (short, long, the
  // wrong magic, numbers not ascending, more than 65535).
  static std::optional<MsgNumberMap> decode(std::string_view bytes);
};

// The generation of the map file at `path`: 0 when there is none, or when
// what is there is not a map.
uint32_t msg_map_generation(const std::string& path);
// The map file at `path`, or nothing.
std::optional<MsgNumberMap> msg_map_read(const std::string& path);

// A pointer held in the numbering of generation `from` brought to the
// numbering of `map` (generation from + 1). Nothing when the map does not
// follow `from` directly (more than one pack since): the caller then has no
// way to map it.
std::optional<uint16_t> msg_map_follow(const std::optional<MsgNumberMap>& map, uint32_t from, uint16_t pointer);

}  // namespace marlin
