// The menu engine: moving between menus, storing the selection counts, and
// turning the caller's key into a function code with its two arguments.
#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "data/config.h"
#include "data/user_record.h"
#include "io/io.h"
#include "io/session_state.h"
#include "menus/menu_stack.h"
#include "platform/environment.h"

namespace marlin {

struct MenuEntry;

// What the menu engine asks of the layers above it, wired by the session.
struct MenuHooks {
  // Expands the command macros of a menu's prompt in place.
  std::function<void(std::string& text)> expand_text;
  // Draws the sysop console's status line before each display.
  std::function<void()> status_line;
  // Whether a function code is one the dispatcher knows; unset, every code is.
  std::function<bool(int code)> code_known;
};

// What the menu engine reaches of the run: the terminal (and through it the
// caller's port), the configuration, the session state (the system
// directory, the chosen function's arguments), the current user record, the
// menu stack and the hooks. Built from anything that has these members under
// these names (the session's Bbs, a test's rig).
struct MenuContext {
  Io& io;
  const Config& config;
  SessionState& session;
  const UserRecord& user;
  MenuStack& menus;
  const MenuHooks& hooks;
  Environment& env;  // the drive letters of menu names

  MenuContext(Io& io, const Config& config, SessionState& session, const UserRecord& user,
              MenuStack& menus, const MenuHooks& hooks, Environment& env)
      : io(io), config(config), session(session), user(user), menus(menus), hooks(hooks), env(env) {}
  template <typename Run>
    requires(!std::same_as<std::remove_cvref_t<Run>, MenuContext>)
  MenuContext(Run& run)
      : MenuContext(run.io, run.config, run.session, run.user, run.menus, run.menu_hooks, run.env) {}
};

// Puts the main menu on the empty stack and loads it (start-up, before the
// wait for a call).
void menu_start(MenuContext m);

// Enters a submenu: 1, or 0 after an overflow (the main menu is shown then).
int menu_push(MenuContext m, const std::string& name);
// Goes back `levels` levels; 0 or less goes to the main menu.
void menu_return(MenuContext m, int levels);
// Shows another menu file at the current level; the stack is unchanged.
void menu_replace(MenuContext m, const std::string& name);
// The named menu at the main level; slot 0 keeps naming the main menu.
void menu_reset_replace(MenuContext m, const std::string& name);

// Loads the menu of the current level, falling back to the main menu; an
// unreadable main menu ends the run.
void menu_load(MenuContext m);
// Stores pending selection counts when usage counting is configured.
void menu_flush(MenuContext m);

// Shows the current menu, reads the choice and returns its function code,
// with the arguments in session.function_arg1/2.
int menu_select(MenuContext m);

// The number of levels in the argument of a return: a decimal integer, 0
// when there are no digits.
int menu_levels_argument(const std::string& text);

}  // namespace marlin
