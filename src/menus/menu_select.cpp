// Showing the current menu and reading the caller's choice.
#include <algorithm>
#include <string>
#include <vector>

#include "io/io.h"
#include "io/io_scope.h"
#include "io/prompt.h"
#include "io/serial.h"
#include "platform/datetime.h"
#include "io/log_line.h"
#include "menus/menu_engine.h"
#include "menus/menu_view.h"

namespace marlin {

namespace {

constexpr int KEY_CR = 13;
constexpr int KEY_LF = 10;

struct Colours {
  int fg, bg;
  bool operator==(const Colours&) const = default;
};

// The whole listing up to the prompt; a key typed during it (already echoed
// by the output layer) is returned, else 0.
int show_listing(MenuContext mc, const MenuView& view, bool expert, Colours normal) {
  Io& io = mc.io;
  const std::vector<MenuEntry>& v = view.visible;
  size_t i = 0;
  for (; i < v.size() && v[i].function_code() == MENU_TEXT_LINE; ++i) {
    term_set_colour(io, v[i].fg_colour(), v[i].bg_colour());
    int key = term_puts(io, menu_shown_line(v[i].text()).c_str());
    term_set_colour(io, normal.fg, normal.bg);
    if (key) return key;
  }
  term_set_colour(io, normal.fg, normal.bg);
  if (expert) {
    if (int key = term_puts(io, "\nCommand: <")) return key;
  }
  bool first = true;
  for (; i < v.size() && v[i].function_code() != MENU_PROMPT; ++i) {
    const MenuEntry& e = v[i];
    int key = 0;
    if (expert) {
      if (e.function_code() == MENU_TEXT_LINE) continue;
      char keytext[3] = {',', e.key(), '\0'};
      key = term_puts(io, first ? keytext + 1 : keytext);
      first = false;
    } else {
      term_set_colour(io, e.fg_colour(), e.bg_colour());
      key = term_puts(io, menu_shown_line(e.text()).c_str());
      term_set_colour(io, normal.fg, normal.bg);
    }
    if (key) return key;
  }
  return 0;
}

[[noreturn]] void corrupted(MenuContext mc, const char* what, int key) {
  io_log(mc.io, "%s: Internal error: keycode = %d\n", what, key);
  fatal(std::string(what) + ": Internal menu has been corrupted");
}

}  // namespace

int menu_select(MenuContext mc) {
  Io& io = mc.io;
  MenuStack& m = mc.menus;
  more_off(io);
  set_switch(io, OUT_PAUSE_MODE, PAUSE_KEYS_OFF);
  bool expert = (mc.user.user_flags() & USER_EXPERT) != 0;
  const Colours normal{mc.config.system.local_foreground, mc.config.system.local_background};

  int answer;
  MenuView view;
  for (;;) {
    if (mc.hooks.status_line) mc.hooks.status_line();
    // What the last function showed stays until the caller has read it: a
    // result no key has followed waits for ENTER before the clear.
    if (output_unseen(mc.io)) press_enter(mc.io);
    term_clear_in_local_colours(mc.io, mc.user.terminal_code());
    view = menu_build_view(mc);
    // The keys of this display, upper case only; undone also when a session
    // end unwinds through the display.
    const std::string keys = view.filter;
    IoScope switches(io);
    switches.input_filter(keys.c_str()).set(IN_UPPER_CASE, true).set(OUTPUT_KEY_CHECK, true);
    answer = show_listing(mc, view, expert, normal);
    if (!answer) {
      switches.set(OUTPUT_KEY_CHECK, false);
      if (!expert) term_putc(io, '\n');
      Colours prompt{view.prompt_fg, view.prompt_bg};
      if (prompt != normal) term_set_colour(io, prompt.fg, prompt.bg);
      term_puts(io, expert ? ">? " : menu_shown_text(view.prompt).c_str());
      if (prompt != normal) term_set_colour(io, normal.fg, normal.bg);
      answer = input_choice(io, keys.c_str());
    }
    if (answer == KEY_CR || answer == KEY_LF) {
      switches.restore();
      term_putc(io, '\n');
      expert = false;
      continue;
    }
    term_set_colour(io, normal.fg, normal.bg);
    switches.restore();
    term_putc(io, '\n');
    break;
  }

  // The count goes to the first entry of the file with this key, visible or
  // not; the entry run is the first visible one.
  MenuEntry* counted = nullptr;
  for (size_t i = 0; i < menu_used_entries(m); ++i) {
    MenuEntry& e = m.table[i];
    if (menu_entry_selectable(e) && static_cast<unsigned char>(e.key()) == answer) {
      counted = &e;
      break;
    }
  }
  if (!counted) corrupted(mc, "Usage", answer);
  counted->set_use_count(counted->use_count() + 1);
  m.menu_dirty = true;

  const MenuEntry* chosen = nullptr;
  for (size_t i = 0; i < view.visible.size(); ++i)
    if (view.keys[i] == answer) {
      chosen = &view.visible[i];
      break;
    }
  if (!chosen) corrupted(mc, "Index", answer);

  menu_split_arguments(chosen->arguments(), mc.session.function_arg1, mc.session.function_arg2);
  mc.session.function_text = chosen->text();
  return chosen->function_code();
}

}  // namespace marlin
