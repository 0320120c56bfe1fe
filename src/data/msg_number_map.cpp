/*
 * Keeps a pack's effect as a sorted list of old message numbers and answers lookups in it by
 * binary search. msg_map_read hands a bounded read of the file to decode, which gives out a map
 * once its size, magic, flags and number order have passed; pointer and number rely on that order
 * without testing it again. msg_map_generation looks at the header alone, and msg_map_follow
 * carries a pointer across a single pack.
 */
#include "data/msg_number_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/record.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

constexpr char MAGIC[8] = {'M', 'S', 'G', 'N', 'U', 'M', 'A', 'P'};
// As many as there are nonzero uint16 values, so distinct numbers can never exceed it.
constexpr size_t MAX_KEPT = 65535;

// Up to `limit` bytes of the file; nothing when it cannot be read.
std::optional<std::string> read_bounded(const std::string& path, size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  while (bytes.size() < limit) {
    ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace

uint16_t MsgNumberMap::pointer(uint16_t old) const {
  // Lands one past the highest kept number at or below `old`, so its index is already the new
  // number counted from 1: with {3, 7, 9}, 8 gives index 2, hence 2 when renumbered and 7 when
  // not.
  auto past = std::upper_bound(kept.begin(), kept.end(), old);
  if (past == kept.begin()) return 0;
  return renumbered ? static_cast<uint16_t>(past - kept.begin()) : *(past - 1);
}

uint16_t MsgNumberMap::number(uint16_t old) const {
  auto at = std::lower_bound(kept.begin(), kept.end(), old);
  if (old == 0 || at == kept.end() || *at != old) return 0;
  // Unlike in pointer, `at` stands on the number itself, so the index needs 1 added: 7 in {3, 7,
  // 9} is at 1 and becomes 2.
  return renumbered ? static_cast<uint16_t>(at - kept.begin() + 1) : old;
}

std::string MsgNumberMap::encode() const {
  ByteImage head(MSG_NUMBER_MAP_HEADER);
  std::memcpy(head.data(), MAGIC, sizeof MAGIC);
  head.set_u32(8, generation);
  head.set_u32(12, renumbered ? MAP_RENUMBERED : 0);
  head.set_u32(16, static_cast<uint32_t>(kept.size()));
  std::string bytes(reinterpret_cast<const char*>(head.data()), head.size());
  ByteImage numbers(kept.size() * 2);
  for (size_t i = 0; i < kept.size(); ++i) numbers.set_u16(i * 2, kept[i]);
  bytes.append(reinterpret_cast<const char*>(numbers.data()), numbers.size());
  return bytes;
}

std::optional<MsgNumberMap> MsgNumberMap::decode(std::string_view bytes) {
  if (bytes.size() < MSG_NUMBER_MAP_HEADER || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0)
    return std::nullopt;
  ByteImage head(reinterpret_cast<const uint8_t*>(bytes.data()), MSG_NUMBER_MAP_HEADER, MSG_NUMBER_MAP_HEADER);
  const uint32_t count = head.u32(16);
  if (count > MAX_KEPT || bytes.size() != MSG_NUMBER_MAP_HEADER + size_t{count} * 2) return std::nullopt;
  // Flags this version does not know: a map it cannot follow, as a damaged one.
  if (head.u32(12) & ~MAP_RENUMBERED) return std::nullopt;
  MsgNumberMap map;
  map.generation = head.u32(8);
  map.renumbered = (head.u32(12) & MAP_RENUMBERED) != 0;
  ByteImage numbers(reinterpret_cast<const uint8_t*>(bytes.data()) + MSG_NUMBER_MAP_HEADER, size_t{count} * 2,
                    size_t{count} * 2);
  map.kept.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint16_t n = numbers.u16(i * 2);
    // Equal neighbours fail too: a repeated number would shift the new number of those after it.
    if (n == 0 || (!map.kept.empty() && n <= map.kept.back())) return std::nullopt;
    map.kept.push_back(n);
  }
  return map;
}

uint32_t msg_map_generation(const std::string& path) {
  std::optional<std::string> head = read_bounded(path, MSG_NUMBER_MAP_HEADER);
  if (!head || head->size() < MSG_NUMBER_MAP_HEADER || std::memcmp(head->data(), MAGIC, sizeof MAGIC) != 0) return 0;
  return ByteImage(reinterpret_cast<const uint8_t*>(head->data()), MSG_NUMBER_MAP_HEADER, MSG_NUMBER_MAP_HEADER).u32(8);
}

std::optional<MsgNumberMap> msg_map_read(const std::string& path) {
  // The extra byte lets an overlong file arrive too long and fail decode's exact size check,
  // instead of being cut to a length that could pass.
  std::optional<std::string> bytes = read_bounded(path, MSG_NUMBER_MAP_HEADER + MAX_KEPT * 2 + 1);
  if (!bytes) return std::nullopt;
  return MsgNumberMap::decode(*bytes);
}

std::optional<uint16_t> msg_map_follow(const std::optional<MsgNumberMap>& map, uint32_t from, uint16_t pointer) {
  if (!map || map->generation != from + 1) return std::nullopt;
  return map->pointer(pointer);
}

}  // namespace marlin
