// A file area's catalog FILES.CAT, open: reading and writing its 64-byte
// records by number and the catalog operations built on them. Every record
// is written with one system call at its offset, so a run killed at any
// moment leaves each record either as it was or as it became; a purge
// writes the new catalog beside it and renames it over the old one, under
// the old one's lock, only once it is whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/catalog_record.h"
#include "files/file_areas.h"
#include "platform/unique_fd.h"

namespace marlin {

constexpr int CATALOG_EXISTING = 1;  // open only a catalog that exists
constexpr int CATALOG_CREATE = 2;    // create an empty one if there is none
// Reading only (a listing, the source of a copy): also a catalog this run may
// not write, such as one on read-only media.
constexpr int CATALOG_READ = 3;

class Catalog {
 public:
  Catalog() = default;
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;
  Catalog(Catalog&& o) noexcept = default;

  bool is_open() const { return fd_.get() >= 0; }
  void close() { fd_.reset(); }
  int fd() const { return fd_.get(); }

  // Locks the whole catalog for a find-and-write. A purge replaces the file
  // under its lock: when the name stands for another file once the lock is
  // had, that file is opened in this one's place and locked instead, so no
  // record goes to a catalog nobody reads. False when no lock was had (the
  // catalog is then closed if it had to be opened again).
  bool lock_current();

  // The record buffer: the last record read.
  CatalogRecord record;

 private:
  friend bool catalog_open_host(Catalog& cat, const std::string& host_path, int mode, bool* created);
  UniqueFd fd_;
  std::string path_;  // the file's name on the host, for lock_current
};

// Opens the catalog of a DOS path (prefix + FILES.CAT). Mode 2 creates a
// missing one and reports "Catalog open fault" when neither works.
bool catalog_open(FileAreas& fa, Catalog& cat, const std::string& dos_path, int mode);
bool catalog_open_host(Catalog& cat, const std::string& host_path, int mode, bool* created = nullptr);

uint32_t catalog_count(Catalog& cat);
// Record n (from 1) into `out`; false unless all 64 bytes were read.
bool catalog_read(Catalog& cat, uint32_t n, CatalogRecord& out);
// Record n; count + 1 appends.
bool catalog_write(Catalog& cat, uint32_t n, const CatalogRecord& rec);
// Every whole record, in order, read in one sweep; false when a read failed.
bool catalog_read_all(Catalog& cat, std::vector<CatalogRecord>& out);
// The bytes of every whole record in one sweep (count * 64 when all were
// read); false when fewer came.
bool catalog_read_bytes(Catalog& cat, std::vector<uint8_t>& bytes);

// The number of the first record named `name` (upper-cased), or 0; the
// record buffer holds the last record read.
uint32_t catalog_find(Catalog& cat, const std::string& name);

// The record of the name refreshed from the file in `directory` (a DOS
// prefix), or a new record appended when the file exists; the record's
// number, or 0 when nothing was written.
uint32_t catalog_add_or_update(FileAreas& fa, Catalog& cat, const std::string& directory,
                               const std::string& name, const std::string& description);
// Refreshes the record of the name: from the file when it is on disk (flags
// cleared), else CAT_MISSING added; the description is replaced either way.
// The record's number, or 0 when the name has none.
uint32_t catalog_update(FileAreas& fa, Catalog& cat, const std::string& directory,
                        const std::string& name, const std::string& description);
// Marks the record CAT_DELETED and deletes the file: 0, or -1 when there is
// no record or the file was not on disk.
int catalog_mark_deleted(FileAreas& fa, Catalog& cat, const std::string& directory,
                         const std::string& name);
// Copies every record without CAT_DELETED from one catalog to another, in
// order from record 1; the number copied, or -1 when a read or write failed.
int catalog_purge_copy(Catalog& from, Catalog& to);
// The same onto an open file (the new catalog being written).
int catalog_purge_copy(Catalog& from, int to_fd);

// Size, date and time of a file on disk as a catalog records them; false
// when there is no such file.
bool catalog_file_facts(const std::string& host_path, uint32_t& size, uint16_t& date, uint16_t& time);

}  // namespace marlin
