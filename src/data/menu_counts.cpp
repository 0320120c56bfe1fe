/*
 * Adds this node's selections to the use counts of a menu file that other nodes may be updating
 * too. Once it holds the lock, menu_counts_add reads the disk contents, compares them with the
 * caller's table, and writes back just the count field of the entries that grew. counts_read is
 * the baseline the growth is measured from; it and the table are replaced together, after the file
 * has closed without error.
 */
#include "data/menu_counts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/menu_file.h"
#include "platform/dos_path.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

constexpr size_t COUNT_AT = MenuEntry::USE_COUNT;
constexpr size_t COUNT_END = COUNT_AT + 4;

// The count occupies bytes 9-12, so bytes 0-8 and 13-223 must match. It is left out because
// another node may have raised it since the read.
bool same_but_count(const uint8_t* disk, const MenuEntry& mine) {
  const uint8_t* m = mine.image.data();
  return std::memcmp(disk, m, COUNT_AT) == 0 &&
         std::memcmp(disk + COUNT_END, m + COUNT_END, MENU_ENTRY_SIZE - COUNT_END) == 0;
}

bool read_whole(int fd, std::vector<uint8_t>& bytes) {
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 before the measured size is reached means the file shrank, which counts as a
    // failed read.
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::vector<uint32_t> menu_counts_of(const std::vector<MenuEntry>& table) {
  std::vector<uint32_t> counts;
  counts.reserve(table.size());
  for (const MenuEntry& e : table) counts.push_back(e.use_count());
  return counts;
}

MenuCountsResult menu_counts_add(Environment& env, const std::string& home_dir, std::string& name,
                                 std::vector<MenuEntry>& table, std::vector<uint32_t>& counts_read) {
  menu_name_complete(name);
  if (counts_read.size() != table.size()) return MenuCountsResult::unavailable;
  UniqueFd fd(::open(dos_resolve(env, home_dir, name).c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) return MenuCountsResult::unavailable;
  if (!file_lock(fd.get(), LockKind::exclusive)) return MenuCountsResult::held;

  std::vector<uint8_t> disk;
  if (!read_whole(fd.get(), disk)) return MenuCountsResult::unavailable;
  if (disk.size() != table.size() * MENU_ENTRY_SIZE) return MenuCountsResult::changed;
  for (size_t i = 0; i < table.size(); ++i)
    if (!same_but_count(disk.data() + i * MENU_ENTRY_SIZE, table[i])) return MenuCountsResult::changed;

  std::vector<MenuEntry> merged = table;
  for (size_t i = 0; i < table.size(); ++i) {
    MenuEntry on_disk = menu_entry_from_bytes(disk.data() + i * MENU_ENTRY_SIZE, MENU_ENTRY_SIZE);
    // Growth since the baseline: read as 7 and now 10 gives 3; if the disk says 9 by then, the
    // entry becomes 12.
    uint32_t grew = table[i].use_count() - counts_read[i];
    merged[i].set_use_count(on_disk.use_count() + grew);
    // The merged entry already has the disk's count, so other nodes' selections reach the caller
    // even when nothing is written here.
    if (grew == 0) continue;
    const uint8_t* field = merged[i].image.data() + COUNT_AT;
    if (::pwrite(fd.get(), field, 4, static_cast<off_t>(i * MENU_ENTRY_SIZE + COUNT_AT)) != 4)
      return MenuCountsResult::unavailable;
  }
  file_unlock(fd.get());
  if (!fd.close()) return MenuCountsResult::unavailable;
  table = std::move(merged);
  counts_read = menu_counts_of(table);
  return MenuCountsResult::stored;
}

}  // namespace marlin
