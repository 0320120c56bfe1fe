/*
 * Keeps the local screen as an array of character and attribute cells, with a cursor, a text
 * window and a queue of keys. Drawing changes only the cells and calls touch(); refresh() later
 * hands the whole console to the backend, if there is one. Keys run the other way, from the
 * backend into the queue, where pushed and stuffed keys also wait. Without a backend the cells and
 * the queue still work.
 */
#include "platform/console.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace marlin {

namespace {
int clampi(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

// Text output fills and writes rows of cells a word (four cells) at a time
// where the machine keeps a cell's character in its low byte.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && std::is_trivially_copyable_v<Cell>);
constexpr bool WORDS_OF_CELLS = std::endian::native == std::endian::little;

void fill_cells(Cell* to, size_t n, Cell c) {
  size_t i = 0;
  if constexpr (WORDS_OF_CELLS) {
    // The multiplication repeats one 16-bit cell four times: a blank with attribute 0x07 is 0x0720
    // and becomes 0x0720072007200720.
    const uint64_t four = (c.ch | static_cast<uint64_t>(c.attr) << 8) * 0x0001000100010001ULL;
    for (; i + 4 <= n; i += 4) std::memcpy(static_cast<void*>(to + i), &four, sizeof four);
  }
  for (; i < n; ++i) to[i] = c;
}

void write_cells(Cell* to, const uint8_t* text, size_t n, uint8_t attr) {
  size_t i = 0;
  if constexpr (WORDS_OF_CELLS) {
    const uint64_t attrs = (static_cast<uint64_t>(attr) << 8) * 0x0001000100010001ULL;
    for (; i + 4 <= n; i += 4) {
      uint32_t chars;
      std::memcpy(&chars, text + i, sizeof chars);
      uint64_t w = chars;
      // Spreads four characters to the low bytes of four cells: "ABCD" is read as 0x44434241,
      // becomes 0x0000444300004241 here and 0x0044004300420041 after the next step, leaving the
      // high bytes free for the attributes.
      w = (w | w << 16) & 0x0000FFFF0000FFFFULL;
      w = (w | w << 8) & 0x00FF00FF00FF00FFULL;
      w |= attrs;
      std::memcpy(static_cast<void*>(to + i), &w, sizeof w);
    }
  }
  for (; i < n; ++i) to[i] = Cell{text[i], attr};
}
}  // namespace

Console::Console() = default;
Console::~Console() = default;

void Console::set_backend(std::unique_ptr<ConsoleBackend> backend) {
  backend_ = std::move(backend);
  touch();
}

void Console::suspend() {
  if (backend_) backend_->suspend();
}

// Counted even without a backend.
void Console::bell() {
  ++bells_;
  if (backend_) backend_->bell();
}

void Console::note(const std::string& text) {
  if (backend_) backend_->note(text);
}

void Console::wait_for_enter(const std::string& text) {
  ++enter_waits_;
  if (backend_) backend_->wait_for_enter(text);
}

void Console::resume() {
  if (backend_) backend_->resume();
  touch();
}

// A position off the screen reads the nearest edge cell, whereas set_cell ignores such a position.
const Cell& Console::cell(int row, int col) const {
  return cells_[clampi(row, 0, SCREEN_ROWS - 1)][clampi(col, 0, SCREEN_COLS - 1)];
}

void Console::set_cell(int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 0 || row >= SCREEN_ROWS || col < 0 || col >= SCREEN_COLS) return;
  cells_[row][col] = Cell{ch, attr};
  touch();
}

std::string Console::row_text(int row) const {
  std::string s;
  if (row < 0 || row >= SCREEN_ROWS) return s;
  for (int c = 0; c < SCREEN_COLS; ++c) s.push_back(static_cast<char>(cells_[row][c].ch));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Console::screen_text() const {
  std::string s;
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    s += row_text(r);
    s.push_back('\n');
  }
  return s;
}

void Console::clear() {
  for (auto& row : cells_)
    for (auto& c : row) c = Cell{};
  touch();
}

void Console::set_cursor(int row, int col) {
  cur_row_ = clampi(row, 0, SCREEN_ROWS - 1);
  cur_col_ = clampi(col, 0, SCREEN_COLS - 1);
  touch();
}

void Console::set_cursor_shape(bool hidden, int first_line, int last_line) {
  cursor_hidden_ = hidden;
  cursor_first_ = first_line;
  cursor_last_ = last_line;
  touch();
}

void Console::select_blinking(bool on) {
  blinking_ = on;
  touch();
}

// Wraps at the right edge of the screen, not of the text window, and stops after the last row
// without scrolling. The cursor stays where it was.
void Console::write_n(uint8_t ch, int n, int fg, int bg) {
  uint8_t attr = make_attr(fg, bg);
  int r = cur_row_, c = cur_col_;
  for (int i = 0; i < n; ++i) {
    if (r >= SCREEN_ROWS) break;
    cells_[r][c] = Cell{ch, attr};
    if (++c >= SCREEN_COLS) {
      c = 0;
      ++r;
    }
  }
  touch();
}

// Gives character and attribute in turn, row by row, the layout write_rect takes. Corners are
// clamped to the screen, and crossed corners give an empty result.
std::vector<uint8_t> Console::read_rect(int top, int left, int bottom, int right) const {
  std::vector<uint8_t> out;
  top = clampi(top, 0, SCREEN_ROWS - 1);
  bottom = clampi(bottom, 0, SCREEN_ROWS - 1);
  left = clampi(left, 0, SCREEN_COLS - 1);
  right = clampi(right, 0, SCREEN_COLS - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      out.push_back(cells_[r][c].ch);
      out.push_back(cells_[r][c].attr);
    }
  return out;
}

void Console::write_rect(int top, int left, int bottom, int right, const std::vector<uint8_t>& data) {
  top = clampi(top, 0, SCREEN_ROWS - 1);
  bottom = clampi(bottom, 0, SCREEN_ROWS - 1);
  left = clampi(left, 0, SCREEN_COLS - 1);
  right = clampi(right, 0, SCREEN_COLS - 1);
  size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // Data that runs short leaves the remaining cells as they were; an odd last byte is not
      // used.
      if (i + 2 > data.size()) {
        touch();
        return;
      }
      cells_[r][c] = Cell{data[i], data[i + 1]};
      i += 2;
    }
  touch();
}

// Positive `lines` move the text up, negative ones down; 0 or at least the height blanks the
// rectangle. With rows 5 to 9 and 2 lines, rows 7 to 9 are copied to 5 to 7, then 8 and 9 are
// blanked.
void Console::scroll_rect(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  top = clampi(top, 0, SCREEN_ROWS - 1);
  bottom = clampi(bottom, 0, SCREEN_ROWS - 1);
  left = clampi(left, 0, SCREEN_COLS - 1);
  right = clampi(right, 0, SCREEN_COLS - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // Whole rows of the rectangle at a time: every line a caller is shown
  // scrolls the console's window once.
  auto blank_row = [&](int r) { fill_cells(&cells_[r][left], static_cast<size_t>(right - left + 1), Cell{' ', attr}); };
  auto copy_row = [&](int from, int to) {
    std::copy(&cells_[from][left], &cells_[from][right] + 1, &cells_[to][left]);
  };
  if (lines == 0 || lines >= height || -lines >= height) {
    for (int r = top; r <= bottom; ++r) blank_row(r);
  } else if (lines > 0) {
    for (int r = top; r + lines <= bottom; ++r) copy_row(r + lines, r);
    for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r);
  } else {
    int n = -lines;
    // Runs from the bottom up, so that each row is copied before it is overwritten.
    for (int r = bottom; r - n >= top; --r) copy_row(r - n, r);
    for (int r = top; r < top + n; ++r) blank_row(r);
  }
  touch();
}

// Bottom and right are clamped against top and left, so the window holds at least one cell. The
// cursor is not moved; the next tty_write brings it inside.
void Console::set_text_window(int top, int left, int bottom, int right) {
  win_top_ = clampi(top, 0, SCREEN_ROWS - 1);
  win_bottom_ = clampi(bottom, win_top_, SCREEN_ROWS - 1);
  win_left_ = clampi(left, 0, SCREEN_COLS - 1);
  win_right_ = clampi(right, win_left_, SCREEN_COLS - 1);
}

// For text without control characters: the bulk copy stores each byte as a cell, so a line end
// there would be drawn, not obeyed.
void Console::tty_write_text(const uint8_t* text, size_t n, uint8_t attr) {
  while (n > 0) {
    // The first character may scroll or move the cursor into the window;
    // the rest of the row takes the others as they come.
    tty_write(*text++, attr);
    --n;
    if (cur_col_ == win_left_) continue;  // it wrapped
    size_t room = static_cast<size_t>(win_right_ - cur_col_ + 1);
    // In a window of columns 0 to 9 with the cursor at 4, room is 6: of 20 characters 5 go to
    // columns 4 to 8, and the next round's tty_write fills column 9 and wraps.
    size_t take = n < room ? n : room - 1;  // the last cell of a row wraps
    Cell* row = cells_[cur_row_];
    write_cells(row + cur_col_, text, take, attr);
    cur_col_ += static_cast<int>(take);
    text += take;
    n -= take;
  }
}

void Console::tty_write(uint8_t ch, uint8_t attr) {
  // Keep the cursor inside the window.
  if (cur_row_ < win_top_ || cur_row_ > win_bottom_) cur_row_ = clampi(cur_row_, win_top_, win_bottom_);
  if (cur_col_ < win_left_ || cur_col_ > win_right_) cur_col_ = clampi(cur_col_, win_left_, win_right_);
  auto line_down = [&] {
    if (cur_row_ < win_bottom_) {
      ++cur_row_;
    } else {
      // On the window's last row the text scrolls instead, and the new blank row takes the
      // attribute of the character being written.
      scroll_rect(win_top_, win_left_, win_bottom_, win_right_, 1, attr);
    }
  };
  switch (ch) {
    case '\r':
      cur_col_ = win_left_;
      break;
    case '\n':
      // The column stays; only '\r' returns to the left edge.
      line_down();
      break;
    case 8:
      // Moves back without erasing, and not past the left edge of the window.
      if (cur_col_ > win_left_) --cur_col_;
      break;
    case 7:
      break;
    default:
      cells_[cur_row_][cur_col_] = Cell{ch, attr};
      // The wrap comes as soon as the last column is filled, so a character in the bottom right
      // cell scrolls the window at once.
      if (++cur_col_ > win_right_) {
        cur_col_ = win_left_;
        line_down();
      }
  }
  touch();
}

void Console::poll_backend() {
  if (backend_) backend_->read_keys(keys_);
}

// Leaves the key in the queue; `key` may be null. The backend is asked only when the queue is
// empty.
bool Console::key_waiting(Key* key) {
  if (keys_.empty()) poll_backend();
  if (keys_.empty()) return false;
  if (key) *key = keys_.front();
  return true;
}

Key Console::read_key() {
  if (keys_.empty()) poll_backend();
  // Does not wait: with no key at hand it returns a default Key.
  if (keys_.empty()) return Key{};
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void Console::push_key(Key key) { keys_.push_back(key); }

void Console::push_text(const std::string& text) {
  for (unsigned char c : text) keys_.push_back(Key{c, 0});
}

void Console::stuff_keys(const std::string& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(keys[i]);
    // 0xFF marks the next byte as the second half of a key whose character is 0: 'A', 0xFF, 0x3B
    // queue {'A', 0} and {0, 0x3B}. A 0xFF at the very end is an ordinary character.
    if (c == 0xFF && i + 1 < keys.size()) {
      keys_.push_back(Key{0, static_cast<uint8_t>(keys[++i])});
    } else {
      keys_.push_back(Key{c, 0});
    }
  }
}

// Without a backend this is -1, which the clock's waits ignore.
int Console::input_fd() { return backend_ ? backend_->input_fd() : -1; }

void Console::refresh() {
  if (!dirty_ && !(backend_ && backend_->stale())) return;
  // Cleared before presenting, so a change marked during present() is kept for the next refresh.
  dirty_ = false;
  if (backend_) backend_->present(*this);
}

}  // namespace marlin
