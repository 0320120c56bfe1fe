// BOARDS.CFG and MSGNUM.MAP of any bytes: the settings parser and the number
// map reader must never read out of range, must keep their bounds, and what
// they take must come out again as it went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/board_settings.h"
#include "data/msg_number_map.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (std::optional<BoardSettings> s = parse_board_settings(bytes, &error)) {
    const std::string text = board_settings_text(*s);
    std::optional<BoardSettings> again = parse_board_settings(text);
    if (!again || board_settings_text(*again) != text) std::abort();
    for (const auto& [board, r] : s->boards)
      if (board < 1 || board > 255 || r.max_messages > 65535 || r.max_days > 36500 || r.mail_days > 36500)
        std::abort();
  } else if (error.rfind("line ", 0) != 0 && error.rfind("longer than", 0) != 0) {
    std::abort();
  }
  if (std::optional<MsgNumberMap> map = MsgNumberMap::decode(bytes)) {
    if (map->encode() != bytes) std::abort();
    for (uint32_t old = 0; old <= 65535; old += 257) {
      uint16_t p = map->pointer(static_cast<uint16_t>(old));
      if (map->renumbered && p > map->kept.size()) std::abort();
      if (!map->renumbered && p > old) std::abort();
    }
  }
  return 0;
}
