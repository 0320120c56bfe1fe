// Any directory entry name and any process status text: the temporary-name
// reader gives a pid only for a name the writer makes for that pid, and the
// start-time reader stays inside its text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/atomic_litter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const long pid = marlin::atomic_temp_owner(text);
  if (pid < 0) __builtin_trap();
  if (pid > 0) {
    // The name ends as the writer's own name for that pid would.
    const std::string tail = ".tmp" + std::to_string(pid) + "-";
    const size_t dash = text.find_last_of('-');
    if (dash == std::string_view::npos || dash + 1 < tail.size() ||
        text.substr(dash + 1 - tail.size(), tail.size()) != tail)
      __builtin_trap();
  }
  if (marlin::proc_stat_start_ticks(text) < -1) __builtin_trap();
  return 0;
}
