// One character out: to the local screen through the renderer and, when a
// port is registered, to the caller with the caller's line ends, NULs, mask,
// case and graphics rules. Escape sequences reach only ANSI callers, whole.
#include <cstring>

#include "io/io_internal.h"
#include "io/serial.h"
#include "platform/cp437.h"

namespace marlin {

namespace {

void send_line_end(Io& io, bool line_feed) {
  if (!caller_present(io)) return;
  // CR, the NULs and LF in one piece (as many serial_putc would send them).
  uint8_t end[64];
  size_t n = 0;
  end[n++] = '\r';
  for (int i = 0; i < io.out.nulls; ++i) {
    if (n == sizeof end) {
      serial_write(io.port.get(), end, n);
      n = 0;
    }
    end[n++] = 0;
  }
  if (n == sizeof end) {
    serial_write(io.port.get(), end, n);
    n = 0;
  }
  if (line_feed) end[n++] = '\n';
  serial_write(io.port.get(), end, n);
}

bool is_control(int ch) { return ch < 32 || ch == 127; }

// The most characters of one run: the key check comes at least this often.
constexpr size_t MAX_RUN = 128;

// A character a run takes: shown and sent as it is, with nothing to act on.
bool is_plain(uint8_t ch) { return ch >= 32 && ch != 127; }

// Text is looked at eight bytes at a time (a word, in the machine's order).
constexpr uint64_t ONES = 0x0101010101010101ULL;
constexpr uint64_t HIGHS = 0x8080808080808080ULL;

uint64_t word_at(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Whether a word holds a character that is not plain: one below 32 (the
// high bit of each byte of w - 32 that borrowed, where w's was clear) or
// 127 (a zero byte of w ^ 127).
bool word_has_control(uint64_t w) {
  uint64_t del = w ^ (ONES * 127);
  return (((w - ONES * 32) & ~w) | ((del - ONES) & ~del)) & HIGHS;
}

// How many of the first n characters are plain.
size_t plain_prefix(const uint8_t* text, size_t n) {
  size_t i = 0;
  while (i + 8 <= n && !word_has_control(word_at(text + i))) i += 8;
  while (i < n && is_plain(text[i])) ++i;
  return i;
}

// Whether any of n characters is a PC character (128..255).
bool any_high(const uint8_t* text, size_t n) {
  uint64_t acc = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) acc |= word_at(text + i);
  for (; i < n; ++i) acc |= text[i];
  return (acc & HIGHS) != 0;
}

// Whether runs may be taken at all: a filter, the mask and a delay act on
// each character, and a sequence under way is finished one by one.
bool runs_possible(const Io& io) {
  return !io.out.filter && !io.out.mask && io.out.char_delay <= 0 && !io.screen.ansi.in_sequence;
}

// The key check after a run: both sides, as the characters would have.
OutputKey run_key_check(Io& io) {
  if (!io.out.key_check) return 0;
  OutputKey key = output_key_check(io);
  return key ? key : output_key_check(io);
}

// Plain characters, at most MAX_RUN: on the screen in one piece and to the
// caller in one write, in the caller's character set.
void put_plain(Io& io, const uint8_t* text, size_t n) {
  uint8_t attr = make_attr(current_foreground(io), io.screen.bg & 7);
  io.console.tty_write_text(text, n, attr);
  io.screen.ansi.last = text[n - 1];
  io.screen.ansi.status = AnsiStatus::idle;
  if (!caller_present(io)) return;
  SerialPort* port = io.port.get();
  bool upper = !io.out.ansi && io.out.upper_case;
  // Plain ASCII, or PC bytes for a caller who takes them, go as they are.
  if (!upper && ((io.out.ibm_graphics && !io.caller.utf8) || !any_high(text, n))) {
    serial_write(port, text, n);
    return;
  }
  uint8_t out[MAX_RUN * 3];  // a PC character is at most 3 bytes of UTF-8
  size_t len = 0;
  if (!io.out.ibm_graphics) {
    // PC characters as '*', looked for a word at a time.
    std::memcpy(out, text, n);
    for (size_t i = 0; i < n; i += 8) {
      if (i + 8 <= n && !upper && (word_at(text + i) & HIGHS) == 0) continue;
      for (size_t k = i; k < i + 8 && k < n; ++k) {
        uint8_t c = text[k];
        out[k] = c > 127 ? '*' : upper ? static_cast<uint8_t>(ascii_upper(c)) : c;
      }
    }
    len = n;
  } else if (!io.caller.utf8) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(ascii_upper(text[i]));
    len = n;
  } else {
    const Cp437Utf8Table& utf8 = cp437_utf8_table();
    for (size_t i = 0; i < n; ++i) {
      uint8_t c = text[i];
      if (c <= 127) {
        out[len++] = upper ? static_cast<uint8_t>(ascii_upper(c)) : c;
      } else {
        for (uint8_t k = 0; k < utf8.size[c]; ++k) out[len++] = utf8.bytes[c][k];
      }
    }
  }
  serial_write(port, out, len);
}

// ESC [ and what follows up to the final letter, while the characters are
// printable ones; the number taken. Left inside the sequence when it does
// not end in them.
size_t put_sequence(Io& io, const uint8_t* text, size_t n) {
  size_t i = ansi_render_sequence(io, text, n);
  AnsiParser& a = io.screen.ansi;
  if (a.status == AnsiStatus::completed) {
    if (io.out.ansi && caller_present(io)) {
      uint8_t out[2 + sizeof a.text];
      size_t len = static_cast<size_t>(a.count);
      out[0] = 27;
      out[1] = '[';
      std::memcpy(out + 2, a.text, len);
      serial_write(io.port.get(), out, len + 2);
    }
    a.status = AnsiStatus::idle;
  }
  return i;
}

}  // namespace

size_t session_put_run(Io& io, const uint8_t* text, size_t n, OutputKey* key) {
  *key = 0;
  if (n == 0 || !runs_possible(io)) return 0;
  size_t taken = 0;
  if (text[0] == 27) {
    if (n < 2 || text[1] != '[') return 0;
    taken = put_sequence(io, text, n);
  } else {
    if (!is_plain(text[0]) || (text[0] == '[' && io.screen.ansi.last == 27)) return 0;
    taken = plain_prefix(text, n < MAX_RUN ? n : MAX_RUN);
    put_plain(io, text, taken);
  }
  flush_runs_if_tick_passed(io, taken);
  if (io.screen.ansi.status != AnsiStatus::in_sequence) *key = run_key_check(io);
  return taken;
}

bool caller_present(const Io& io) { return io.port && serial_carrier(io.port.get()) != 0; }

OutputKey session_putc(Io& io, int ch) {
  ch &= 0xFF;
  bool send = !io.out.filter || !io.out.filter_set || in_set(io.out.filter_set, ch);
  OutputKey more_answer = 0;

  if (ch == '\n') {
    io.pacing.line_since_key = true;
    if (io.port) send_line_end(io, io.out.line_feeds != 0);
    ansi_render(io, '\n');
    more_answer = more_check(io);
    session_supervise(io);
    send = false;
  } else if (ch == '\r' && io.port) {
    // The caller's CR alone; the local screen only moves at a new line.
    send_line_end(io, false);
    send = false;
  }

  if (send) {
    if (io.out.mask && !is_control(ch)) ch = '*';
    if (io.out.char_delay > 0) io.clock.sleep_ms(2 * io.out.char_delay);
    int c = ansi_render(io, ch);
    if (c > ' ' && c != 127 && io.pacing.line_since_key) io.pacing.unseen_output = true;
    if (!io.out.ansi && io.out.upper_case) c = ascii_upper(c);
    if (caller_present(io)) {
      if (io.screen.ansi.status == AnsiStatus::completed && io.out.ansi) {
        serial_putc(io.port.get(), 27);
        serial_putc(io.port.get(), '[');
        serial_puts(io.port.get(), io.screen.ansi.text);
      } else if (c != 0 && c != 27) {
        if (c > 127 && !io.out.ibm_graphics) {
          serial_putc(io.port.get(), '*');
        } else if (c > 127 && io.caller.utf8) {
          for (unsigned char b : cp437_utf8(static_cast<uint8_t>(c))) serial_putc(io.port.get(), b);
        } else {
          serial_putc(io.port.get(), c);
        }
      }
    }
    if (io.screen.ansi.status == AnsiStatus::completed) io.screen.ansi.status = AnsiStatus::idle;
  }
  flush_if_tick_passed(io);

  if (!io.out.key_check || io.screen.ansi.status == AnsiStatus::in_sequence) return 0;
  if (more_answer) return input_filter_passes(io, more_answer) ? more_answer : 0;
  return output_key_check(io);
}

OutputKey output_key_check(Io& io) {
  bool port_side = io.caller.output_poll_port && io.port;
  io.caller.output_poll_port = !io.caller.output_poll_port;
  // The sysop's keyboard is read once a flush; keys already read wait.
  if (!port_side) {
    if (!io.pacing.console_look && !io.console.key_queued()) return 0;
    io.pacing.console_look = false;
  }
  bool extended = false;
  int key = poll_one_side(io, port_side, &extended);
  if (!key) return 0;
  key = pause_handling(io, key);
  if (!key) return 0;
  if (!extended) key = convert_key(io, key);
  if (!input_filter_passes(io, key)) return 0;
  output_seen(io);
  return key;
}

void session_puts(Io& io, const char* text) {
  if (!text) return;
  while (*text) session_putc(io, static_cast<unsigned char>(*text++));
}

}  // namespace marlin
