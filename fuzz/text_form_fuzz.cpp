// The sysop's text form of the data files: any bytes, as any kind of file,
// must dump to a text that loads back into exactly those bytes; and any text
// at all must load or fail with a message, never read out of range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dump.h"
#include "load.h"
#include "text_form.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const FileKind KINDS[] = {FileKind::config, FileKind::user_log, FileKind::menu,
                                   FileKind::msg_header, FileKind::callers, FileKind::catalog};
  FileKind kind = KINDS[data[0] % 6];
  const uint8_t* rest = data + 1;
  size_t n = size - 1;

  std::string text = dump_text(kind, rest, n);
  std::vector<uint8_t> back;
  std::string error;
  FileKind loaded = FileKind::none;
  if (!load_text(text, back, error, &loaded)) std::abort();
  if (loaded != kind || back.size() != n || !std::equal(back.begin(), back.end(), rest)) std::abort();

  // The same bytes taken as a text, and as a text behind a valid type line.
  std::string_view raw(reinterpret_cast<const char*>(rest), n);
  error.clear();
  if (!load_text(raw, back, error) && error.empty()) std::abort();
  std::string typed = std::string("type = ") + file_kind_type(kind) + "\n" + std::string(raw);
  error.clear();
  if (!load_text(typed, back, error) && error.empty()) std::abort();

  // A sysop's slip: the valid text with a few of the input's bytes written
  // over it somewhere, so that the faults reach deep into the records.
  if (n >= 3 && !text.empty()) {
    size_t at = (static_cast<size_t>(rest[0]) << 8 | rest[1]) * 7919 % text.size();
    size_t len = std::min<size_t>(rest[2] % 24, n - 3);
    text.replace(at, std::min(len, text.size() - at), reinterpret_cast<const char*>(rest + 3), len);
    error.clear();
    if (!load_text(text, back, error) && error.empty()) std::abort();
  }
  return 0;
}
