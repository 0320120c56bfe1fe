// The printing operations every part of the system uses: colour and clear
// screen on both screens, tabs, formatted text and erasing the current line.
#include <cstdio>

#include "io/io_internal.h"
#include "io/serial.h"

namespace marlin {

namespace {

constexpr int ANSI_FROM_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // offsets from 30 / 40

bool ansi_caller(const Io& io) { return caller_present(io) && io.out.ansi; }

}  // namespace

void term_set_colour(Io& io, int fg, int bg) {
  io.screen.bright = fg & 8;
  io.screen.blink = fg & 0x80;
  io.screen.fg = fg & 0x0F;
  io.screen.bg = bg;
  if (!ansi_caller(io)) return;
  int f = fg & ~0x88;
  int ansi_fg = (f >= 0 && f <= 7) ? 30 + ANSI_FROM_PC[f] : 37;
  int ansi_bg = (bg >= 0 && bg <= 7) ? 40 + ANSI_FROM_PC[bg] : 40;
  char seq[48];
  std::snprintf(seq, sizeof seq, "\x1b[0;%s%s%d;%dm", io.screen.bright ? "1;" : "", io.screen.blink ? "5;" : "",
                ansi_fg, ansi_bg);
  serial_puts(io.port.get(), seq);
}

void term_clear_in_local_colours(Io& io, std::string_view caller_clear) {
  if (io.port && serial_carrier(io.port.get()))
    for (unsigned char c : caller_clear) serial_putc(io.port.get(), c);
  term_set_colour(io, io.screen.local_fg, io.screen.local_bg);
  term_clear_screen(io);
  more_reset(io);
}

void term_reset_attributes(Io& io) {
  if (ansi_caller(io)) serial_puts(io.port.get(), "\x1b[0m");
}

void term_clear_screen(Io& io) {
  Console& c = io.console;
  c.scroll_rect(c.window_top(), c.window_left(), c.window_bottom(), c.window_right(), 0,
                make_attr(current_foreground(io), io.screen.bg & 7));
  c.set_cursor(c.window_top(), c.window_left());
  if (ansi_caller(io)) {
    // Today's terminals leave the cursor where it was on a clear, where the
    // DOS driver homed it: the home goes with it, so the screen starts at the top.
    serial_puts(io.port.get(), "\x1b[2J\x1b[H");
  }
}

namespace {

// The echo of a key that stopped output. It looks for no key itself: one
// typed after the first (a menu's choice and the answer to its question)
// would be taken and lost.
void echo_key(Io& io, OutputKey key) {
  struct KeyCheckBack {
    Io& io;
    bool on;
    ~KeyCheckBack() { io.out.key_check = on; }
  } back{io, io.out.key_check};
  io.out.key_check = false;
  session_putc(io, key);
  session_putc(io, '\n');
}

}  // namespace

OutputKey term_putc(Io& io, int ch) {
  OutputKey key = 0;
  if (ch == '\t') {
    for (int i = 0; i < 8 && !key; ++i) key = session_putc(io, ' ');
  } else {
    key = session_putc(io, ch);
  }
  if (key) echo_key(io, key);
  return key;
}

namespace {

// Runs of the text where they can be taken, term_putc elsewhere; a key that
// comes back is echoed and, when `stop_at_key`, ends the text.
OutputKey write_runs(Io& io, std::string_view text, bool stop_at_key) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size();
  while (n > 0) {
    OutputKey key = 0;
    size_t taken = session_put_run(io, p, n, &key);
    if (taken == 0) {
      key = term_putc(io, *p);
      taken = 1;
    } else if (key) {
      echo_key(io, key);
    }
    if (key && stop_at_key) return key;
    p += taken;
    n -= taken;
  }
  return 0;
}

}  // namespace

OutputKey term_write(Io& io, std::string_view text) { return write_runs(io, text, true); }

void term_write_through(Io& io, std::string_view text) { write_runs(io, text, false); }

OutputKey term_puts(Io& io, const char* text) {
  // One character at a time: a prompt stops at the very character at which
  // a key typed ahead is seen.
  if (!text) return 0;
  while (*text) {
    OutputKey key = term_putc(io, static_cast<unsigned char>(*text++));
    if (key) return key;
  }
  return 0;
}

OutputKey term_vprintf(Io& io, const char* format, va_list args) {
  // The print buffer holds 511 characters; a longer text is cut there.
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return term_puts(io, buffer);
}

OutputKey term_printf(Io& io, const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputKey key = term_vprintf(io, format, args);
  va_end(args);
  return key;
}

void term_erase_line(Io& io) {
  Console& c = io.console;
  while (c.cursor_col() > c.window_left()) {
    int before = c.cursor_col();
    term_putc(io, 8);
    term_putc(io, ' ');
    term_putc(io, 8);
    // An output filter or mask can keep the cursor from moving back.
    if (c.cursor_col() >= before) break;
  }
}

}  // namespace marlin
