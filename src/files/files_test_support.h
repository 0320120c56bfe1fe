// Test helpers of the file areas: a caller on a fake line, a temporary system
// directory with areas in it, catalogs built record by record, and the log
// lines the operations report.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/catalog_record.h"
#include "files/file_areas.h"
#include "io/io_testing.h"
#include "platform/environment.h"
#include "platform/temp_dir.h"
#include "testing/caller_script.h"

namespace marlin {

inline CatalogRecord cat_record(const std::string& name, uint32_t size, uint16_t date,
                                const std::string& description, uint16_t flags = 0) {
  CatalogRecord r;
  r.set_cat_name(name);
  r.set_cat_size(size);
  r.set_cat_date(date);
  r.set_cat_time(dos_time_of(12, 0, 0));
  r.set_cat_flags(flags);
  r.set_cat_description(description);
  return r;
}

inline std::string catalog_bytes(const std::vector<CatalogRecord>& records) {
  std::string bytes;
  for (const CatalogRecord& r : records)
    bytes.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  return bytes;
}

struct FilesRig {
  FilesRig() {
    rig.attach();
    input_option(rig.io, OPTION_SET, IN_TIMEOUT, 1);
    input_option(rig.io, OPTION_SET, IN_TIMEOUT_MINUTES, 1);
    // The hook holds this rig's address, so a rig has to stay where it was built. Log texts are
    // joined as they come, with nothing put between them.
    set_log_hook(rig.io, [this](const char* text) { log += text; });
  }
  std::string path(const std::string& rel) const { return home + "/" + rel; }
  void write(const std::string& rel, const std::string& bytes) const {
    // Makes the area's directory on the way, so a test can write into an area it has not created.
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    // The stream is a temporary and closes at the end of the statement, so the bytes can be read
    // back at once. Binary mode keeps CR LF as given.
    std::ofstream(path(rel), std::ios::binary) << bytes;
  }
  std::string read(const std::string& rel) const {
    // A missing file reads as an empty string, just like an empty one; exists() tells the two
    // apart.
    std::ifstream f(path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(path(rel)); }
  void write_catalog(const std::string& rel_dir, const std::vector<CatalogRecord>& records) const {
    write(rel_dir + "/FILES.CAT", catalog_bytes(records));
  }
  std::vector<CatalogRecord> read_catalog(const std::string& rel_dir) const {
    std::string bytes = read(rel_dir + "/FILES.CAT");
    std::vector<CatalogRecord> out;
    // Steps through whole records only: a shorter rest at the end is dropped, and a missing
    // catalog gives an empty vector.
    for (size_t at = 0; at + CATALOG_RECORD_SIZE <= bytes.size(); at += CATALOG_RECORD_SIZE)
      out.push_back(
          catalog_record_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()) + at, CATALOG_RECORD_SIZE));
    return out;
  }

  // Puts the keys on the line at once, whether or not a prompt was shown; script() is for answers
  // that must wait for their prompt.
  void type(const std::string& keys) { rig.line.input += keys; }
  // Answers prompts in turn: each answer is typed once its prompt was shown.
  void script(std::vector<std::pair<std::string, std::string>> steps) {
    caller_script(rig.clock, rig.line, std::move(steps));
  }
  // What the caller saw, with line ends as "\n".
  std::string seen() {
    io_flush(rig.io);
    return caller_seen(rig.line.output);
  }
  void clear_seen() {
    // Flushed before clearing, or text still held back would turn up in the next seen().
    io_flush(rig.io);
    rig.line.output.clear();
  }

  IoRig rig;
  FakeEnvironment env;
  TempDir dir;
  // Members are built in the order declared: home needs dir, and fa needs rig, env and home, so
  // they must stay above it.
  std::string home = dir.path();
  std::string log;
  FileAreas fa{rig.io, env, home, false, 0, {}};
};

}  // namespace marlin
