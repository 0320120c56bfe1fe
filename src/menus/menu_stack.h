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
  // Each entry's count as the file had it, so that only this node's
  // selections are added to the file when the counts are stored.
  std::vector<uint32_t> counts_read;
};

}  // namespace marlin
