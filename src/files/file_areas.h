// What the file-area operations need of the run, in one small struct that
// the session builds for each call of an operation: the terminal, the
// environment (drive letters of DOS paths), the system directory, and the
// little they read of the caller.
#pragma once

#include <string>

#include "io/io.h"
#include "platform/datetime.h"
#include "platform/environment.h"

namespace marlin {

struct FileAreas {
  Io& io;
  Environment& env;
  const std::string& home_dir;  // holds AREA.CTL and AREA.LST; relative areas start here
  bool user_is_sysop = false;   // the sysop may name any directory as an area
  int terminal_lines = 0;       // the caller's page length
  PackedDate last_call{};       // the caller's previous call (new files since)
};

// A DOS name (area prefix and file name, C:\BBS\UP\NEW.ZIP) as a path on
// this disk.
std::string area_host_path(FileAreas& fa, const std::string& dos_name);
// Whether the DOS name stands for an existing file (not a directory).
bool area_file_exists(FileAreas& fa, const std::string& dos_name);

}  // namespace marlin
