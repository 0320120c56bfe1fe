/*
 * Keeps a file catalog of fixed-size records numbered from 1, with 0 standing for not found or
 * failed. Adding, updating and marking hold an exclusive lock from the search to the write; the
 * plain reads and catalog_write take none themselves. A search leaves its match in cat.record,
 * which is then changed and written back under the same number. Deletion only flags the record,
 * and catalog_purge_copy leaves flagged records out of the copy.
 */
#include "files/catalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "io/log_line.h"
#include "platform/file_lock.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

// Fills the whole buffer or fails: short reads are continued, interrupted ones repeated, and an
// end of file before `n` bytes gives false.
bool read_at(int fd, uint8_t* buffer, size_t n, off_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, buffer + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// Holds the whole catalog for one find-and-write, so that two nodes adding,
// updating or marking files of one area never write the same record or
// append two records at one place.
class CatalogHold {
 public:
  CatalogHold(FileAreas& fa, Catalog& cat) {
    // Noted before locking, because lock_current may close the catalog. A catalog that was not
    // open to begin with is therefore not reported as held by another node.
    const bool open = cat.is_open();
    held_ = open && cat.lock_current();
    // Read only after lock_current, which may have put another descriptor in place.
    fd_ = cat.fd();
    if (open && !held_) io_report(fa.io, "FILES.CAT is held by another node\n");
  }
  ~CatalogHold() {
    // The catalog must stay open on this descriptor for as long as the hold lives, or the unlock
    // would miss the locked file.
    if (held_) file_unlock(fd_);
  }
  CatalogHold(const CatalogHold&) = delete;
  CatalogHold& operator=(const CatalogHold&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Takes no lock and relies on the caller's, so that catalog_add_or_update can call it inside its
// own hold.
uint32_t update_held(FileAreas& fa, Catalog& cat, const std::string& directory,
                     const std::string& name, const std::string& description);

}  // namespace

// Locks the file and then checks that the path still leads to it, by device and inode. Without the
// check a node that waited could write into a file already replaced, and its change would be lost.
bool Catalog::lock_current() {
  if (!is_open() || !file_lock(fd_.get(), LockKind::exclusive)) return false;
  struct stat mine {}, named {};
  if (path_.empty() || ::fstat(fd_.get(), &mine) != 0 ||
      (::stat(path_.c_str(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino))
    return true;
  // Replaced (or removed) while the lock was waited for.
  int flags = ::fcntl(fd_.get(), F_GETFL);
  // The new descriptor gets the access mode of the old one, so a catalog opened for reading stays
  // that way.
  flags = flags >= 0 ? (flags & O_ACCMODE) : O_RDWR;
  if (lock_named_file(path_, flags, LockKind::exclusive, fd_) == NamedLock::held) return true;
  // Leaves the catalog closed, so later calls stop at their is_open check until it is opened
  // again.
  close();
  return false;
}

bool catalog_open_host(Catalog& cat, const std::string& host_path, int mode, bool* created) {
  cat.close();
  cat.path_ = host_path;
  if (created) *created = false;
  // No O_CREAT here: success means that the file was already there, and `created` stays false.
  cat.fd_.reset(::open(host_path.c_str(), (mode == CATALOG_READ ? O_RDONLY : O_RDWR) | O_CLOEXEC));
  if (!cat.fd_ && mode == CATALOG_CREATE) {
    cat.fd_.reset(::open(host_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (cat.fd_ && created) *created = true;
  }
  if (cat.fd_) {
    // A directory or device under the name is no catalog.
    struct stat st;
    if (::fstat(cat.fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) cat.close();
  }
  return cat.is_open();
}

bool catalog_open(FileAreas& fa, Catalog& cat, const std::string& dos_path, int mode) {
  if (catalog_open_host(cat, area_host_path(fa, dos_path), mode)) return true;
  if (mode == CATALOG_CREATE) io_report(fa.io, "Catalog open fault\n");
  return false;
}

uint32_t catalog_count(Catalog& cat) {
  struct stat st;
  if (!cat.is_open() || ::fstat(cat.fd(), &st) != 0) return 0;
  // The division drops a partial record at the end. A file of two and a half records counts 2, and
  // the next one added becomes record 3, written over the partial one.
  uint64_t n = static_cast<uint64_t>(st.st_size) / CATALOG_RECORD_SIZE;
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

bool catalog_read(Catalog& cat, uint32_t n, CatalogRecord& out) {
  if (!cat.is_open() || n == 0) return false;
  uint8_t buffer[CATALOG_RECORD_SIZE];
  // Widened before the multiplication, so that high record numbers do not overflow 32 bits. Record
  // 1 starts at offset 0.
  off_t offset = static_cast<off_t>(n - 1) * static_cast<off_t>(CATALOG_RECORD_SIZE);
  if (!read_at(cat.fd(), buffer, sizeof buffer, offset)) return false;
  out = catalog_record_from_bytes(buffer, sizeof buffer);
  return true;
}

bool catalog_write(Catalog& cat, uint32_t n, const CatalogRecord& rec) {
  if (!cat.is_open() || n == 0) return false;
  off_t offset = static_cast<off_t>(n - 1) * static_cast<off_t>(CATALOG_RECORD_SIZE);
  // One call for the whole record: a record is never left half written.
  ssize_t w;
  do {
    w = ::pwrite(cat.fd(), rec.image.data(), CATALOG_RECORD_SIZE, offset);
  } while (w < 0 && errno == EINTR);
  return w == static_cast<ssize_t>(CATALOG_RECORD_SIZE);
}

bool catalog_read_bytes(Catalog& cat, std::vector<uint8_t>& bytes) {
  uint32_t count = catalog_count(cat);
  bytes.resize(static_cast<size_t>(count) * CATALOG_RECORD_SIZE);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = ::pread(cat.fd(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  bool whole = done == bytes.size();
  // If the file shrank after the count, only complete records are kept, and the false result tells
  // the caller that some are absent.
  bytes.resize(done / CATALOG_RECORD_SIZE * CATALOG_RECORD_SIZE);
  return whole;
}

bool catalog_read_all(Catalog& cat, std::vector<CatalogRecord>& out) {
  out.clear();
  std::vector<uint8_t> bytes;
  bool whole = catalog_read_bytes(cat, bytes);
  out.reserve(bytes.size() / CATALOG_RECORD_SIZE);
  for (size_t at = 0; at < bytes.size(); at += CATALOG_RECORD_SIZE)
    out.push_back(catalog_record_from_bytes(bytes.data() + at, CATALOG_RECORD_SIZE));
  return whole;
}

// The scan reads into cat.record, so that record is the match only after a result other than 0;
// after a miss it is merely the last one read. Records flagged as deleted match too.
uint32_t catalog_find(Catalog& cat, const std::string& name) {
  const std::string want = upper(name);
  uint32_t count = catalog_count(cat);
  for (uint32_t n = 1; n <= count; ++n) {
    if (!catalog_read(cat, n, cat.record)) return 0;
    if (cat.record.cat_name() == want) return n;
  }
  return 0;
}

bool catalog_file_facts(const std::string& host_path, uint32_t& size, uint16_t& date, uint16_t& time) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The record's size field has 32 bits, so larger files are entered as UINT32_MAX.
  size = st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
  std::tm tm{};
  time_t t = st.st_mtime;
  ::localtime_r(&t, &tm);
  // The tm fields count years from 1900 and months from 0, so 124 and 0 stand for January 2024.
  date = dos_date_of(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  time = dos_time_of(tm.tm_hour, tm.tm_min, tm.tm_sec);
  return true;
}

uint32_t catalog_update(FileAreas& fa, Catalog& cat, const std::string& directory,
                        const std::string& name, const std::string& description) {
  CatalogHold hold(fa, cat);
  if (!hold.held()) return 0;
  return update_held(fa, cat, directory, name, description);
}

namespace {

uint32_t update_held(FileAreas& fa, Catalog& cat, const std::string& directory,
                     const std::string& name, const std::string& description) {
  uint32_t n = catalog_find(cat, name);
  if (n == 0) return 0;
  CatalogRecord& rec = cat.record;
  uint32_t size;
  uint16_t date, time;
  if (catalog_file_facts(area_host_path(fa, directory + name), size, date, time)) {
    rec.set_cat_name(upper(name));
    // Drops CAT_MISSING and CAT_DELETED alike, so a file that is back on disk has its old record
    // revived.
    rec.set_cat_flags(0);
    rec.set_cat_size(size);
    rec.set_cat_time(time);
    rec.set_cat_date(date);
  } else {
    // With no file to measure, the old size, date and time stay; the description below is replaced
    // in either case.
    rec.set_cat_flags(rec.cat_flags() | CAT_MISSING);
  }
  rec.set_cat_description(description);
  return catalog_write(cat, n, rec) ? n : 0;
}

}  // namespace

uint32_t catalog_add_or_update(FileAreas& fa, Catalog& cat, const std::string& directory,
                               const std::string& name, const std::string& description) {
  CatalogHold hold(fa, cat);
  if (!hold.held()) return 0;
  if (catalog_find(cat, name) != 0) return update_held(fa, cat, directory, name, description);
  uint32_t size;
  uint16_t date, time;
  if (!catalog_file_facts(area_host_path(fa, directory + name), size, date, time)) return 0;
  CatalogRecord rec;
  rec.set_cat_name(upper(name));
  rec.set_cat_flags(0);
  rec.set_cat_size(size);
  rec.set_cat_time(time);
  rec.set_cat_date(date);
  rec.set_cat_description(description);
  // The lock is still held, so no other node using it can append between this count and the write.
  uint32_t n = catalog_count(cat) + 1;
  if (!catalog_write(cat, n, rec)) return 0;
  // Leaves the new record where the update path leaves its own, so callers find it in cat.record
  // either way.
  cat.record = rec;
  return n;
}

int catalog_mark_deleted(FileAreas& fa, Catalog& cat, const std::string& directory,
                         const std::string& name) {
  {
    // The hold ends with this block, so the lock is released before the file itself is removed.
    CatalogHold hold(fa, cat);
    if (!hold.held()) return -1;
    uint32_t n = catalog_find(cat, name);
    if (n == 0) return -1;
    cat.record.set_cat_flags(cat.record.cat_flags() | CAT_DELETED);
    catalog_write(cat, n, cat.record);
  }
  return ::unlink(area_host_path(fa, directory + name).c_str()) == 0 ? 0 : -1;
}

int catalog_purge_copy(Catalog& from, Catalog& to) { return to.is_open() ? catalog_purge_copy(from, to.fd()) : -1; }

// Refuses a source that was not read whole, since records would otherwise vanish from the copy.
// The target is written from offset 0 and not truncated, so it has to be empty at the start. Five
// records with two flagged as deleted give 3.
int catalog_purge_copy(Catalog& from, int to_fd) {
  std::vector<CatalogRecord> records;
  if (!catalog_read_all(from, records) || to_fd < 0) return -1;
  // The kept records go out in large writes, renumbered from 1.
  std::vector<uint8_t> bytes;
  bytes.reserve(records.size() * CATALOG_RECORD_SIZE);
  int copied = 0;
  for (const CatalogRecord& r : records) {
    if (r.cat_flags() & CAT_DELETED) continue;
    bytes.insert(bytes.end(), r.image.data(), r.image.data() + CATALOG_RECORD_SIZE);
    ++copied;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::pwrite(to_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    done += static_cast<size_t>(w);
  }
  return copied;
}

}  // namespace marlin
