/*
 * Tries a fixed list of editor programs in order of preference and returns the first found.
 */
#include "platform/text_editor.h"

#include "platform/process.h"

namespace marlin {

std::string fallback_text_editor(const std::string& path) {
  for (const char* program : {"editor", "nano", "vi"}) {
    std::string found = find_program(program, ".", path);
    if (!found.empty()) return found;
  }
  return "";
}

}  // namespace marlin
