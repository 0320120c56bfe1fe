// Text fitted into a field of fixed width (screens, forms, listings).
#pragma once

#include <string>

namespace marlin {

enum class Align { Left, Right, Centre };

// `text` in a field of `width` characters: aligned as asked, padded with
// `pad`, and cut at the end when it is longer. A centred text with an odd
// amount of room gets the extra pad on the right. Width <= 0 gives "".
std::string fit_text(const std::string& text, int width, Align align, char pad = ' ');

}  // namespace marlin
