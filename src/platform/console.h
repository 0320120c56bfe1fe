// The sysop's local screen and keyboard: an 80 x 25 buffer of character and
// attribute cells that the system draws into, and a queue of keys as the PC
// reports them (character and scan code). A backend mirrors the buffer to a
// real terminal and feeds keys in; without one the console is headless and
// tests read the cells directly.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace marlin {

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_BYTES = SCREEN_ROWS * SCREEN_COLS * 2;  // 4000

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;  // background * 16 + foreground; bit 7 = blink
  bool operator==(const Cell&) const = default;
};

struct Key {
  uint8_t ch = 0;    // 0 for an extended key
  uint8_t scan = 0;  // PC scan code
};

inline uint8_t make_attr(int fg, int bg) {
  return static_cast<uint8_t>(((bg & 0x0F) << 4) | (fg & 0x0F)) | static_cast<uint8_t>(fg & 0x80);
}

class Console;

// Shows the cell buffer somewhere and delivers keys.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Redraws what changed since the last call.
  virtual void present(const Console& console) = 0;
  // Descriptor that becomes readable when keys arrive; -1 when none.
  virtual int input_fd() = 0;
  // Reads what the terminal has sent and appends the decoded keys.
  virtual void read_keys(std::deque<Key>& out) = 0;
  // Gives the terminal to an external program, and takes it back.
  virtual void suspend() {}
  virtual void resume() {}
  // Sounds the terminal's bell.
  virtual void bell() {}
  // Shows a line of text, red on grey, on the terminal while it is handed
  // over (after suspend), so that the program that gets it runs below it.
  virtual void note(const std::string&) {}
  // While the terminal is handed over: shows the text on a line of its own
  // below what the program left there and waits for ENTER, so that the
  // program's last words are read before the screen is drawn again.
  virtual void wait_for_enter(const std::string&) {}
  // True when the terminal must be drawn again although the cells did not
  // change (it was resized, or given back by an external program).
  virtual bool stale() const { return false; }
};

class Console {
 public:
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void set_backend(std::unique_ptr<ConsoleBackend> backend);
  bool headless() const { return backend_ == nullptr; }
  ConsoleBackend* backend() { return backend_.get(); }
  // Gives the terminal to an external program and takes it back; the next
  // refresh after resume() draws the whole screen again.
  void suspend();
  void resume();
  // The terminal's bell (the pager's tone); counted for tests.
  void bell();
  int bells() const { return bells_; }
  void note(const std::string& text);
  // The backend's wait for ENTER (nothing without a terminal); counted for tests.
  void wait_for_enter(const std::string& text);
  int enter_waits() const { return enter_waits_; }

  // --- cells and cursor (rows and columns from 0) ---
  const Cell& cell(int row, int col) const;
  void set_cell(int row, int col, uint8_t ch, uint8_t attr);
  // The characters of one row as bytes, trailing blanks removed (for tests).
  std::string row_text(int row) const;
  // Every row joined with '\n' (for tests and debugging).
  std::string screen_text() const;
  // Clears the whole screen (spaces, attribute 7); the cursor stays.
  void clear();
  void set_cursor(int row, int col);  // clamped to the screen
  int cursor_row() const { return cur_row_; }
  int cursor_col() const { return cur_col_; }
  void set_cursor_shape(bool hidden, int first_line, int last_line);
  bool cursor_hidden() const { return cursor_hidden_; }
  // Attribute bit 7 blinks (true, the default) or selects a bright
  // background.
  void select_blinking(bool on);
  bool blinking() const { return blinking_; }
  int cursor_first_line() const { return cursor_first_; }
  int cursor_last_line() const { return cursor_last_; }
  // Writes `ch` n times from the cursor (the cursor does not move).
  void write_n(uint8_t ch, int n, int fg, int bg);
  // Reads and writes a rectangle as character/attribute pairs.
  std::vector<uint8_t> read_rect(int top, int left, int bottom, int right) const;
  void write_rect(int top, int left, int bottom, int right, const std::vector<uint8_t>& cells);
  // Clears (lines = 0) or scrolls a rectangle up (lines > 0) or down (< 0).
  void scroll_rect(int top, int left, int bottom, int right, int lines, uint8_t attr);

  // --- the text window used by teletype output (rows and columns from 0) ---
  void set_text_window(int top, int left, int bottom, int right);
  int window_top() const { return win_top_; }
  int window_left() const { return win_left_; }
  int window_bottom() const { return win_bottom_; }
  int window_right() const { return win_right_; }
  // Writes one character at the cursor as a teletype would inside the text
  // window: CR, LF (line down, scrolling), BS and BEL are acted on; every
  // other byte is shown with `attr`, and the cursor advances and wraps.
  void tty_write(uint8_t ch, uint8_t attr);
  // Characters that are all shown (none of CR, LF, BS, BEL), as tty_write
  // would show them one by one, a row's worth at a time.
  void tty_write_text(const uint8_t* text, size_t n, uint8_t attr);

  // --- keyboard ---
  // The next key without taking it; false when none waits.
  bool key_waiting(Key* key);
  // Whether a key waits in the buffer already, without reading the terminal.
  bool key_queued() const { return !keys_.empty(); }
  Key read_key();  // the next key; a zero key when none waits
  void push_key(Key key);
  void push_text(const std::string& text);  // plain characters, as typed
  // Places keys into the keyboard buffer as if typed: a 0xFF byte means the
  // next byte is a scan code of an extended key.
  void stuff_keys(const std::string& keys);
  int input_fd();

  // Sends what changed to the backend (no-op when nothing changed and the
  // backend is not stale).
  void refresh();
  bool dirty() const { return dirty_; }

 private:
  void poll_backend();
  void touch() { dirty_ = true; }

  Cell cells_[SCREEN_ROWS][SCREEN_COLS];
  int cur_row_ = 0, cur_col_ = 0;
  bool cursor_hidden_ = false;
  bool blinking_ = true;
  int cursor_first_ = 12, cursor_last_ = 13;
  int win_top_ = 0, win_left_ = 0, win_bottom_ = SCREEN_ROWS - 1, win_right_ = SCREEN_COLS - 1;
  std::deque<Key> keys_;
  std::unique_ptr<ConsoleBackend> backend_;
  bool dirty_ = true;
  int bells_ = 0;
  int enter_waits_ = 0;
};

}  // namespace marlin
