// Feeds arbitrary terminal input to the key decoder: bytes, with 0xFF 0xFE
// followed by two bytes standing for a library key code, and 0xFF 0xFD for
// the pause after which a held ESC counts.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  marlin::KeyDecoder decoder;
  std::deque<marlin::Key> out;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xFE && i + 3 < size) {
      decoder.feed(marlin::TermInput{true, static_cast<uint32_t>(data[i + 2] << 8 | data[i + 3])}, out);
      i += 3;
    } else if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xFD) {
      decoder.flush(out);
      ++i;
    } else {
      decoder.feed_char(data[i] >= 0x80 ? 0x2500u + data[i] : data[i], out);
    }
    if (out.size() > 64) out.clear();
  }
  decoder.flush(out);
  return 0;
}
