// Reading and writing menu control files. A menu is named like a DOS file
// (MENU0001, C:\BBS\FILES.CTL); the name is completed with ".CTL" when it has
// no dot and upper-cased, and the completed name is what callers keep.
#pragma once

#include <string>
#include <vector>

#include "data/menu_entry.h"
#include "platform/environment.h"

namespace marlin {

// Appends ".CTL" when the name has no '.' anywhere, then upper-cases it.
void menu_name_complete(std::string& name);

// Completes `name` in place, resolves it under `home_dir` (any case on this
// disk) and reads every whole entry into `table`; a trailing partial entry is
// ignored. Returns the number of entries (0 for an empty file) or -1 when the
// file cannot be opened or read.
// A drive letter in the name maps through `env` (MARLIN_DRIVE_x); the forms
// without it map every drive to `home_dir`.
int menu_file_read(Environment& env, const std::string& home_dir, std::string& name,
                   std::vector<MenuEntry>& table);
int menu_file_read(const std::string& home_dir, std::string& name, std::vector<MenuEntry>& table);

// Completes `name` in place and writes `table` as the whole file. The new
// contents replace the old only once they are fully written, so a failed
// write leaves the previous file in place. Returns the count or -1.
int menu_file_write(Environment& env, const std::string& home_dir, std::string& name,
                    const std::vector<MenuEntry>& table);
int menu_file_write(const std::string& home_dir, std::string& name, const std::vector<MenuEntry>& table);

}  // namespace marlin
