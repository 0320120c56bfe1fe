/*
 * Builds the sample file areas of a new system below one directory. The control and list files go
 * first, then for each area its directory, its sample files, a catalog made from what now lies
 * there, and last the descriptions of the plain files. The first failure ends the run with a
 * message in `error`, and what was written before it stays on disk.
 */
#include "init_files.h"

#include <zip.h>

#include <filesystem>
#include <vector>

#include "catalog_dir.h"
#include "platform/atomic_file.h"

namespace marlin {

namespace {

// Replaced whole: a running node reading AREA.CTL or a catalog meanwhile
// sees the old file or the new one, never a part.
bool write_text(const std::string& path, const std::string& text, std::string& error) {
  return write_file_atomic(path, text, &error);
}

struct DemoFile {
  const char* name;
  const char* text;         // the file, or the text inside the ZIP
  // Decides how the entry is written: non-null makes a ZIP with `text` inside, null writes `text`
  // itself as the file.
  const char* diz;          // a ZIP's FILE_ID.DIZ; null for a plain file
  const char* description;  // a plain file's description
};

// The directories must agree with the paths written into AREA.CTL, where FILES/GAMES is spelled
// FILES\GAMES.
struct DemoArea {
  const char* dir;
  std::vector<DemoFile> files;
};

const DemoArea AREAS[] = {
    {"FILES/GAMES",
     {{"STARTREK.ZIP", "Space, the final frontier.\r\n", "Star Trek: the classic text game\r\nfor any terminal\r\n",
       nullptr},
      {"CHESS.ZIP", "e2e4\r\n", "Chess against the computer, 8 levels\r\n", nullptr},
      {"ADVENT.TXT", "You are standing at the end of a road.\r\n", nullptr, "Hints for the Colossal Cave game"}}},
    {"FILES/UTILS",
     {{"LIST.ZIP", "LIST v9\r\n", "LIST: a text file viewer\r\n", nullptr},
      {"README.TXT", "Utilities for callers of this system.\r\n", nullptr, "What the utility area holds"}}},
    // Where callers' uploads arrive.
    {"FILES/UPLOADS", {}},
};

}  // namespace

bool write_demo_zip(const std::string& path, const std::string& name, const std::string& text,
                    const std::string& diz) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) return false;
  bool ok = true;
  // libzip is told not to own these buffers (last argument 0) and reads them only in zip_close, so
  // the entries point at the caller's strings and not at copies that would end with the loop.
  for (const auto& [entry, bytes] : {std::pair{name, &text}, std::pair{std::string("FILE_ID.DIZ"), &diz}}) {
    zip_source_t* src = zip_source_buffer(z, bytes->data(), bytes->size(), 0);
    if (!src || zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
      // The archive takes over a source only when zip_file_add succeeds; after a failure it is
      // still ours to free.
      if (src) zip_source_free(src);
      ok = false;
      break;
    }
  }
  if (!ok) {
    zip_discard(z);
    return false;
  }
  return zip_close(z) == 0;
}

bool init_file_areas(const std::string& dir, std::string& error) {
  if (!write_text(dir + "/AREA.CTL",
                  "GAMES    FILES\\GAMES    X  Games and puzzles\r\n"
                  "UTILS    FILES\\UTILS    X  Utilities\r\n"
                  "UPLOADS  FILES\\UPLOADS  X  Uploads from callers\r\n",
                  error))
    return false;
  if (!write_text(dir + "/AREA.LST",
                  "1  GAMES  P  Games and puzzles\r\n"
                  "2  UTILS  P  Utilities\r\n"
                  "3  UPLOADS  P  Uploads from callers\r\n",
                  error))
    return false;
  for (const DemoArea& area : AREAS) {
    const std::string area_dir = dir + "/" + area.dir;
    std::error_code ec;
    std::filesystem::create_directories(area_dir, ec);
    if (ec) {
      error = "cannot create " + area_dir + ": " + ec.message();
      return false;
    }
    for (const DemoFile& f : area.files) {
      const std::string path = area_dir + "/" + f.name;
      if (f.diz) {
        // The inner name is the ZIP's name up to the dot: STARTREK.ZIP holds STARTREK.TXT.
        std::string inner = std::string(f.name).substr(0, std::string(f.name).find('.')) + ".TXT";
        if (!write_demo_zip(path, inner, f.text, f.diz)) {
          error = "cannot write " + path;
          return false;
        }
      } else if (!write_text(path, f.text, error)) {
        return false;
      }
    }
    CatalogDirResult r;
    if (!catalog_directory(area_dir, r, error)) return false;
    // Comes after the catalog is built. ZIPs are passed over here, as their text is in
    // FILE_ID.DIZ.
    for (const DemoFile& f : area.files)
      if (f.description && !catalog_describe(area_dir, f.name, f.description, error)) return false;
  }
  return true;
}

}  // namespace marlin
