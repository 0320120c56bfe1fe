// MESSAGES.DAT / BBSID.MSG of any bytes: the walk must stay inside the file
// whatever the headers claim, every message it hands out must lie within it,
// and the text of each must come out no longer than its blocks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/qwk_block.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint64_t blocks = size / QWK_BLOCK_SIZE;
  QwkBlockReader read = [&](uint64_t block, uint8_t* out) {
    if (block >= blocks) return false;
    std::memcpy(out, data + block * QWK_BLOCK_SIZE, QWK_BLOCK_SIZE);
    return true;
  };
  uint64_t next = 1;
  std::string error = qwk_walk(
      blocks, read, nullptr, [&](const QwkMessageAt& at) {
        if (at.first_block != next || at.header.blocks == 0 || at.first_block + at.header.blocks > blocks)
          std::abort();
        next = at.first_block + at.header.blocks;
        std::string text = qwk_read_text(read, at, 1 << 16);
        if (text.size() > static_cast<size_t>(at.header.blocks) * QWK_BLOCK_SIZE + 1) std::abort();
        const size_t before = text.size();
        QwkeFields f = qwke_take(text);
        if (text.size() > before || f.to.size() > before || f.subject.size() > before) std::abort();
        ByteImage again = at.header.encode();
        if (!QwkHeader::decode(again.data())) std::abort();
        return true;
      });
  if (error.empty() && next != blocks && blocks > 0) std::abort();
  return 0;
}
