/*
 * Splits a statement line into words, one per call, with the caller's `pos` as the only state
 * between calls.
 */
#include "scl/scl_word.h"
#include "platform/text_utils.h"

namespace marlin {

std::optional<std::string> scl_word(std::string_view line, size_t& pos) {
  while (pos < line.size() && is_space(line[pos])) ++pos;
  if (pos >= line.size()) return std::nullopt;
  if (line[pos] == '"') {
    size_t start = pos + 1;
    size_t end = line.find('"', start);
    if (end == std::string_view::npos) end = line.size();
    // Without a closing quote `pos` stops at the line's size, never beyond it.
    pos = end < line.size() ? end + 1 : end;
    // `pos` has already moved: for `"" x` it is 2, and the next call gives x.
    if (end == start) return std::nullopt;
    return std::string(line.substr(start, end - start));
  }
  size_t start = pos;
  while (pos < line.size() && !is_space(line[pos])) ++pos;
  return std::string(line.substr(start, pos - start));
}

}  // namespace marlin
