// Any bytes as the name a transfer program wrote: the rules stay inside the
// name, a name they allow is plain printable 8.3 that no caller's terminal
// takes as a command, and its printable form carries no control byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool sysop = data[0] & 1;
  const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);

  if (marlin::area_file_refusal(name, sysop) == nullptr) {
    if (name.empty() || name.size() > 12 || name[0] == '-' || name[0] == '.') __builtin_trap();
    for (unsigned char c : name)
      if (c <= ' ' || c >= 127 || c == '/' || c == '\\' || c == ':') __builtin_trap();
    if (!marlin::is_area_file_name(name)) __builtin_trap();
    if (!sysop && marlin::is_system_file_name(name)) __builtin_trap();
  }
  const std::string shown = marlin::printable_name(name);
  for (unsigned char c : shown)
    if (c <= ' ' || c >= 127) __builtin_trap();
  if (shown.size() > 64 + 4 + 3) __builtin_trap();
  return 0;
}
