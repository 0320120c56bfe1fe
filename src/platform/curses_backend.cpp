#include "platform/curses_backend.h"

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string.h>

#include <bitset>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/screen_diff.h"

// Both must stand before the include: the first keeps curses names such as clear and move from
// being macros, the second brings in the wide-character calls.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace marlin {

namespace {

// ncursesw needs a UTF-8 character type to show the PC's characters.
void choose_utf8_locale() {
  setlocale(LC_CTYPE, "");
  const char* cs = nl_langinfo(CODESET);
  if (cs && (strcmp(cs, "UTF-8") == 0 || strcmp(cs, "utf8") == 0)) return;
  if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "");
}

class CursesBackend : public ConsoleBackend {
 public:
  static std::unique_ptr<CursesBackend> open() {
    // The locale comes first, since ncurses looks at it while it starts. newterm reports an
    // unusable terminal by returning null, where initscr would end the program.
    choose_utf8_locale();
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) return nullptr;
    return std::unique_ptr<CursesBackend>(new CursesBackend(screen));
  }

  ~CursesBackend() override {
    if (!suspended_) endwin();
    delscreen(screen_);
  }

  void present(const Console& con) override {
    if (suspended_) return;
    int rows = getmaxy(stdscr), cols = getmaxx(stdscr);
    if (stale_) {
      werase(stdscr);
      shadow_.invalidate();
      stale_ = false;
    }
    // Stored before the diff because draw reads it for the cells it is handed.
    blinking_ = con.blinking();
    shadow_.diff(con, rows, cols, [&](int r, int c, const Cell& cell) { draw(r, c, cell); });
    // The cursor: shown where the console has it, in its shape, if that
    // place is on the terminal at all.
    int r = con.cursor_row(), c = con.cursor_col();
    bool visible = !con.cursor_hidden() && r < rows && c < cols;
    int shape = !visible ? 0 : (con.cursor_last_line() - con.cursor_first_line() >= 4 ? 2 : 1);
    if (shape != cursor_shape_) {
      curs_set(shape);
      cursor_shape_ = shape;
    }
    if (r < rows && c < cols) wmove(stdscr, r, c);
    wnoutrefresh(stdscr);
    doupdate();
  }

  int input_fd() override { return fileno(stdin); }

  void read_keys(std::deque<Key>& out) override {
    if (suspended_) return;
    wint_t wc;
    int got;
    // The library waits its escape delay after an ESC by itself, so an ESC
    // still held when the input runs dry is a plain one.
    while ((got = wget_wch(stdscr, &wc)) != ERR) {
      if (got == KEY_CODE_YES) {
        // A resize is not a key: it is kept from the decoder and makes stale() true.
        if (wc == KEY_RESIZE) {
          stale_ = true;
          continue;
        }
        decoder_.feed(TermInput{true, static_cast<uint32_t>(wc)}, out);
      } else {
        decoder_.feed_char(static_cast<uint32_t>(wc), out);
      }
    }
    if (decoder_.pending()) decoder_.flush(out);
  }

  void suspend() override {
    if (suspended_) return;
    def_prog_mode();
    endwin();
    suspended_ = true;
  }

  void resume() override {
    if (!suspended_) return;
    reset_prog_mode();
    suspended_ = false;
    // -1 matches no shape, so the next present sets the cursor again. clearok makes that update
    // repaint the whole terminal, over whatever was printed meanwhile.
    cursor_shape_ = -1;
    clearok(curscr, TRUE);
    stale_ = true;
  }

  bool stale() const override { return stale_; }

  void bell() override {
    if (!suspended_) ::beep();
  }

  void note(const std::string& text) override {
    if (!suspended_) return;
    // Red on dark grey, the rest of the line cleared, then a new line.
    std::fprintf(stdout, "\x1b[0;31;100m%s\x1b[K\x1b[0m\r\n", text.c_str());
    std::fflush(stdout);
  }

  void wait_for_enter(const std::string& text) override {
    if (!suspended_ || !::isatty(STDIN_FILENO)) return;
    std::fprintf(stdout, "\r\n\x1b[0;30;47m%s\x1b[0m ", text.c_str());
    std::fflush(stdout);
    // The terminal is as the shell has it (lines, echo): ENTER ends the read.
    char ch = 0;
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, &ch, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || ch == '\n' || ch == '\r') break;
    }
    std::fputs("\r\n", stdout);
    std::fflush(stdout);
  }

 private:
  explicit CursesBackend(SCREEN* screen) : screen_(screen) {
    set_term(screen_);
    // raw delivers Ctrl-C and the like as characters instead of signals, and nonl leaves Enter as
    // a carriage return. The nodelay below lets the loop in read_keys end with ERR instead of
    // waiting when no input is left.
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(25);
    leaveok(stdscr, FALSE);
    if (has_colors()) {
      start_color();
      // Sixteen colours need 16 * 16 = 256 pairs besides pair 0, hence more than 256; otherwise
      // eight are used.
      colours_ = (COLORS >= 16 && COLOR_PAIRS > 256) ? 16 : 8;
    }
    werase(stdscr);
  }

  void draw(int r, int c, const Cell& cell) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437_glyph(cell.ch)), 0};
    attr_t attrs = A_NORMAL;
    short pair = 0;
    TermStyle s = term_style(cell.attr, blinking_, colours_ ? colours_ : 8);
    if (s.bold) attrs |= A_BOLD;
    if (s.blink) attrs |= A_BLINK;
    if (colours_) {
      pair = pair_for(s.fg, s.bg);
    } else if (s.bg != 0) {
      attrs |= A_REVERSE;  // no colours: anything on a background stands out
    }
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, r, c, &cc);
  }

  short pair_for(int fg, int bg) {
    int n = colours_;
    // Pair 0 is the terminal's default, so numbering starts at 1. With 16 colours the highest is
    // 15 * 16 + 15 + 1 = 256, the last bit of pairs_made_.
    short pair = static_cast<short>(fg * n + bg + 1);
    if (!pairs_made_[static_cast<size_t>(pair)]) {
      init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
      pairs_made_[static_cast<size_t>(pair)] = true;
    }
    return pair;
  }

  SCREEN* screen_;
  ScreenShadow shadow_;
  KeyDecoder decoder_;
  int colours_ = 0;  // 0: none, 8 or 16
  bool blinking_ = true;
  bool stale_ = true;
  bool suspended_ = false;
  int cursor_shape_ = -1;
  std::bitset<257> pairs_made_;
};

}  // namespace

std::unique_ptr<ConsoleBackend> make_curses_backend() { return CursesBackend::open(); }

}  // namespace marlin
