#include "catalog_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "data/catalog_record.h"
#include "files/catalog.h"
#include "files/file_names.h"
#include "platform/atomic_file.h"
#include "platform/caller_text.h"
#include "platform/file_lock.h"
#include "platform/text_utils.h"
#include "platform/unique_fd.h"
#include "load.h"
#include "zip_diz.h"

namespace marlin {

namespace {

constexpr size_t DESCRIPTION_MAX = CatalogRecord::DESCRIPTION_WIDTH - 1;

// The catalog's path in `dir`, whatever the spelling on disk.
std::string catalog_path(const std::string& dir) {
  // This name stands when the directory holds no catalog in any spelling, so a new one is created
  // in upper case.
  std::string path = dir + "/FILES.CAT";
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (upper(e->d_name) == "FILES.CAT") {
        path = dir + "/" + e->d_name;
        break;
      }
    }
    ::closedir(d);
  }
  return path;
}

bool load_records(const std::string& path, std::vector<CatalogRecord>& records, std::string& tail,
                  std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return true;  // no catalog yet
  std::string bytes;
  if (!read_whole_file(path, bytes, error)) return false;
  // Rounds down to whole records: with three and a half records in the file, `whole` covers three
  // and the half goes to `tail`.
  size_t whole = bytes.size() / CATALOG_RECORD_SIZE * CATALOG_RECORD_SIZE;
  for (size_t at = 0; at < whole; at += CATALOG_RECORD_SIZE)
    records.push_back(catalog_record_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                                                CATALOG_RECORD_SIZE));
  tail = bytes.substr(whole);  // a partial record is kept as it was
  return true;
}

// Runs `change` over the catalog's records and writes them back whole, under
// the lock that the nodes take for their adds and marks: a file a caller
// uploads meanwhile is not lost when the catalog is replaced. `change`
// returns false when there is nothing to write. A first catalog is made only
// where no node made one meanwhile (else the change runs again on that one).
bool change_catalog(const std::string& path, const std::function<bool(std::vector<CatalogRecord>&)>& change,
                    std::string& error) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    UniqueFd fd;
    const NamedLock got = lock_named_file(path, O_RDWR | O_CLOEXEC, LockKind::exclusive, fd);
    if (got == NamedLock::busy) {
      error = path + " is held by a node; try again";
      return false;
    }
    if (got == NamedLock::failed) {
      error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    std::vector<CatalogRecord> records;
    std::string tail;
    if (!load_records(path, records, tail, error)) return false;
    if (!change(records)) return true;
    std::string bytes;
    bytes.reserve(records.size() * CATALOG_RECORD_SIZE + tail.size());
    for (const CatalogRecord& r : records)
      bytes.append(reinterpret_cast<const char*>(r.image.data()), CATALOG_RECORD_SIZE);
    bytes += tail;  // a partial record is kept as it was
    if (write_file_atomic(path, bytes, &error, {.create_only = got == NamedLock::missing})) return true;
    if (got != NamedLock::missing || errno != EEXIST) return false;
  }
  error = path + " keeps changing; try again";
  return false;
}

// The area's own catalog files, never listed in it.
bool is_catalog_file(const std::string& upper_name) {
  return upper_name == "FILES.CAT" || upper_name == "FILES.BAK";
}

CatalogRecord new_record(const std::string& dir, const std::string& file, const std::string& description) {
  CatalogRecord r;
  uint32_t size = 0;
  uint16_t date = 0, time = 0;
  // The file is looked up by its spelling on disk, while the record below stores the upper-case
  // name.
  catalog_file_facts(dir + "/" + file, size, date, time);
  r.set_cat_name(upper(file));
  r.set_cat_size(size);
  r.set_cat_date(date);
  r.set_cat_time(time);
  r.set_cat_description(description);
  return r;
}

// The regular files of `dir` by upper-cased name (the first spelling met).
bool list_files(const std::string& dir, std::vector<std::pair<std::string, std::string>>& files,
                std::string& error) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    error = "cannot read the directory " + dir;
    return false;
  }
  std::set<std::string> seen;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    struct stat st;
    // stat follows links, so a link to a regular file is listed like the file. Directories,
    // including "." and "..", drop out here.
    if (::stat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (seen.insert(upper(name)).second) files.emplace_back(upper(name), name);
  }
  ::closedir(d);
  // readdir returns names in no fixed order; sorting makes new records go into the catalog by
  // name.
  std::sort(files.begin(), files.end());
  return true;
}

}  // namespace

bool catalog_directory(const std::string& dir, CatalogDirResult& result, std::string& error) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!list_files(dir, files, error)) return false;
  std::set<std::string> on_disk;
  for (const auto& f : files) on_disk.insert(f.first);
  return change_catalog(catalog_path(dir), [&](std::vector<CatalogRecord>& records) {
    result = CatalogDirResult{};
    std::set<std::string> listed;
    for (CatalogRecord& r : records) {
      listed.insert(r.cat_name());
      if (!on_disk.count(r.cat_name()) && !(r.cat_flags() & CAT_MISSING)) {
        r.set_cat_flags(r.cat_flags() | CAT_MISSING);
        ++result.missing;
      }
    }
    for (const auto& [name, spelling] : files) {
      if (is_catalog_file(name) || listed.count(name)) continue;
      if (const char* why = area_file_refusal(spelling, false)) {
        ++result.skipped;
        result.refusals.push_back(printable_name(spelling) + ": " + why);
        continue;
      }
      std::string description;
      zip_description(dir + "/" + spelling, DESCRIPTION_MAX, description);
      records.push_back(new_record(dir, spelling, description));
      ++result.added;
    }
    return result.added != 0 || result.missing != 0;
  }, error);
}

bool catalog_describe(const std::string& dir, const std::string& name, const std::string& text,
                      std::string& error) {
  const std::string want = upper(name);
  // Often passed on from what an uploader wrote: cleaned as every caller's text.
  std::string description = caller_line(text);
  description.resize(std::min(description.size(), DESCRIPTION_MAX));
  std::vector<std::pair<std::string, std::string>> files;
  if (!list_files(dir, files, error)) return false;
  bool done = false;
  bool ok = change_catalog(catalog_path(dir), [&](std::vector<CatalogRecord>& records) {
    for (CatalogRecord& r : records) {
      if (r.cat_name() == want) {
        r.set_cat_description(description);
        return done = true;
      }
    }
    for (const auto& [upper_name, spelling] : files) {
      if (upper_name != want) continue;
      if (const char* why = area_file_refusal(spelling, false)) {
        error = printable_name(spelling) + " cannot be catalogued: " + why;
        return false;
      }
      records.push_back(new_record(dir, spelling, description));
      return done = true;
    }
    error = "no file " + name + " in " + dir + " and none in its catalog";
    return false;
  }, error);
  return ok && done;
}

}  // namespace marlin
