/*
 * Text is cut or padded to an exact width, counted in bytes.
 */
#include "platform/fit_text.h"

namespace marlin {

std::string fit_text(const std::string& text, int width, Align align, char pad) {
  if (width <= 0) return {};
  size_t w = static_cast<size_t>(width);
  if (text.size() >= w) return text.substr(0, w);
  size_t room = w - text.size();
  // Centring "ab" in 7 leaves room for 5, so 2 pads go before and 3 after.
  size_t before = align == Align::Left ? 0 : align == Align::Right ? room : room / 2;
  return std::string(before, pad) + text + std::string(room - before, pad);
}

}  // namespace marlin
