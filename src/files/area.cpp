/*
 * Turns area names and paths into DOS directory prefixes and decides which of them a caller may
 * use. A text is tried as a name in AREA.CTL first and taken as a path otherwise. The area files
 * are read from disk again at each lookup, so a change to them counts from the next call.
 */
#include "files/area.h"

#include <cstdio>

#include "io/io.h"
#include "io/log_line.h"
#include "platform/record.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

bool read_whole(const std::string& path, std::string& out) {
  File f(path, "rb");
  if (!f) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) out.append(buffer, n);
  return true;
}

}  // namespace

// Appends to `lines` without clearing it, so a caller that reuses a list has to empty it first, as
// area_allowed does.
bool area_file_read(FileAreas& fa, const std::string& dos_name, size_t third_max,
                    std::vector<AreaLine>& lines) {
  std::string text;
  if (!read_whole(area_host_path(fa, dos_name), text)) return false;
  AreaFileReader reader(text, third_max);
  AreaLine line;
  while (reader.next(line)) lines.push_back(line);
  return true;
}

bool area_ctl_lookup(FileAreas& fa, const std::string& name, std::string& directory) {
  std::vector<AreaLine> lines;
  if (!area_file_read(fa, "AREA.CTL", AREA_THIRD_CTL_MAX, lines)) return false;
  const std::string want = upper(name);
  for (const AreaLine& l : lines) {
    if (upper(l.first) == want) {
      directory = l.second;
      return true;
    }
  }
  return false;
}

// Unless AREA.CTL has such a name, "C:/BBS/UP/NEW.ZIP" gets backslashes, is cut to "C:\BBS\UP" and
// ends as "C:\BBS\UP\".
std::string area_resolve(FileAreas& fa, const std::string& area) {
  std::string text;
  if (!area_ctl_lookup(fa, area, text)) text = area;
  for (char& c : text)
    if (c == '/') c = '\\';
  if (text.find('.') != std::string::npos) {
    size_t slash = text.rfind('\\');
    text = slash == std::string::npos ? std::string() : text.substr(0, slash);
  } else if (!text.empty() && text.back() == '\\') {
    text.pop_back();
  }
  // An empty text stays empty, since a lone backslash would mean the root directory and not the
  // system directory.
  if (!text.empty()) text.push_back('\\');
  return text;
}

bool area_list_file_exists(FileAreas& fa, const std::string& file_name) {
  std::vector<AreaLine> lines;
  if (!area_file_read(fa, "AREA.LST", AREA_THIRD_CTL_MAX, lines)) return area_file_exists(fa, file_name);
  for (const AreaLine& l : lines) {
    // The second field may be an AREA.CTL name or a directory; area_resolve takes both.
    if (area_file_exists(fa, upper(area_resolve(fa, l.second) + file_name))) return true;
  }
  return false;
}

bool area_allowed(FileAreas& fa, const std::string& area) {
  if (fa.user_is_sysop) return true;
  std::string directory;
  if (area_ctl_lookup(fa, area, directory)) return true;
  // A directory: only one that some configured area resolves to, compared
  // on this disk, so that C:\FILES\ and c:/files name the same area.
  // DOS names ignore letter case, also for directories not (yet) on disk.
  const std::string want = area_host_path(fa, area_resolve(fa, area));
  // Both sides are resolved the same way, so an AREA.LST line that gives an AREA.CTL name is
  // compared by the directory behind it.
  auto same = [&](const std::string& text) {
    return same_ignoring_case(area_host_path(fa, area_resolve(fa, text)), want);
  };
  std::vector<AreaLine> lines;
  if (area_file_read(fa, "AREA.CTL", AREA_THIRD_CTL_MAX, lines))
    for (const AreaLine& l : lines)
      if (same(l.second)) return true;
  lines.clear();
  if (area_file_read(fa, "AREA.LST", AREA_THIRD_LIST_MAX, lines))
    for (const AreaLine& l : lines)
      if (same(l.second)) return true;
  return false;
}

bool area_typed_allowed(FileAreas& fa, const std::string& area) {
  if (area_allowed(fa, area)) return true;
  io_log(fa.io, "REQUESTED AREA: %s\n", area.c_str());
  term_puts(fa.io, "No such area\n");
  return false;
}

}  // namespace marlin
