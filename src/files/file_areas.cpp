#include "files/file_areas.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/dos_path.h"

namespace marlin {

std::string area_host_path(FileAreas& fa, const std::string& dos_name) {
  return dos_resolve(fa.env, fa.home_dir, dos_name);
}

bool area_file_exists(FileAreas& fa, const std::string& dos_name) {
  struct stat st;
  return ::stat(area_host_path(fa, dos_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void files_report(FileAreas& fa, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // Shown as plain text: what a caller typed is never a format here.
  term_puts(fa.io, text);
  if (fa.io.syslog) fa.io.syslog(text);
}

}  // namespace marlin
