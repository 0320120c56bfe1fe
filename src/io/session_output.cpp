// One character out: to the local screen through the renderer and, when a
// port is registered, to the caller with the caller's line ends, NULs, mask,
// case and graphics rules. Escape sequences reach only ANSI callers, whole.
#include "io/io_internal.h"
#include "io/serial.h"
#include "platform/cp437.h"

namespace marlin {

namespace {

void send_line_end(Io& io, bool line_feed) {
  if (!caller_present(io)) return;
  serial_putc(io.port.get(), '\r');
  for (int i = 0; i < io.out.nulls; ++i) serial_putc(io.port.get(), 0);
  if (line_feed) serial_putc(io.port.get(), '\n');
}

bool is_control(int ch) { return ch < 32 || ch == 127; }

}  // namespace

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
