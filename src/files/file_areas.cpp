/*
 * Maps DOS names to host paths and tests the mapped path with stat, which follows links, so a link
 * to a regular file counts.
 */
#include "files/file_areas.h"

#include <sys/stat.h>

#include "platform/dos_path.h"

namespace marlin {

std::string area_host_path(FileAreas& fa, const std::string& dos_name) {
  return dos_resolve(fa.env, fa.home_dir, dos_name);
}

bool area_file_exists(FileAreas& fa, const std::string& dos_name) {
  struct stat st;
  return ::stat(area_host_path(fa, dos_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace marlin
