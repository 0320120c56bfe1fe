/*
 * Keeps each window as a buffer of cells and the shown ones in stack_, bottom first. Changes go
 * into the buffer, and reach the screen only where the window is shown and no higher one covers
 * it, so a hidden window can be filled before it is shown. place saves the screen under a window
 * and put_away gives it back, which works only if the saved areas are undone from the top down.
 * Text and cursor calls act on current_, and calls that return a status leave it in error_ too.
 */
#include "platform/kit.h"

#include <algorithm>

namespace marlin {

Kit::Kit(Console& console) : console_(console) {}
Kit::~Kit() = default;

// Compares addresses only, so the public calls can test a pointer before reading through it.
bool Kit::owns(const Window* w) const {
  if (!w) return false;
  for (const auto& p : windows_)
    if (p.get() == w) return true;
  return false;
}

bool Kit::window_shown(const Window* w) const { return owns(w) && w->shown; }

// Steps over the border: a bordered window shown at row 5 has its inside at row 6. The outputs are
// left alone on false.
bool Kit::window_origin(const Window* w, int* row, int* col) const {
  if (!window_shown(w)) return false;
  *row = w->frame_top + w->edge();
  *col = w->frame_left + w->edge();
  return true;
}

Window* Kit::window_create(int rows, int cols, uint8_t attr) {
  if (rows < 1 || rows > WINDOW_MAX_ROWS || cols < 1 || cols > WINDOW_MAX_COLS) {
    fail(KIT_BAD_SIZE);
    return nullptr;
  }
  auto w = std::make_unique<Window>();
  w->rows = rows;
  w->cols = cols;
  w->attr = attr;
  w->cells.assign(static_cast<size_t>(rows * cols), Cell{' ', attr});
  // The kit owns the window. The returned pointer holds while windows_ grows, since only the
  // unique_ptr moves, and ends with window_destroy. The window is neither shown nor current yet.
  windows_.push_back(std::move(w));
  error_ = KIT_OK;
  return windows_.back().get();
}

void Kit::paint_cell(Window* w, int r, int c) {
  if (!w->shown) return;
  int sr = w->frame_top + w->edge() + r, sc = w->frame_left + w->edge() + c;
  // Windows shown later lie on top; what they cover is drawn when they go.
  auto it = std::find(stack_.begin(), stack_.end(), w);
  // place puts w on stack_ before painting, so the search finds it, and ++it steps past w itself.
  for (++it; it != stack_.end(); ++it) {
    const Window* above = *it;
    if (sr >= above->frame_top && sr <= above->frame_bottom() && sc >= above->frame_left &&
        sc <= above->frame_right())
      return;
  }
  const Cell& cell = w->at(r, c);
  console_.set_cell(sr, sc, cell.ch, cell.attr);
}

void Kit::paint_rows(Window* w) {
  for (int r = 0; r < w->rows; ++r)
    for (int c = 0; c < w->cols; ++c) paint_cell(w, r, c);
}

void Kit::paint(Window* w) {
  // The frame is drawn without a test for windows above, so paint is only for the topmost window,
  // as in place.
  if (w->border != BORDER_NONE) {
    draw_box(console_, w->frame_top, w->frame_left, w->frame_bottom(), w->frame_right(), w->border,
             w->border_attr & 0x8F, (w->border_attr >> 4) & 0x0F);
    box_title(console_, w->frame_top, w->frame_left, w->frame_right(), w->title, w->border_attr);
    box_title(console_, w->frame_bottom(), w->frame_left, w->frame_right(), w->bottom_title,
              w->border_attr);
  }
  paint_rows(w);
}

void Kit::place(Window* w) {
  // The screen must be read before painting, or the window would save its own picture.
  w->under = console_.read_rect(w->frame_top, w->frame_left, w->frame_bottom(), w->frame_right());
  w->shown = true;
  stack_.push_back(w);
  paint(w);
}

void Kit::put_away(Window* w) {
  auto it = std::find(stack_.begin(), stack_.end(), w);
  if (it == stack_.end()) return;
  // Lift the windows above it, give back what it covered, put them back.
  std::vector<Window*> above(it + 1, stack_.end());
  // Each saved area may show parts of the windows below it, so the topmost goes back first.
  for (auto a = above.rbegin(); a != above.rend(); ++a)
    console_.write_rect((*a)->frame_top, (*a)->frame_left, (*a)->frame_bottom(), (*a)->frame_right(),
                        (*a)->under);
  console_.write_rect(w->frame_top, w->frame_left, w->frame_bottom(), w->frame_right(), w->under);
  // Takes w and all above it off the stack. place then puts the others back in their old order and
  // saves afresh what they cover, now without w.
  stack_.erase(it, stack_.end());
  w->shown = false;
  w->under.clear();
  for (Window* a : above) {
    a->shown = false;
    place(a);
  }
}

void Kit::sync_cursor() {
  Window* w = current_;
  if (w && w->shown)
    console_.set_cursor(w->frame_top + w->edge() + w->cur_row, w->frame_left + w->edge() + w->cur_col);
}

int Kit::window_show(Window* w, int row, int col, int border, uint8_t border_attr,
                     const std::string& title, const std::string& bottom_title) {
  if (!owns(w)) return fail(KIT_NO_WINDOW);
  // Filled only to learn whether the style exists.
  BorderChars unused;
  if (border != BORDER_NONE && !border_chars(border, &unused)) return fail(KIT_BAD_BORDER);
  int edge = border == BORDER_NONE ? 0 : 1;
  if (row < 0 || col < 0 || row + w->rows + 2 * edge > SCREEN_ROWS ||
      col + w->cols + 2 * edge > SCREEN_COLS)
    return fail(KIT_OFF_SCREEN);
  // Uses the old position and border, so it must run before they change. All checks are done by
  // now, so a refused move leaves the window where it was.
  if (w->shown) put_away(w);
  w->frame_top = row;
  w->frame_left = col;
  w->border = border;
  w->border_attr = border_attr;
  w->title = title;
  w->bottom_title = bottom_title;
  place(w);
  current_ = w;
  sync_cursor();
  error_ = KIT_OK;
  return KIT_OK;
}

int Kit::window_current(Window* w) {
  if (!owns(w)) return fail(KIT_NO_WINDOW);
  // A hidden window may be current, and a covered one is not raised.
  current_ = w;
  sync_cursor();
  error_ = KIT_OK;
  return KIT_OK;
}

int Kit::window_goto(int row, int col) {
  Window* w = current_;
  if (!w) return fail(KIT_NO_WINDOW);
  if (row < 0 || row >= w->rows || col < 0 || col >= w->cols) return fail(KIT_BAD_POSITION);
  w->cur_row = row;
  w->cur_col = col;
  sync_cursor();
  error_ = KIT_OK;
  return KIT_OK;
}

int Kit::window_where(int* row, int* col) {
  if (!current_) return fail(KIT_NO_WINDOW);
  *row = current_->cur_row;
  *col = current_->cur_col;
  error_ = KIT_OK;
  return KIT_OK;
}

int Kit::window_write(int row, int col, const std::string& text, int fg, int bg) {
  Window* w = current_;
  if (!w) return fail(KIT_NO_WINDOW);
  if (row < 0 || row >= w->rows || col < 0 || col >= w->cols) return fail(KIT_BAD_POSITION);
  // Attribute 0x1E, for example, splits into colour 14 on 1.
  int f = fg < 0 ? (w->attr & 0x8F) : fg;
  int b = bg < 0 ? ((w->attr >> 4) & 0x0F) : bg;
  uint8_t attr = make_attr(f, b);
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < w->cols; ++i) {
    int c = col + static_cast<int>(i);
    w->at(row, c) = Cell{static_cast<uint8_t>(text[i]), attr};
    paint_cell(w, row, c);
  }
  error_ = KIT_OK;
  return KIT_OK;
}

int Kit::window_clear() {
  Window* w = current_;
  if (!w) return fail(KIT_NO_WINDOW);
  std::fill(w->cells.begin(), w->cells.end(), Cell{' ', w->attr});
  w->cur_row = w->cur_col = 0;
  paint_rows(w);
  sync_cursor();
  error_ = KIT_OK;
  return KIT_OK;
}

int Kit::window_scroll(int lines) {
  Window* w = current_;
  if (!w) return fail(KIT_NO_WINDOW);
  if (lines >= w->rows || -lines >= w->rows) {
    std::fill(w->cells.begin(), w->cells.end(), Cell{' ', w->attr});
  } else if (lines > 0) {
    // Runs top down so that each source row is read before it is overwritten. With 5 rows and
    // lines = 2, row 0 takes row 2, and rows 3 and 4 become blank.
    for (int r = 0; r < w->rows; ++r)
      for (int c = 0; c < w->cols; ++c)
        w->at(r, c) = r + lines < w->rows ? w->at(r + lines, c) : Cell{' ', w->attr};
  } else if (lines < 0) {
    // Here rows come from above, so the copy runs bottom up for the same reason.
    for (int r = w->rows - 1; r >= 0; --r)
      for (int c = 0; c < w->cols; ++c)
        w->at(r, c) = r + lines >= 0 ? w->at(r + lines, c) : Cell{' ', w->attr};
  }
  paint_rows(w);
  error_ = KIT_OK;
  return KIT_OK;
}

int Kit::window_hide(Window* w) {
  if (!owns(w)) return fail(KIT_NO_WINDOW);
  if (!w->shown) return fail(KIT_NOT_SHOWN);
  // current_ is kept, so later writes still go into the hidden buffer.
  put_away(w);
  error_ = KIT_OK;
  return KIT_OK;
}

int Kit::window_destroy(Window* w) {
  if (!owns(w)) return fail(KIT_NO_WINDOW);
  // Must come first: put_away needs the window's saved screen, which is freed with it.
  if (w->shown) put_away(w);
  if (current_ == w) current_ = nullptr;
  windows_.erase(std::find_if(windows_.begin(), windows_.end(),
                              [w](const std::unique_ptr<Window>& p) { return p.get() == w; }));
  error_ = KIT_OK;
  return KIT_OK;
}

}  // namespace marlin
