// CONFIG.DAT images of any length and content: decoding never reads outside
// the image, and encoding gives back the bytes read (zero-filled to the file
// size), whatever the strings and reserved stretches hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  marlin::Config config;
  size_t taken = marlin::config_decode(config, data, size);
  if (taken > marlin::CONFIG_FILE_SIZE) __builtin_trap();
  if (config.board_count > marlin::BOARD_SLOTS || config.terminal_count > marlin::TERMINAL_SLOTS)
    __builtin_trap();
  std::vector<uint8_t> expected(marlin::CONFIG_FILE_SIZE, 0);
  for (size_t i = 0; i < taken; ++i) expected[i] = data[i];
  if (marlin::config_encode(config) != expected) __builtin_trap();
  for (int i = 0; i < config.board_count; ++i)
    (void)marlin::board_access(config.boards[i], static_cast<int>(size & 0xFFFF), 0x5555, 0xAAAA);
  return 0;
}
