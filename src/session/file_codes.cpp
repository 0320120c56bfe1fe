#include "session/file_codes.h"

#include <set>

#include "files/area.h"
#include "files/file_areas.h"
#include "files/file_list.h"
#include "files/file_maintenance.h"
#include "session/bbs.h"
#include "platform/atomic_litter.h"
#include "session/dispatch.h"

namespace marlin {

namespace {

// The file operations' view of the run, for one operation.
template <typename F>
void with_areas(Bbs& bbs, const CodeCall& call, F&& f) {
  FileAreas fa{bbs.io, bbs.env, bbs.session.home_dir, bbs.session.user_is_sysop, bbs.user.terminal_lines(),
               bbs.previous_call.date};
  f(fa, call.arg1, call.arg2);
}

using FileOperation = void (*)(FileAreas&, const std::string& arg1, const std::string& arg2);

const struct {
  int code;
  FileOperation op;
} FILE_CODES[] = {
    {1, [](FileAreas& fa, const std::string& a, const std::string&) { file_list(fa, a); }},
    {2, [](FileAreas& fa, const std::string& a, const std::string&) { file_new_since(fa, a); }},
    {3, [](FileAreas& fa, const std::string& a, const std::string&) { file_search_name(fa, a); }},
    {4, [](FileAreas& fa, const std::string& a, const std::string&) { file_search_word(fa, a); }},
    {5, [](FileAreas& fa, const std::string& a, const std::string&) { file_search_date(fa, a); }},
    {6, [](FileAreas& fa, const std::string& a, const std::string& b) { file_copy(fa, a, b); }},
    {7, [](FileAreas& fa, const std::string& a, const std::string& b) { file_move(fa, a, b); }},
    {8, [](FileAreas& fa, const std::string& a, const std::string&) { file_describe(fa, a); }},
    {9, [](FileAreas& fa, const std::string& a, const std::string&) { file_delete(fa, a); }},
    {10, [](FileAreas& fa, const std::string& a, const std::string&) { catalog_purge(fa, a); }},
};

}  // namespace

void file_register_operations(Bbs& bbs) {
  for (const auto& c : FILE_CODES) {
    FileOperation op = c.op;
    dispatch_register(bbs, c.code, [op](Bbs& bbs, const CodeCall& call) { with_areas(bbs, call, op); });
  }
}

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
  for (const std::string& dir : dirs) sweep_atomic_litter(dir);
}

}  // namespace marlin
