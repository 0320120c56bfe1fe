#include "zip_diz.h"

#include <zip.h>

#include "platform/caller_text.h"

namespace marlin {

namespace {

// Enough of a FILE_ID.DIZ for a 40-character line; a larger entry (or a
// ZIP bomb behind the name) is never inflated further.
constexpr zip_uint64_t DIZ_READ_MAX = 4096;

}  // namespace

std::string diz_description(const std::string& text, size_t width) {
  std::string out, line;
  auto flush = [&] {
    size_t a = line.find_first_not_of(' ');
    if (a != std::string::npos) {
      size_t b = line.find_last_not_of(' ');
      if (!out.empty()) out.push_back(' ');
      out.append(line, a, b - a + 1);
    }
    line.clear();
  };
  // The uploader wrote it: shown in every listing, it carries no terminal
  // command (nor any other control).
  CallerTextFilter clean;
  for (unsigned char c : text) {
    if (c == 0x1A) break;  // Ctrl-Z ends a DOS text
    if (!clean.keep(c)) continue;
    if (c == '\n') {
      flush();
    } else if (c == '\t') {
      line.push_back(' ');
    } else if (c != '\r') {
      line.push_back(static_cast<char>(c));
    }
    if (out.size() >= width) break;
  }
  flush();
  if (out.size() > width) out.resize(width);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool zip_description(const std::string& path, size_t width, std::string& description) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return false;
  bool found = false;
  // Only the archive's own FILE_ID.DIZ, at its top: one in a folder inside
  // describes a part that came bundled, not the archive.
  zip_int64_t index = zip_name_locate(archive, "FILE_ID.DIZ", ZIP_FL_NOCASE);
  if (index >= 0) {
    if (zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0)) {
      std::string text(DIZ_READ_MAX, '\0');
      zip_int64_t n = zip_fread(f, text.data(), DIZ_READ_MAX);
      zip_fclose(f);
      if (n >= 0) {
        text.resize(static_cast<size_t>(n));
        description = diz_description(text, width);
        found = true;
      }
    }
  }
  zip_discard(archive);
  return found;
}

}  // namespace marlin
