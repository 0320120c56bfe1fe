// Arbitrary bytes as a caller's text: what is kept holds no terminal command,
// is taken from the input in order, is the same fed at once or byte by byte,
// and the line form holds no line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/caller_text.h"
#include "platform/caller_text_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string text = marlin::caller_text(in);
  std::string line = marlin::caller_line(in);
  if (marlin::terminal_command_in(text) || marlin::terminal_command_in(line)) std::abort();
  if (line.find_first_of("\r\n\t") != std::string::npos) std::abort();
  // A subsequence of the input.
  size_t at = 0;
  for (char c : text) {
    at = in.find(c, at);
    if (at == std::string::npos) std::abort();
    ++at;
  }
  marlin::CallerTextFilter f;
  std::string streamed;
  for (uint8_t c : in)
    if (f.keep(c)) streamed += static_cast<char>(c);
  if (streamed != text) std::abort();
  return 0;
}
