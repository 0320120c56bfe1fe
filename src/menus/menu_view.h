// What the current user sees of the current menu now: the visible entries,
// the keys that select them, and the command prompt.
#pragma once

#include <string>
#include <vector>

#include "data/menu_entry.h"
#include "menus/menu_engine.h"
#include "menus/menu_stack.h"

namespace marlin {

// Key list position of a text line or prompt entry: no typed key matches it.
constexpr int MENU_NO_KEY = -1;

struct MenuView {
  std::vector<MenuEntry> visible;  // copies, in file order
  std::vector<int> keys;           // one per visible entry, MENU_NO_KEY for 254/255
  std::string filter;              // the selectable keys and CR, as the input filter
  std::string prompt = "Command: ";
  int prompt_fg = 0, prompt_bg = 0;
};

// The entries of the table the engine uses (at most MENU_MAX_ENTRIES).
size_t menu_used_entries(const MenuStack& menus);
// Entries other than text lines and prompts have a key that selects them.
bool menu_entry_selectable(const MenuEntry& e);
// Whether a caller could choose the entry at all: selectable, with a key that
// can be typed and a function code the system knows. A menu without one
// would strand the caller at its prompt.
bool menu_entry_choosable(const MenuEntry& e, const MenuHooks& hooks);
bool menu_table_choosable(const std::vector<MenuEntry>& table, const MenuHooks& hooks);
// Whether the current user may see `e` at this hour.
bool menu_entry_visible(MenuContext m, const MenuEntry& e);
// Rebuilt at every display.
MenuView menu_build_view(MenuContext m);

// A text as shown: "~[" becomes ESC "[".
std::string menu_shown_text(const std::string& text);
// A listing line with its line end: a trailing ';' keeps the next line on
// the same screen line (space and backspace in place of the line break).
std::string menu_shown_line(const std::string& text);
// The argument field split at the first ';'; text after a second ';' is
// dropped.
void menu_split_arguments(const std::string& field, std::string& arg1, std::string& arg2);

}  // namespace marlin
