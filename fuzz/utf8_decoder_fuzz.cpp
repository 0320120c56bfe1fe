// A caller's bytes through the UTF-8 decoder one at a time: never more than
// two characters a byte, never a sequence left open after a flush, and the
// same characters as the whole-text conversion gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/utf8_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  marlin::Utf8Decoder decoder;
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    marlin::Utf8Decoder::Result r = decoder.feed(data[i]);
    if (r.count < 0 || r.count > 2) std::abort();
    out.append(reinterpret_cast<const char*>(r.chars), static_cast<size_t>(r.count));
  }
  marlin::Utf8Decoder::Result r = decoder.flush();
  out.append(reinterpret_cast<const char*>(r.chars), static_cast<size_t>(r.count));
  if (decoder.pending()) std::abort();
  if (out != marlin::utf8_to_cp437(std::string(reinterpret_cast<const char*>(data), size))) std::abort();
  return 0;
}
