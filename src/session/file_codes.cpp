// The file-area operations' function codes (1 to 10): each call builds the
// operations' view of the run from the Bbs.
#include "session/file_codes.h"

#include <filesystem>
#include <set>

#include "files/area.h"
#include "files/file_areas.h"
#include "files/file_list.h"
#include "files/file_maintenance.h"
#include "session/bbs.h"
#include "platform/atomic_litter.h"
#include "session/code_table.h"
#include "session/drop_files.h"
#include "session/offline_codes.h"

namespace marlin {

namespace {

// The file operations' view of the run, for one operation.
FileAreas areas_of(Bbs& bbs) {
  return FileAreas{bbs.io, bbs.env, bbs.session.home_dir, bbs.session.user_is_sysop, bbs.user.terminal_lines(),
                   bbs.previous_call.date};
}

// A file operation on the area (or area list) of the first argument.
template <void (*op)(FileAreas&, const std::string&)>
void on_area(Bbs& bbs, const CodeCall& call) {
  FileAreas fa = areas_of(bbs);
  op(fa, call.arg1);
}

// One from the area of the first argument to the area of the second.
template <void (*op)(FileAreas&, const std::string&, const std::string&)>
void between_areas(Bbs& bbs, const CodeCall& call) {
  FileAreas fa = areas_of(bbs);
  op(fa, call.arg1, call.arg2);
}

const CodeEntry FILE_CODES[] = {
    {1, "file catalog listing", CODE_LISTING_HINT, on_area<file_list>},
    {2, "new files listing", 0, on_area<file_new_since>},
    {3, "file search by name", 0, on_area<file_search_name>},
    {4, "file search by key word", 0, on_area<file_search_word>},
    {5, "file search by date", 0, on_area<file_search_date>},
    {6, "file copy", 0, between_areas<file_copy>},
    {7, "file move", 0, between_areas<file_move>},
    {8, "file description", 0, on_area<file_describe>},
    {9, "file delete", 0, on_area<file_delete>},
    {10, "catalog purge", 0, on_area<catalog_purge>},
};

}  // namespace

std::span<const CodeEntry> file_code_entries() { return FILE_CODES; }

void sweep_litter(Bbs& bbs) {
  FileAreas fa{bbs.io, bbs.env, bbs.session.home_dir, true, 0, {}};
  std::set<std::string> dirs{bbs.session.home_dir.empty() ? std::string(".") : bbs.session.home_dir};
  std::vector<AreaLine> lines;
  if (area_file_read(fa, "AREA.CTL", AREA_THIRD_CTL_MAX, lines))
    for (const AreaLine& l : lines) {
      std::string dir = area_host_path(fa, area_resolve(fa, l.second));
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      dirs.insert(dir.empty() ? std::string(".") : dir);
    }
  // And this node's own door-file directory, where its drop files are replaced.
  std::string node_dir = drop_file_dir(bbs);
  while (node_dir.size() > 1 && node_dir.back() == '/') node_dir.pop_back();
  dirs.insert(node_dir);
  for (const std::string& dir : dirs) sweep_atomic_litter(dir);
  // An offline packet a killed node left (it may hold private mail) goes.
  std::error_code ec;
  std::filesystem::remove_all(offline_work_dir(bbs.session.home_dir, bbs.session.node_number), ec);
}

}  // namespace marlin
