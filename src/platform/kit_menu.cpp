// The kit's pop-up menus: a window of items with a bar that the arrows move.
#include <algorithm>

#include "platform/key_decoder.h"
#include "platform/kit.h"

namespace marlin {

bool Kit::owns(const Menu* m) const {
  if (!m) return false;
  for (const auto& p : menus_)
    if (p.get() == m) return true;
  return false;
}

Menu* Kit::menu_create(int rows, int cols, uint8_t attr, uint8_t bar_attr) {
  // The menu is drawn in an ordinary window that the kit also owns. On failure window_create has
  // already set the error.
  Window* w = window_create(rows, cols, attr);
  if (!w) return nullptr;
  auto m = std::make_unique<Menu>();
  m->rows = rows;
  m->cols = cols;
  m->attr = attr;
  m->bar_attr = bar_attr;
  m->window = w;
  menus_.push_back(std::move(m));
  error_ = KIT_OK;
  return menus_.back().get();
}

int Kit::menu_add(Menu* m, int row, int col, const std::string& text, const std::string& hot_keys) {
  if (!owns(m)) return fail(KIT_NO_MENU);
  if (row < 0 || row >= m->rows || col < 0 || col >= m->cols || text.empty())
    return fail(KIT_BAD_ITEM);
  // Nothing is drawn until menu_show. The order of adding sets the number that menu_run returns.
  m->items.push_back(MenuItem{row, col, text, hot_keys});
  error_ = KIT_OK;
  return KIT_OK;
}

// Writes straight into the menu window's buffer, so it works whichever window is current. Text
// past the right edge is cut.
void Kit::draw_item(Menu* m, int index, bool bar) {
  const MenuItem& item = m->items[static_cast<size_t>(index)];
  Window* w = m->window;
  uint8_t attr = bar ? m->bar_attr : m->attr;
  for (size_t i = 0; i < item.text.size() && item.col + static_cast<int>(i) < w->cols; ++i) {
    int c = item.col + static_cast<int>(i);
    w->at(item.row, c) = Cell{static_cast<uint8_t>(item.text[i]), attr};
    paint_cell(w, item.row, c);
  }
}

int Kit::menu_show(Menu* m, int row, int col, int border, uint8_t border_attr,
                   const std::string& title, const std::string& bottom_title) {
  if (!owns(m)) return fail(KIT_NO_MENU);
  if (m->bar >= static_cast<int>(m->items.size())) m->bar = 0;
  // Drawn before showing: while the window is hidden this only fills its buffer, and window_show
  // then paints it whole.
  for (int i = 0; i < static_cast<int>(m->items.size()); ++i) draw_item(m, i, i == m->bar);
  // Also makes the menu's window current, which window_goto below relies on.
  int status = window_show(m->window, row, col, border, border_attr, title, bottom_title);
  if (status != KIT_OK) return status;
  // The cursor rests at the start of the bar.
  if (!m->items.empty()) window_goto(m->items[static_cast<size_t>(m->bar)].row, m->items[static_cast<size_t>(m->bar)].col);
  return KIT_OK;
}

int Kit::menu_run(Menu* m, const std::function<Key()>& next_key) {
  if (!owns(m)) {
    fail(KIT_NO_MENU);
    return MENU_FAILED;
  }
  if (m->items.empty()) {
    fail(KIT_NO_ITEMS);
    return MENU_FAILED;
  }
  if (!m->window->shown) {
    fail(KIT_NOT_SHOWN);
    return MENU_FAILED;
  }
  const int n = static_cast<int>(m->items.size());
  auto move_to = [&](int index) {
    if (index == m->bar) return;
    draw_item(m, m->bar, false);
    m->bar = index;
    draw_item(m, m->bar, true);
    // window_goto acts on the current window, and next_key may have made another one current.
    current_ = m->window;
    window_goto(m->items[static_cast<size_t>(m->bar)].row, m->items[static_cast<size_t>(m->bar)].col);
  };
  error_ = KIT_OK;
  for (;;) {
    Key k = next_key();
    // ENTER and ESC are tested before the hot keys, so they cannot serve as hot keys.
    if (k.ch == 13) return m->bar + 1;
    if (k.ch == 27) return MENU_ESCAPE;
    if (k.ch == 0) {
      switch (k.scan) {
        // Adding n - 1 steps back without going negative: with 3 items, from index 0, (0 + 3 - 1)
        // % 3 = 2, the last one.
        case SCAN_UP: case SCAN_LEFT: move_to((m->bar + n - 1) % n); break;
        case SCAN_DOWN: case SCAN_RIGHT: move_to((m->bar + 1) % n); break;
        case SCAN_HOME: case SCAN_PGUP: move_to(0); break;
        case SCAN_END: case SCAN_PGDN: move_to(n - 1); break;
        default: break;
      }
      // Keys without a character stop here and are not looked up among the hot keys.
      continue;
    }
    for (int i = 0; i < n; ++i) {
      // The match is by exact case, and the first item added wins a shared key. A key that matches
      // nothing is ignored and the loop waits for the next.
      if (m->items[static_cast<size_t>(i)].hot_keys.find(static_cast<char>(k.ch)) != std::string::npos) {
        move_to(i);
        return i + 1;
      }
    }
  }
}

int Kit::menu_hide(Menu* m) {
  if (!owns(m)) return fail(KIT_NO_MENU);
  // The bar's index is kept, so the next menu_show starts on the same item.
  return window_hide(m->window);
}

int Kit::menu_destroy(Menu* m) {
  if (!owns(m)) return fail(KIT_NO_MENU);
  // The window goes first because its pointer is read from the menu, which is freed next. If it
  // was current, no window is current afterwards.
  window_destroy(m->window);
  menus_.erase(std::find_if(menus_.begin(), menus_.end(),
                            [m](const std::unique_ptr<Menu>& p) { return p.get() == m; }));
  error_ = KIT_OK;
  return KIT_OK;
}

}  // namespace marlin
