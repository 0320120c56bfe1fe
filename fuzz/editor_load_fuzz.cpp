// Any bytes as a stored message text loaded into the line editor: lines are
// never longer than the line width and never more than the editor holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages/editor.h"
#include "platform/temp_dir.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static TempDir dir;
  std::string path = dir.file("ED.MSG");
  EditorLimits limits = editor_limits(7 + data[0] % 120);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  std::vector<std::string> lines;
  editor_load(path, limits.max_length, limits.max_lines, lines);
  if (static_cast<int>(lines.size()) > limits.max_lines) std::abort();
  for (const std::string& line : lines)
    if (static_cast<int>(line.size()) > limits.max_length || line.find('\0') != std::string::npos) std::abort();
  return 0;
}
