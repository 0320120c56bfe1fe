// For the offline-mail tests: the entries of a ZIP read whole, a ZIP made
// from given entries (names as they stand, paths too), and the messages of a
// MESSAGES.DAT image by the packet's own walk.
#pragma once

#include <zip.h>

#include <map>
#include <string>
#include <vector>

#include "data/qwk_block.h"

namespace marlin {

inline std::map<std::string, std::string> zip_entries(const std::string& path) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (f) {
      zip_fread(f, bytes.data(), bytes.size());
      zip_fclose(f);
    }
    out[st.name] = bytes;
  }
  zip_discard(z);
  return out;
}

// Entries are stored (`deflate` false) or deflated.
inline bool make_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                     bool deflate = true) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const auto& [name, bytes] : entries) {
    zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_RAW);
    if (i < 0) {
      zip_source_free(s);
      zip_discard(z);
      return false;
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
  }
  return zip_close(z) == 0;
}

struct WalkedMessage {
  QwkHeader header;
  std::string text;  // as lines ending in LF
};

// Every message of a MESSAGES.DAT image; `error` the walk's.
inline std::vector<WalkedMessage> walk_messages(const std::string& image, std::string* error = nullptr,
                                                std::string* first = nullptr) {
  QwkBlockReader read = [&](uint64_t block, uint8_t* out) {
    if ((block + 1) * QWK_BLOCK_SIZE > image.size()) return false;
    std::copy_n(image.data() + block * QWK_BLOCK_SIZE, QWK_BLOCK_SIZE, reinterpret_cast<char*>(out));
    return true;
  };
  std::vector<WalkedMessage> out;
  std::string e = qwk_walk(
      image.size() / QWK_BLOCK_SIZE, read,
      [&](const uint8_t* b) {
        if (first) *first = std::string(reinterpret_cast<const char*>(b), QWK_BLOCK_SIZE);
      },
      [&](const QwkMessageAt& at) {
        out.push_back({at.header, qwk_read_text(read, at, 1 << 20)});
        return true;
      });
  if (error) *error = e;
  return out;
}

}  // namespace marlin
