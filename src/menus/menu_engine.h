// The menu engine: moving between menus, storing the selection counts, and
// turning the caller's key into a function code with its two arguments.
#pragma once

#include <string>
#include <vector>

namespace marlin {

struct Bbs;
struct MenuEntry;

// Puts the main menu on the empty stack and loads it (start-up, before the
// wait for a call).
void menu_start(Bbs& bbs);

// Enters a submenu: 1, or 0 after an overflow (the main menu is shown then).
int menu_push(Bbs& bbs, const std::string& name);
// Goes back `levels` levels; 0 or less goes to the main menu.
void menu_return(Bbs& bbs, int levels);
// Shows another menu file at the current level; the stack is unchanged.
void menu_replace(Bbs& bbs, const std::string& name);
// The named menu at the main level; slot 0 keeps naming the main menu.
void menu_reset_replace(Bbs& bbs, const std::string& name);

// Loads the menu of the current level, falling back to the main menu; an
// unreadable main menu ends the run.
void menu_load(Bbs& bbs);
// Stores pending selection counts when usage counting is configured.
void menu_flush(Bbs& bbs);

// Shows the current menu, reads the choice and returns its function code,
// with the arguments in bbs.session.function_arg1/2.
int menu_select(Bbs& bbs);

// The number of levels in the argument of a return: a decimal integer, 0
// when there are no digits.
int menu_levels_argument(const std::string& text);

// Registers the menu operations with the dispatcher (codes 60 to 63 and the
// return to the main menu after an invalid code).
void menu_register_operations(Bbs& bbs);

}  // namespace marlin
