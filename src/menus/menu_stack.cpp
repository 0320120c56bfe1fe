// Moving between menus: the stack, loading with its fall-back to the main
// menu, and storing the selection counts.
#include <climits>
#include <cctype>

#include "io/log_line.h"
#include "menus/menu_engine.h"
#include "menus/menu_view.h"
#include "data/menu_counts.h"
#include "data/menu_file.h"
#include "platform/dos_path.h"
#include "platform/leading_int.h"

namespace marlin {

namespace {

enum class Read { ok, unreadable, nothing_to_choose };

// Reads `name` into the current table. A file that cannot be read leaves an
// empty table; one without an entry a caller could choose leaves the table
// as it was, so the caller can stay on the menu before it.
Read read_table(MenuContext mc, std::string name) {
  MenuStack& m = mc.menus;
  std::vector<MenuEntry> table;
  int n = menu_file_read(mc.env, mc.session.home_dir, name, table);
  if (n >= 0 && !menu_table_choosable(table, mc.hooks)) {
    io_log(mc.io, "MENU: %s has no entry to choose\n", name.c_str());
    return Read::nothing_to_choose;
  }
  m.menu_dirty = false;
  m.table = std::move(table);
  m.table_name = name;
  m.counts_read = menu_counts_of(m.table);
  if (n < 0) return Read::unreadable;
  if (m.table.size() > MENU_MAX_ENTRIES)
    io_log(mc.io, "MENU: %s has %d entries, only the first %d are used\n", name.c_str(), n,
                  static_cast<int>(MENU_MAX_ENTRIES));
  return Read::ok;
}

void main_level(MenuStack& m) {
  m.menu_depth = 0;
  if (m.slots[0].empty()) m.slots[0] = MAIN_MENU_NAME;
}

}  // namespace

void menu_load(MenuContext mc) {
  MenuStack& m = mc.menus;
  if (m.menu_depth < 0) main_level(m);
  for (;;) {
    std::string& slot = m.slots[static_cast<size_t>(m.menu_depth)];
    menu_name_complete(slot);
    Read r = read_table(mc, slot);
    if (r == Read::ok) break;
    io_report(mc.io, "** MENU LOAD ERROR **\n");
    if (m.menu_depth == 0) fatal("Can't load Main Menu");
    if (r == Read::nothing_to_choose) --m.menu_depth;  // back to the menu before it
    else main_level(m);
  }
  if (mc.config.system.log_flags & LOG_MENUS)
    io_log(mc.io, "MENU: %s\n", m.slots[static_cast<size_t>(m.menu_depth)].c_str());
}

void menu_flush(MenuContext mc) {
  MenuStack& m = mc.menus;
  if (!m.menu_dirty || !(mc.config.system.system_flags & SYS_MENU_USAGE)) return;
  m.menu_dirty = false;
  // Only the counts go back, added to what other nodes counted meanwhile; a
  // menu the sysop's editor changed since it was read keeps the edit, and
  // the counts of this visit are given up instead.
  switch (menu_counts_add(mc.env, mc.session.home_dir, m.table_name, m.table, m.counts_read)) {
    case MenuCountsResult::stored: break;
    case MenuCountsResult::changed:
      io_log(mc.io, "MENU: %s changed while in use, counts not stored\n", m.table_name.c_str());
      break;
    case MenuCountsResult::held:
      io_log(mc.io, "MENU: %s is held by another node, counts not stored\n", m.table_name.c_str());
      break;
    case MenuCountsResult::unavailable:
      io_log(mc.io, "MENU: %s cannot be written, counts not stored\n", m.table_name.c_str());
      break;
  }
}

void menu_start(MenuContext mc) {
  MenuStack& m = mc.menus;
  m.slots.fill(std::string());
  m.slots[0] = MAIN_MENU_NAME;
  m.menu_depth = 0;
  menu_load(mc);
}

int menu_push(MenuContext mc, const std::string& name) {
  MenuStack& m = mc.menus;
  menu_flush(mc);
  if (m.menu_depth >= MENU_STACK_LEVELS - 1) {
    io_report(mc.io, "** MENU OVERFLOW **\n");
    menu_return(mc, 0);
    return 0;
  }
  ++m.menu_depth;
  m.slots[static_cast<size_t>(m.menu_depth)] = name;
  menu_load(mc);
  return 1;
}

void menu_return(MenuContext mc, int levels) {
  MenuStack& m = mc.menus;
  menu_flush(mc);
  if (levels <= 0) {
    m.menu_depth = 0;
  } else {
    m.menu_depth -= levels;
    if (m.menu_depth < 0) {
      io_report(mc.io, "** MENU RANGE ERROR ON RETURN **\n");
      m.menu_depth = 0;
    }
  }
  if (m.menu_depth == 0) main_level(m);
  menu_load(mc);
}

void menu_replace(MenuContext mc, const std::string& name) {
  MenuStack& m = mc.menus;
  menu_flush(mc);
  if (m.menu_depth < 0) main_level(m);
  std::string completed = name;
  menu_name_complete(completed);
  Read r = read_table(mc, completed);
  if (r == Read::ok) return;
  io_report(mc.io, "** MENU LOAD ERROR **\n");
  // A menu with nothing to choose leaves the caller where they were.
  if (r == Read::nothing_to_choose) return;
  menu_load(mc);
}

void menu_reset_replace(MenuContext mc, const std::string& name) {
  // Flushed here, before the level changes, like every other move.
  menu_flush(mc);
  main_level(mc.menus);
  menu_replace(mc, name);
}

int menu_levels_argument(const std::string& text) {
  return leading_int_value(text);
}

}  // namespace marlin
