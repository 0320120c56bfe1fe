// Random masks and key streams through the masked field and the free line:
// the answer never runs past the buffer the mask sizes, and the count always
// matches what the buffer holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io/io.h"
#include "io/prompt.h"
#include "platform/console.h"
#include "platform/fake_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t mask_len = data[0] % 48;
  if (mask_len > size - 1) mask_len = size - 1;
  std::string mask;
  for (size_t i = 0; i < mask_len; ++i)
    if (data[1 + i] != 0) mask.push_back(static_cast<char>(data[1 + i]));
  std::string keys;
  for (size_t i = 1 + mask_len; i < size; ++i)
    if (data[i] != 0) keys.push_back(static_cast<char>(data[i]));
  keys.push_back('\r');  // every field ends

  marlin::FakeClock clock;
  marlin::Console console;
  marlin::Io io(clock, console);
  // If the keys run out anyway, the input time-out ends the wait.
  marlin::input_option(io, marlin::OPTION_SET, marlin::IN_TIMEOUT, 0xFF);
  marlin::input_option(io, marlin::OPTION_SET, marlin::IN_TIMEOUT_MINUTES, 1);
  console.push_text(keys);

  // The field's length is the mask characters after the flag prefix.
  const char* chars = mask.c_str();
  if (*chars == '@') {
    while (*chars && *chars != ' ') ++chars;
    if (*chars == ' ') ++chars;
  }
  size_t length = std::strlen(chars);
  try {
    while (console.key_waiting(nullptr)) {
      std::vector<char> buffer(length + 1);
      int n = marlin::input_field(io, mask.c_str(), buffer.data());
      if (n < 0 || static_cast<size_t>(n) > length) __builtin_trap();
      if (std::strlen(buffer.data()) != static_cast<size_t>(n)) __builtin_trap();
      std::vector<char> line(17);
      if (!console.key_waiting(nullptr)) break;
      n = marlin::input_line(io, line.data(), 16);
      if (n < 0 || n > 16 || std::strlen(line.data()) != static_cast<size_t>(n)) __builtin_trap();
    }
  } catch (const marlin::EndCall&) {
  }
  return 0;
}
