/*
 * Takes the kernel's own estimate from /proc/meminfo and falls back to sysinfo's free RAM when the
 * file cannot be opened or gives no number.
 */
#include "platform/memory.h"

#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/leading_int.h"

namespace marlin {

uint64_t memory_available() {
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    constexpr std::string_view KEY = "MemAvailable:";
    char line[128];
    LeadingInt kb;
    // The file counts in kB; the cap of INT64_MAX / 1024 keeps the later multiplication within
    // range.
    while (!kb.digits && std::fgets(line, sizeof line, f))
      if (std::string_view(line).starts_with(KEY))
        kb = leading_int(std::string_view(line).substr(KEY.size()), {.signs = "", .cap = INT64_MAX / 1024});
    std::fclose(f);
    if (kb.digits) return static_cast<uint64_t>(kb.value) * 1024;
  }
  struct sysinfo si;
  if (sysinfo(&si) == 0) return static_cast<uint64_t>(si.freeram) * si.mem_unit;
  return 0;
}

}  // namespace marlin
