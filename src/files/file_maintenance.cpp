#include "files/file_maintenance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "files/area.h"
#include "files/catalog.h"
#include "files/file_list.h"
#include "io/log_line.h"
#include "io/prompt.h"
#include "platform/atomic_file.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

constexpr int DESCRIPTION_MAX = 40;

// The area of an argument, or asked with `prompt`; false when the answer was
// empty or names a place outside the areas for this caller.
bool get_area(FileAreas& fa, const std::string& argument, const char* prompt, std::string& directory) {
  std::string area = argument;
  if (area.empty()) {
    area = ask_area(fa, prompt);
    if (area.empty()) return false;
    if (!area_typed_allowed(fa, area)) return false;
  }
  directory = area_resolve(fa, area);
  return true;
}

bool get_name(FileAreas& fa, std::string& name) {
  term_puts(fa.io, "Enter File Name: ");
  // The mask lets through at most 12 characters (8, the dot, 3), so 16 bytes leave room for the
  // terminator.
  char buffer[16] = {};
  input_field(fa.io, "uuuuuuuu.uuu", buffer);
  name = buffer;
  if (name.empty()) return false;
  if (!fa.user_is_sysop && !is_plain_file_name(name)) {
    io_log(fa.io, "REQUESTED FILE: %s\n", name.c_str());
    return false;
  }
  return true;
}

std::string ask_description(FileAreas& fa, const std::string& name) {
  term_printf(fa.io, "\nEnter description for %s:\n", name.c_str());
  term_puts(fa.io, ">");
  set_switch(fa.io, IN_UPPER_CASE, false);
  char buffer[DESCRIPTION_MAX + 1];
  input_line(fa.io, buffer, DESCRIPTION_MAX);
  return buffer;
}

// Compares device and inode, so two spellings or links that reach one file count as the same. A
// destination that does not exist yet fails stat and gives false, which is the usual case of a
// copy.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void copy_or_move(FileAreas& fa, const std::string& source, const std::string& destination, bool move) {
  std::string from_dir, to_dir, name;
  if (!get_area(fa, source, "\nSource Directory: ", from_dir)) return;
  if (!get_area(fa, destination, "Destination Directory: ", to_dir)) return;
  if (!get_name(fa, name)) return;
  const std::string from = from_dir + name, to = to_dir + name;
  term_printf(fa.io, move ? "\nMoving: %s to %s\n" : "\nCopying: %s to %s\n", from.c_str(), to.c_str());
  const std::string from_host = area_host_path(fa, from), to_host = area_host_path(fa, to);
  // A file copied onto itself would be lost by the move's delete.
  if (same_file(from_host, to_host) || copy_file(from_host, to_host) != 0) {
    io_report(fa.io, "Error during copy\n");
    return;
  }
  // Reached only after a successful copy, so until here the source is still whole.
  if (move) ::unlink(from_host.c_str());

  // Kept apart from the text itself: a catalogued entry with an empty description counts as found
  // and asks nothing.
  bool have_description = false;
  std::string description;
  Catalog from_cat;
  // A copy only reads the source catalog, which may be on read-only media.
  if (catalog_open(fa, from_cat, from_dir + "FILES.CAT", move ? CATALOG_EXISTING : CATALOG_READ)) {
    if (move) term_printf(fa.io, "\nDeleting: %s%s\n", from_dir.c_str(), name.c_str());
    // A nonzero result means found, with the entry loaded into from_cat.record.
    if (catalog_find(from_cat, name) != 0) {
      description = from_cat.record.cat_description();
      have_description = true;
    }
    // The file is gone already; the record stays, marked, until a purge.
    if (move) catalog_mark_deleted(fa, from_cat, from_dir, name);
    from_cat.close();
  }
  Catalog to_cat;
  if (!catalog_open(fa, to_cat, to_dir + "FILES.CAT", CATALOG_CREATE)) return;
  // An empty answer asks again, so a new entry gets some text.
  while (!have_description) {
    description = ask_description(fa, name);
    have_description = !description.empty();
  }
  term_puts(fa.io, "\nUpdating catalog...\n");
  // The lookup decides between refreshing an existing entry and adding one; catalog_update
  // therefore follows a successful catalog_find on the same catalog.
  if (catalog_find(to_cat, name) != 0) catalog_update(fa, to_cat, to_dir, name, description);
  else catalog_add_or_update(fa, to_cat, to_dir, name, description);
}

}  // namespace

void file_copy(FileAreas& fa, const std::string& source, const std::string& destination) {
  copy_or_move(fa, source, destination, false);
}

void file_move(FileAreas& fa, const std::string& source, const std::string& destination) {
  copy_or_move(fa, source, destination, true);
}

void file_describe(FileAreas& fa, const std::string& area) {
  std::string dir, name;
  if (!get_area(fa, area, "\nSource Directory: ", dir)) return;
  if (!get_name(fa, name)) return;
  Catalog cat;
  if (!catalog_open(fa, cat, dir + "FILES.CAT", CATALOG_CREATE)) return;
  std::string description = ask_description(fa, name);
  // An empty answer leaves the entries as they were, although the catalog has been opened, and
  // created if need be, by now.
  if (description.empty()) return;
  term_puts(fa.io, "\nUpdating catalog...\n");
  if (catalog_find(cat, name) != 0) catalog_update(fa, cat, dir, name, description);
  else catalog_add_or_update(fa, cat, dir, name, description);
}

void file_delete(FileAreas& fa, const std::string& area) {
  std::string dir, name;
  if (!get_area(fa, area, "\nSource Directory: ", dir)) return;
  if (!get_name(fa, name)) return;
  Catalog cat;
  if (!catalog_open(fa, cat, dir + "FILES.CAT", CATALOG_EXISTING)) return;
  term_printf(fa.io, "\nDeleting: %s%s\n", dir.c_str(), name.c_str());
  // There is no unlink here: catalog_mark_deleted removes the file as well as flagging its entry.
  // A result of -1 covers a repeated delete, where the file is already gone.
  if (catalog_mark_deleted(fa, cat, dir, name) == -1) io_report(fa.io, "File not found\n");
}

void catalog_purge(FileAreas& fa, const std::string& area) {
  std::string dir;
  if (!get_area(fa, area, "\nSource Directory: ", dir)) return;
  const std::string cat_path = dir + "FILES.CAT";
  const std::string cat_host = area_host_path(fa, cat_path);
  Catalog cat;
  if (!catalog_open_host(cat, cat_host, CATALOG_EXISTING)) {
    io_report(fa.io, "Catalog not found\n");
    return;
  }
  // Held from the read to the rename: another node's add waits for it and
  // then goes to the new catalog (Catalog::lock_current).
  if (!cat.lock_current()) {
    io_report(fa.io, "FILES.CAT is held by another node\n");
    return;
  }
  // The kept records go to a file of this node's own beside the catalog,
  // which takes the old one's place in one step once it is whole on the
  // disk: a run killed at any moment leaves one whole catalog or the other.
  bool made = false;
  auto copy = [&](int fd) {
    made = true;
    term_printf(fa.io, "\nPurging: %s\n", cat_path.c_str());
    return catalog_purge_copy(cat, fd) >= 0;
  };
  std::string error;
  if (write_file_atomic(cat_host, copy, &error)) return;
  io_report(fa.io, made ? "Read/Write error\n" : "Can't open BAK file\n");
  io_log(fa.io, "%s\n", error.c_str());
}

}  // namespace marlin
