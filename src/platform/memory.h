// The memory the host can still give: what the editor logs before and after
// it takes its line buffer.
#pragma once

#include <cstdint>

namespace marlin {

// Bytes of memory available to new work as the system reports it
// (MemAvailable of /proc/meminfo, else free RAM); 0 when unknown.
uint64_t memory_available();

}  // namespace marlin
