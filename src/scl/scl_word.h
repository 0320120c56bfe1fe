// Reading the argument words of a script statement.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marlin {

// The next word of `line` from `pos`, moving `pos` past it: after white
// space, either a text in double quotes (up to the next double quote or the
// end of the line; an empty one is no word) or the run of characters up to
// the next white space. None when nothing is left.
std::optional<std::string> scl_word(std::string_view line, size_t& pos);

}  // namespace marlin
