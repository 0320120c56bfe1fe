// A reply packet of any bytes: the archive checks must refuse or take out
// BBSID.MSG only, never more than the bound, and leave nothing else in the
// work directory; what they take out is then walked like a real one.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/qwk_block.h"
#include "messages/qwk_rep_archive.h"
#include "platform/temp_dir.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempDir dir;
  const std::string rep = dir.file("MARLIN.REP");
  const std::string work = dir.file("work");
  std::filesystem::create_directory(work);
  {
    std::ofstream f(rep, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const uint64_t cap = 256 * 1024;
  const std::string into = work + "/MARLIN.MSG";
  std::string refused = rep_extract(rep, "MARLIN", into, cap);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(work)) {
    ++files;
    if (e.path() != into) std::abort();
  }
  if (!refused.empty() && files != 0) std::abort();
  if (refused.empty()) {
    std::ifstream in(into, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), {});
    if (image.size() > cap) std::abort();
    const uint64_t blocks = image.size() / QWK_BLOCK_SIZE;
    QwkBlockReader read = [&](uint64_t block, uint8_t* out) {
      if (block >= blocks) return false;
      std::copy_n(image.data() + block * QWK_BLOCK_SIZE, QWK_BLOCK_SIZE, reinterpret_cast<char*>(out));
      return true;
    };
    qwk_walk(blocks, read, nullptr, [&](const QwkMessageAt& at) {
      qwk_read_text(read, at, cap);
      return true;
    });
    ::unlink(into.c_str());
  }
  return 0;
}
