// Windows and pop-up menus on the local screen, for the sysop's console.
// A window is a buffer of cells shown at a screen position with a border and
// a title; the screen under it is saved when it is shown and comes back when
// it is hidden. Windows may overlap: the one shown last is on top, and hiding
// or writing into a lower one keeps the ones above it intact.
//
// Operations that fail return nullptr or a nonzero status and leave the
// error number in error(); callers report it and give up.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/box.h"
#include "platform/console.h"

namespace marlin {

// Error numbers.
constexpr int KIT_OK = 0;
constexpr int KIT_BAD_SIZE = 1;       // rows or columns out of range
constexpr int KIT_OFF_SCREEN = 2;     // the window with its border leaves the screen
constexpr int KIT_NO_WINDOW = 3;      // no such window, or no current window
constexpr int KIT_BAD_POSITION = 4;   // row or column outside the window
constexpr int KIT_NOT_SHOWN = 5;      // the window or menu is not on the screen
constexpr int KIT_BAD_BORDER = 6;     // unknown border style
constexpr int KIT_NO_MENU = 7;        // no such menu
constexpr int KIT_NO_ITEMS = 8;       // a menu without items cannot run
constexpr int KIT_BAD_ITEM = 9;       // an item outside the menu or empty

constexpr int WINDOW_MAX_ROWS = 43;
constexpr int WINDOW_MAX_COLS = 80;

// What menu_run answers for ESC; items are numbered from 1.
constexpr int MENU_ESCAPE = 0;
constexpr int MENU_FAILED = -1;

struct Window;
struct Menu;

class Kit {
 public:
  explicit Kit(Console& console);
  ~Kit();  // frees every window and menu, leaving the screen as it is
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  Console& console() { return console_; }
  int error() const { return error_; }

  // ---- windows (rows and columns inside a window count from 0) ----
  // A window of rows (1..43) x columns (1..80) of spaces in `attr`.
  Window* window_create(int rows, int cols, uint8_t attr);
  // Shows the window with its border's top-left corner at (row, col) (its
  // inside there when the border is BORDER_NONE), the title centred in the
  // top border and the bottom title in the bottom one; it becomes current.
  // A window already shown moves there.
  int window_show(Window* w, int row, int col, int border, uint8_t border_attr,
                  const std::string& title, const std::string& bottom_title = "");
  int window_current(Window* w);
  Window* current() const { return current_; }
  // Cursor of the current window; on the screen too when it is shown.
  int window_goto(int row, int col);
  int window_where(int* row, int* col);
  // Text at (row, col) of the current window, cut at its right edge; a
  // colour of -1 keeps the window's.
  int window_write(int row, int col, const std::string& text, int fg = -1, int bg = -1);
  // Fills the current window with spaces in its colours; cursor to 0, 0.
  int window_clear();
  // Scrolls the current window up (lines > 0) or down (< 0).
  int window_scroll(int lines);
  // Takes the window off the screen; what it covered comes back.
  int window_hide(Window* w);
  // Hides the window if shown and frees it.
  int window_destroy(Window* w);
  // The window's inside on the screen (valid while shown).
  bool window_origin(const Window* w, int* row, int* col) const;
  bool window_shown(const Window* w) const;

  // ---- pop-up menus ----
  // A menu of rows x columns; items are drawn in `attr`, the bar in `bar_attr`.
  Menu* menu_create(int rows, int cols, uint8_t attr, uint8_t bar_attr);
  // An item at (row, col) of the menu; typing any character of `hot_keys`
  // chooses it at once.
  int menu_add(Menu* m, int row, int col, const std::string& text, const std::string& hot_keys);
  int menu_show(Menu* m, int row, int col, int border, uint8_t border_attr, const std::string& title,
                const std::string& bottom_title);
  // Runs the shown menu on keys from `next_key` (which blocks until a key
  // comes): the arrows, Home and End move the bar, ENTER chooses the item
  // under it, a hot key chooses its item, ESC leaves. Returns the item's
  // number (from 1), MENU_ESCAPE, or MENU_FAILED. The menu stays shown and
  // the bar stays on the item for the next run.
  int menu_run(Menu* m, const std::function<Key()>& next_key);
  int menu_hide(Menu* m);
  int menu_destroy(Menu* m);

 private:
  int fail(int code) {
    error_ = code;
    return code;
  }
  bool owns(const Window* w) const;
  bool owns(const Menu* m) const;
  void paint(Window* w);                    // the whole window, frame and all
  void paint_cell(Window* w, int row, int col);  // one inside cell, if not covered
  void paint_rows(Window* w);
  void put_away(Window* w);                 // restores what w covered
  void place(Window* w);                    // saves what w will cover, paints it
  void sync_cursor();
  void draw_item(Menu* m, int index, bool bar);

  Console& console_;
  int error_ = KIT_OK;
  std::vector<std::unique_ptr<Window>> windows_;
  std::vector<std::unique_ptr<Menu>> menus_;
  std::vector<Window*> stack_;  // shown windows, bottom first
  Window* current_ = nullptr;
};

// ---- the parts, for the kit's own code ----

struct Window {
  int rows = 0, cols = 0;
  uint8_t attr = 7;
  std::vector<Cell> cells;  // rows x cols, row by row
  int cur_row = 0, cur_col = 0;

  bool shown = false;
  int frame_top = 0, frame_left = 0;  // screen position of the border (or inside)
  int border = BORDER_NONE;
  uint8_t border_attr = 7;
  std::string title, bottom_title;
  std::vector<uint8_t> under;  // the screen it covers, as read_rect gives it

  int edge() const { return border == BORDER_NONE ? 0 : 1; }
  int frame_bottom() const { return frame_top + rows - 1 + 2 * edge(); }
  int frame_right() const { return frame_left + cols - 1 + 2 * edge(); }
  Cell& at(int r, int c) { return cells[static_cast<size_t>(r * cols + c)]; }
};

struct MenuItem {
  int row = 0, col = 0;
  std::string text;
  std::string hot_keys;
};

struct Menu {
  int rows = 0, cols = 0;
  uint8_t attr = 7, bar_attr = 0x70;
  std::vector<MenuItem> items;
  Window* window = nullptr;
  int bar = 0;  // index of the item under the bar
};

}  // namespace marlin
