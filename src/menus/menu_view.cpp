/*
 * Works out what the current user may see and choose in the loaded table, and shapes menu texts
 * for the screen. Loading uses the choosable checks, which ignore the user, to refuse a menu that
 * would strand a caller. Each display then builds a fresh view, filtered by hour, level and flags,
 * and menu_select matches the typed key against it. The view holds copies of entries, while counts
 * are kept in the table itself.
 */
#include "menus/menu_view.h"

#include <algorithm>

#include "platform/datetime.h"

namespace marlin {

size_t menu_used_entries(const MenuStack& menus) {
  return std::min(menus.table.size(), MENU_MAX_ENTRIES);
}

bool menu_entry_selectable(const MenuEntry& e) {
  int code = e.function_code();
  return code != MENU_PROMPT && code != MENU_TEXT_LINE;
}

bool menu_entry_choosable(const MenuEntry& e, const MenuHooks& hooks) {
  if (!menu_entry_selectable(e)) return false;
  unsigned char key = static_cast<unsigned char>(e.key());
  if (key <= ' ' || key >= 127) return false;
  // Without a hook every code passes as known.
  return !hooks.code_known || hooks.code_known(e.function_code());
}

bool menu_table_choosable(const std::vector<MenuEntry>& table, const MenuHooks& hooks) {
  // The limit is applied here again because the table being judged is not yet in the stack.
  size_t n = std::min(table.size(), MENU_MAX_ENTRIES);
  for (size_t i = 0; i < n; ++i)
    if (menu_entry_choosable(table[i], hooks)) return true;
  return false;
}

bool menu_entry_visible(MenuContext mc, const MenuEntry& e) {
  const SystemConfig& sys = mc.config.system;
  if (e.function_code() == MENU_CHAT_PAGE) {
    if (sys.chat_start_hour != 0 || sys.chat_end_hour != 0) {
      int hour = current_hour(mc.io.clock);
      // The start hour is included and the end hour is not: 9 to 17 shows the entry from 9:00 to
      // 16:59. Two zeros mean no limit.
      if (hour < sys.chat_start_hour || hour >= sys.chat_end_hour) return false;
    }
    if (sys.chat_mode == 2) return false;
  }
  // The entry's own hours apply on top of the chat hours.
  if (e.start_hour() != 0 || e.end_hour() != 0) {
    int hour = current_hour(mc.io.clock);
    if (hour < e.start_hour() || hour >= e.end_hour()) return false;
  }
  if (e.min_level() > mc.user.privilege_level()) return false;
  // One shared bit is enough: mask 6 admits a user with flags 2. A zero mask asks for nothing.
  if (e.auth1_mask() != 0 && (e.auth1_mask() & mc.user.auth1_flags()) == 0) return false;
  if (e.auth2_mask() != 0 && (e.auth2_mask() & mc.user.auth2_flags()) == 0) return false;
  return true;
}

MenuView menu_build_view(MenuContext mc) {
  MenuView v;
  v.prompt_fg = mc.config.system.local_foreground;
  v.prompt_bg = mc.config.system.local_background;
  const MenuStack& m = mc.menus;
  const size_t n = menu_used_entries(m);
  v.visible.reserve(n);
  v.keys.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const MenuEntry& e = m.table[i];
    // The prompt is taken from the last prompt entry, seen or not.
    if (e.function_code() == MENU_PROMPT) {
      v.prompt = e.arguments() + " ";
      v.prompt_fg = e.fg_colour();
      v.prompt_bg = e.bg_colour();
      if (mc.hooks.expand_text) mc.hooks.expand_text(v.prompt);
    }
    // A hidden prompt entry has given its text above but does not end the listing, since it never
    // enters the visible entries.
    if (!menu_entry_visible(mc, e)) continue;
    v.visible.push_back(e);
    if (!menu_entry_selectable(e)) {
      // The placeholder keeps both lists in step, as menu_select uses one index for keys and
      // visible.
      v.keys.push_back(MENU_NO_KEY);
      continue;
    }
    // Unsigned, so that key 0xFF is 255 and cannot equal MENU_NO_KEY where char is signed.
    unsigned char key = static_cast<unsigned char>(e.key());
    v.keys.push_back(key);
    // A NUL key cannot be typed and would end the filter string.
    if (key != 0 && v.filter.find(static_cast<char>(key)) == std::string::npos)
      v.filter.push_back(static_cast<char>(key));
  }
  // Enter is added even when no key was found, so the filter is never empty.
  v.filter.push_back('\r');
  return v;
}

std::string menu_shown_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the tilde is replaced; the bracket is copied on the next pass, and a tilde without one
    // stays.
    if (text[i] == '~' && i + 1 < text.size() && text[i + 1] == '[')
      out.push_back('\x1b');
    else
      out.push_back(text[i]);
  }
  return out;
}

std::string menu_shown_line(const std::string& text) {
  std::string out = menu_shown_text(text);
  if (!out.empty() && out.back() == ';') {
    out.back() = ' ';
    out.push_back('\b');
  } else {
    out.push_back('\n');
  }
  return out;
}

void menu_split_arguments(const std::string& field, std::string& arg1, std::string& arg2) {
  arg1.clear();
  // A field without a semicolon returns early below, and must not leave an old second argument
  // behind.
  arg2.clear();
  size_t semi = field.find(';');
  arg1 = field.substr(0, semi);
  if (semi == std::string::npos) return;
  size_t next = field.find(';', semi + 1);
  // For "1;ALL;ignored" the semicolons are at 1 and 5, so 5 - 1 - 1 = 3 characters are taken: ALL.
  arg2 = field.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
}

}  // namespace marlin
