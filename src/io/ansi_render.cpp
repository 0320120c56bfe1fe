// The local escape-sequence renderer: shows output on the sysop's screen as
// an ANSI caller's terminal would, inside the current text window. Everything
// between ESC [ and the next final letter is one sequence, however long.
#include <array>
#include <cstring>

#include "io/io_internal.h"
#include "platform/leading_int.h"

namespace marlin {

namespace {

constexpr int MAX_KEPT = 31;
constexpr int MAX_PARAMS = 32;
// Parameters beyond this are all out of any bound; capping keeps the sum
// from overflowing.
constexpr int PARAM_CAP = 9999;

// PC colour by ANSI colour number (30 + n or 40 + n).
constexpr int PC_FROM_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr auto FINAL_LETTERS = [] {
  std::array<bool, 256> is{};
  for (const char* c = "ABCDHJKRfhmnsu|"; *c; ++c) is[static_cast<uint8_t>(*c)] = true;
  return is;
}();

bool is_final_letter(int ch) { return FINAL_LETTERS[ch & 0xFF]; }

struct Params {
  int value[MAX_PARAMS];
  bool given[MAX_PARAMS];
  int count = 0;
};

// Splits the parameter text (the sequence without its final letter): a run
// of digits is a parameter, and one character after it is skipped; a
// position without digits is a missing parameter.
Params parse_params(const char* text, int len) {
  Params p;
  int i = 0;
  while (i < len && p.count < MAX_PARAMS) {
    LeadingInt n = leading_int(std::string_view(text + i, static_cast<size_t>(len - i)),
                               {.blanks = "", .signs = "", .cap = PARAM_CAP});
    i += static_cast<int>(n.end);
    p.value[p.count] = static_cast<int>(n.value);
    p.given[p.count] = n.digits;
    ++p.count;
    ++i;  // the separator
  }
  return p;
}

int param(const Params& p, int n, int fallback) {
  return (n < p.count && p.given[n]) ? p.value[n] : fallback;
}

uint8_t text_attr(const Io& io) { return make_attr(current_foreground(io), io.screen.bg & 7); }

// The cursor relative to the text window, 1-based.
int rel_row(const Io& io) { return io.console.cursor_row() - io.console.window_top() + 1; }
int rel_col(const Io& io) { return io.console.cursor_col() - io.console.window_left() + 1; }
int rows(const Io& io) { return io.console.window_bottom() - io.console.window_top() + 1; }
int cols(const Io& io) { return io.console.window_right() - io.console.window_left() + 1; }

void move_to(Io& io, int row, int col) {
  io.console.set_cursor(io.console.window_top() + row - 1, io.console.window_left() + col - 1);
}

void move_checked(Io& io, int row, int col) {
  if (row >= 1 && row <= rows(io) && col >= 1 && col <= cols(io)) move_to(io, row, col);
}

// Blanks columns [from, to] (1-based, window-relative) of a window row.
void blank(Io& io, int row, int from, int to) {
  if (row < 1 || row > rows(io)) return;
  if (from < 1) from = 1;
  if (to > cols(io)) to = cols(io);
  if (from > to) return;
  int r = io.console.window_top() + row - 1;
  int left = io.console.window_left();
  io.console.scroll_rect(r, left + from - 1, r, left + to - 1, 0, text_attr(io));
}

void erase_display(Io& io, int n) {
  int row = rel_row(io), col = rel_col(io);
  if (n == 0) {
    blank(io, row, col, cols(io));
    for (int r = row + 1; r <= rows(io); ++r) blank(io, r, 1, cols(io));
  } else if (n == 1) {
    for (int r = 1; r < row; ++r) blank(io, r, 1, cols(io));
    blank(io, row, 1, col);
  } else if (n == 2) {
    for (int r = 1; r <= rows(io); ++r) blank(io, r, 1, cols(io));
    move_to(io, 1, 1);
  }
}

void erase_line(Io& io, int n) {
  int row = rel_row(io), col = rel_col(io);
  if (n == 0) blank(io, row, col, cols(io));
  else if (n == 1) blank(io, row, 1, col);
  else if (n == 2) blank(io, row, 1, cols(io));
}

void select_graphics(Io& io, const Params& p) {
  int previous = 0;
  for (int i = 0; i < p.count; ++i) {
    int v = p.given[i] ? p.value[i] : previous;
    previous = v;
    if (v == 0) {
      io.screen.bright = 0;
      io.screen.blink = 0;
      io.screen.fg = 7;
      io.screen.bg = 0;
    } else if (v == 1) {
      io.screen.bright = 8;
    } else if (v == 4) {
      io.screen.fg = 1;
    } else if (v == 5) {
      io.screen.blink = 0x80;
    } else if (v == 7) {
      io.screen.fg = 0;
      io.screen.bg = 7;
    } else if (v == 8) {
      io.screen.fg = 0;
      io.screen.bg = 0;
    } else if (v >= 30 && v <= 37) {
      io.screen.fg = PC_FROM_ANSI[v - 30];
    } else if (v >= 40 && v <= 47) {
      io.screen.bg = PC_FROM_ANSI[v - 40];
    }
  }
}

void carry_out(Io& io, int final_letter) {
  const char* text = io.screen.ansi.text;
  int len = io.screen.ansi.count;  // the kept text holds no NUL
  if (len > 0) --len;  // the final letter
  Params p = parse_params(text, len);
  int row = rel_row(io), col = rel_col(io);
  switch (final_letter) {
    case 'A': move_checked(io, row - param(p, 0, 1), col); break;
    case 'B': move_checked(io, row + param(p, 0, 1), col); break;
    case 'C': move_checked(io, row, col + param(p, 0, 1)); break;
    case 'D': move_checked(io, row, col - param(p, 0, 1)); break;
    case 'H': move_checked(io, param(p, 0, 1), param(p, 1, 1)); break;
    case 'f': move_to(io, param(p, 0, 1), param(p, 1, 1)); break;
    case 'J': erase_display(io, param(p, 0, 0)); break;
    case 'K': erase_line(io, param(p, 0, 0)); break;
    case 's':
      io.screen.ansi.saved_row = row;
      io.screen.ansi.saved_col = col;
      break;
    case 'u':
      if (io.screen.ansi.saved_row > 0) move_to(io, io.screen.ansi.saved_row, io.screen.ansi.saved_col);
      break;
    case 'm': select_graphics(io, p); break;
    default: break;  // R, h, n, |: accepted and ignored
  }
}

}  // namespace

int current_foreground(const Io& io) { return io.screen.fg | io.screen.bright | io.screen.blink; }

int ansi_render(Io& io, int ch) {
  ch &= 0xFF;
  AnsiParser& a = io.screen.ansi;
  if (!a.in_sequence && ch == '[' && a.last == 27) {
    a.in_sequence = true;
    a.count = 0;
    a.text[0] = 0;
    a.last = '[';
    a.status = AnsiStatus::in_sequence;
    return 0;
  }
  if (!a.in_sequence) {
    a.last = static_cast<uint8_t>(ch);
    if (ch == '\n') {
      io.console.tty_write('\r', text_attr(io));
      io.console.tty_write('\n', text_attr(io));
    } else if (ch != 27) {
      io.console.tty_write(static_cast<uint8_t>(ch), text_attr(io));
    }
    return ch;
  }
  bool final_letter = is_final_letter(ch);
  if (ch == 0) {
    // A NUL would end the kept text early and cut the final letter off
    // what is forwarded; it is line noise here and is dropped.
  } else if (a.count < MAX_KEPT) {
    a.text[a.count++] = static_cast<char>(ch);
  } else if (final_letter) {
    // An overlong sequence keeps its first characters, but always ends in
    // its final letter: forwarded without it, the caller's terminal would
    // swallow the output that follows.
    a.text[MAX_KEPT - 1] = static_cast<char>(ch);
  }
  a.text[a.count] = 0;
  if (!final_letter) {
    a.status = AnsiStatus::in_sequence;
    return 0;
  }
  a.in_sequence = false;
  carry_out(io, ch);
  a.status = AnsiStatus::completed;
  return 0;
}

size_t ansi_render_sequence(Io& io, const uint8_t* text, size_t n) {
  AnsiParser& a = io.screen.ansi;
  // ESC, then '[' after it: the sequence starts.
  a.in_sequence = true;
  a.count = 0;
  a.last = '[';
  size_t i = 2;
  while (i < n && text[i] >= 32 && text[i] != 127 && !is_final_letter(text[i])) ++i;
  size_t kept = i - 2 < static_cast<size_t>(MAX_KEPT) ? i - 2 : static_cast<size_t>(MAX_KEPT);
  std::memcpy(a.text, text + 2, kept);
  a.count = static_cast<int>(kept);
  if (i == n || !is_final_letter(text[i])) {
    a.text[a.count] = 0;
    a.status = AnsiStatus::in_sequence;
    return i;
  }
  int ch = text[i];
  if (a.count < MAX_KEPT) {
    a.text[a.count++] = static_cast<char>(ch);
  } else {
    a.text[MAX_KEPT - 1] = static_cast<char>(ch);
  }
  a.text[a.count] = 0;
  a.in_sequence = false;
  carry_out(io, ch);
  a.status = AnsiStatus::completed;
  return i + 1;
}

}  // namespace marlin
