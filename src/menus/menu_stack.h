// The stack of menus the caller has walked into and the current menu's table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/menu_entry.h"

namespace marlin {

constexpr int MENU_STACK_LEVELS = 21;  // levels 0 (the main menu) to 20
constexpr const char* MAIN_MENU_NAME = "MENU0000.CTL";

// What the file looked like when the table was read, so that counts are not
// written over a menu the sysop has edited in the meantime.
struct MenuFileStamp {
  bool known = false;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t mtime_sec = 0, mtime_nsec = 0;
  bool operator==(const MenuFileStamp&) const = default;
};

struct MenuStack {
  // Completed menu names by level; menu_depth is -1 until the main menu is in.
  std::array<std::string, MENU_STACK_LEVELS> slots;
  int menu_depth = -1;

  // The current menu: every entry of its file (only the first
  // MENU_MAX_ENTRIES are used, the rest are kept to be written back), the
  // completed name of the file it came from, and whether a count changed.
  std::vector<MenuEntry> table;
  std::string table_name;
  bool menu_dirty = false;
  MenuFileStamp stamp;
};

}  // namespace marlin
