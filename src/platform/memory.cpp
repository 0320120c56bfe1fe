/*
 * Answers with the kernel's MemAvailable figure turned from kB into bytes (2048 kB gives 2097152),
 * and falls back to sysinfo's free RAM times its unit when that line cannot be read.
 */
#include "platform/memory.h"

#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>

namespace marlin {

uint64_t memory_available() {
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    unsigned long long kb = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
    std::fclose(f);
    if (found) return static_cast<uint64_t>(kb) * 1024;
  }
  struct sysinfo si;
  if (sysinfo(&si) == 0) return static_cast<uint64_t>(si.freeram) * si.mem_unit;
  return 0;
}

}  // namespace marlin
