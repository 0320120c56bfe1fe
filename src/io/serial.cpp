#include "io/serial.h"

#include <cstring>

#include "io/io.h"
#include "platform/line_errors.h"

namespace marlin {

namespace {

// One BIOS tick in milliseconds, rounded up so that a wait covers a tick.
constexpr int TICK_MS = 55;
// On a line that takes output as fast as it comes (a socket): queued output
// beyond the high water makes serial_putc wait; it is pushed out at once
// beyond the push size, else at least once a tick; and the queue is looked
// at every STREAM_CHECK characters. Each push is a system call that wakes
// the reader, and nothing waits for a piece of text but the line itself:
// large pieces, while a key typed meanwhile is still seen at every push
// (well within a millisecond at the speed such a line takes them).
constexpr size_t STREAM_HIGH_WATER = 65536;
constexpr size_t STREAM_PUSH_AT = 32768;
constexpr uint32_t STREAM_CHECK = 1024;
// The most a line with a pace (about a second of characters) pushes at once.
constexpr size_t OUTPUT_PUSH_AT = 4096;
// Close gives up waiting for output that has not moved for this long.
constexpr uint32_t CLOSE_STALL_TICKS = 182;  // about 10 seconds
constexpr uint32_t CLOSE_STEP_TICKS = 9;     // about half a second

void push(SerialPort* p) {
  p->line->pump();
  p->last_pump_tick = p->clock->ticks();
  p->pending_after_push = p->line->output_pending();
}

// Blocks for at most `ms` after a push, waking early when the line has
// input or, while output is queued, can take more. A line that must be
// looked at for its status brings the wait back within a tick.
void wait_pushed(SerialPort* p, int64_t ms) {
  int out_fd = -1;
  if (p->line->output_pending() > 0) {
    out_fd = p->line->output_fd();
    if (ms > TICK_MS) ms = TICK_MS;
  }
  int poll_ms = p->line->status_poll_ms();
  if (poll_ms >= 0 && ms > poll_ms) ms = poll_ms;
  if (ms < 1) ms = 1;
  int fd = p->line->input_fd();
  p->clock->wait_for_io(&fd, 1, out_fd, static_cast<int>(ms));
  p->line->refresh();
}

void wait_line(SerialPort* p, int64_t ms) {
  push(p);
  wait_pushed(p, ms);
}

// Output still to be sent, with what the line's driver holds.
size_t backlog(const SerialPort* p) { return p->line->output_pending() + p->line->output_in_transit(); }

// Pushes output and, unless that brought what is still to be sent below
// `below`, waits (at most a tick) for the line to take more.
void wait_for_room(SerialPort* p, size_t below) {
  push(p);
  if (backlog(p) < below) return;
  wait_pushed(p, TICK_MS);
}

// Waits on the line until input comes or the timer runs out.
void wait_timer(SerialPort* p, TickTimer& t) { wait_line(p, p->clock->ms_until_ticks(tick_timer_left(*p->clock, t))); }

bool usable(const SerialPort* p) { return p && p->line && p->clock; }

// Output batches for the line: large ones on a line that takes output as
// fast as it comes, about a second of characters on a line with a pace.
void size_output(SerialPort* p) {
  size_t limit = p->line->output_limit();
  if (limit == 0) {
    p->high_water = STREAM_HIGH_WATER;
    p->push_at = STREAM_PUSH_AT;
    p->check_mask = STREAM_CHECK - 1;
    p->paced = false;
    return;
  }
  p->paced = true;
  p->high_water = limit;
  p->push_at = limit / 2 < OUTPUT_PUSH_AT ? (limit / 2 > 0 ? limit / 2 : 1) : OUTPUT_PUSH_AT;
  uint32_t step = 64;
  while (step > 1 && step > p->push_at) step /= 2;
  p->check_mask = step - 1;
}

std::unique_ptr<SerialPort> make_port(Clock& clock, Line* line, int port_number) {
  auto p = std::make_unique<SerialPort>();
  p->port_number = port_number;
  p->clock = &clock;
  p->line = line;
  p->errors = dynamic_cast<LineErrorReport*>(line);
  p->last_pump_tick = clock.ticks();
  size_output(p.get());
  return p;
}

// Register 15 on the line: the lines it clears drop, those it sets stay up
// (and a backend that holds them across close is told so).
void apply_close_control(SerialPort* p) {
  bool dtr = (p->control_at_close & CONTROL_DTR) != 0;
  bool rts = (p->control_at_close & CONTROL_RTS) != 0;
  bool known = p->line_control >= 0;
  if (!known || ((p->line_control & CONTROL_DTR) != 0) != dtr) p->line->set_dtr(dtr);
  if (!known || ((p->line_control & CONTROL_RTS) != 0) != rts) p->line->set_rts(rts);
  if (dtr) p->line->keep_call_at_close();
  p->line->pump();
}

// Waits until queued output has left, tick by tick, as long as it keeps
// moving and the line has not ended. False when it stopped moving.
bool wait_output_gone(SerialPort* p, uint32_t step_ticks, uint32_t stall_ticks) {
  TickTimer stall;
  tick_timer_start(*p->clock, stall, stall_ticks);
  size_t last = p->line->output_pending();
  while (p->line->output_pending() > 0) {
    TickTimer step;
    tick_timer_start(*p->clock, step, step_ticks);
    while (p->line->output_pending() > 0 && !tick_timer_expired(*p->clock, step)) wait_for_room(p, 1);
    size_t now = p->line->output_pending();
    if (now < last) {
      last = now;
      tick_timer_start(*p->clock, stall, stall_ticks);
    } else if (tick_timer_expired(*p->clock, stall)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool serial_speed_supported(long speed) {
  switch (speed) {
    case 110: case 150: case 300: case 600: case 1200:
    case 2400: case 4800: case 9600: case 19200:
    case 38400: case 57600: case 115200:
      return true;
    default:
      return false;
  }
}

SerialPort::~SerialPort() {
  // Only a line the port owns: a borrowed one may already be gone.
  if (line && owned_line) apply_close_control(this);
}

std::unique_ptr<SerialPort> serial_open(Clock& clock, const LineOpener& open_line, int port_number,
                                        int* status) {
  auto fail = [&](int s) -> std::unique_ptr<SerialPort> {
    if (status) *status = s;
    return nullptr;
  };
  if (port_number < 1 || port_number > 2 || !open_line) return fail(SERIAL_NO_PORT);
  std::unique_ptr<Line> line = open_line(port_number);
  if (!line) return fail(SERIAL_OPEN_FAILED);
  auto p = serial_open_owned(clock, std::move(line), port_number);
  if (status) *status = SERIAL_OK;
  return p;
}

std::unique_ptr<SerialPort> serial_open_line(Clock& clock, Line& line, int port_number) {
  return make_port(clock, &line, port_number);
}

std::unique_ptr<SerialPort> serial_open_owned(Clock& clock, std::unique_ptr<Line> line,
                                              int port_number) {
  if (!line) return nullptr;
  auto p = make_port(clock, line.get(), port_number);
  p->owned_line = std::move(line);
  return p;
}

int serial_close(std::unique_ptr<SerialPort>& port) {
  if (!port) return -1;
  SerialPort* p = port.get();
  int status = SERIAL_OK;
  if (usable(p)) {
    bool moving = wait_output_gone(p, CLOSE_STEP_TICKS, CLOSE_STALL_TICKS);
    apply_close_control(p);
    // The control change itself must reach the line before it closes.
    if (moving) wait_output_gone(p, 1, 18);
  }
  p->line = nullptr;  // register 15 is applied; the destructor must not again
  port.reset();
  return status;
}

int serial_status(const SerialPort* port) { return port ? port->status : SERIAL_NO_PORT; }

int serial_set_speed(SerialPort* port, long speed) {
  if (!usable(port)) return SERIAL_NO_PORT;
  const LineParams& lp = port->params;
  if (!serial_speed_supported(speed) || lp.parity < 0 || lp.parity > 2 || lp.data_bits < 5 ||
      lp.data_bits > 8 || lp.stop_bits < 1 || lp.stop_bits > 2 || lp.break_ms < 1 ||
      lp.break_ms > 255) {
    return SERIAL_BAD_PARAMETER;
  }
  if (!port->line->set_speed(speed)) return SERIAL_BAD_PARAMETER;
  port->params.speed = speed;
  size_output(port);
  return SERIAL_OK;
}

int serial_set_control(SerialPort* port, int reg, int value) {
  if (!usable(port)) return SERIAL_NO_PORT;
  if (reg == MODEM_CONTROL) {
    port->last_control = value;
    port->line_control = value & (CONTROL_DTR | CONTROL_RTS);
    port->line->set_dtr((value & CONTROL_DTR) != 0);
    port->line->set_rts((value & CONTROL_RTS) != 0);
    port->line->pump();
    return SERIAL_OK;
  }
  if (reg == MODEM_CONTROL_AT_CLOSE) {
    port->last_control = value;
    port->control_at_close = value & (CONTROL_DTR | CONTROL_RTS);
    return SERIAL_OK;
  }
  return SERIAL_BAD_PARAMETER;
}

void serial_send_break(SerialPort* port) {
  if (!usable(port)) return;
  port->line->pump();
  port->line->send_break(port->params.break_ms);
}

int serial_carrier(SerialPort* port) {
  if (!usable(port)) return 0;
  // Asked before every character of output: the line is asked again only
  // when its status may have changed since.
  Line& line = *port->line;
  uint32_t g = line.status_generation();
  if (g == 0 || g != port->carrier_generation) {
    port->carrier_seen = line.carrier();
    port->carrier_generation = line.status_generation();  // after its look
  }
  return port->carrier_seen ? -1 : 0;
}

bool serial_line_lost(SerialPort* port) { return usable(port) && port->line->lost(); }

void serial_call_ended(SerialPort* port) {
  if (usable(port)) port->line->call_ended();
}

namespace {

// A receive error reported by the line: what was received with it cannot be
// trusted and is thrown away, and the report is taken, so that it cannot
// throw away a good character that comes later. True when there was one.
bool receive_error(SerialPort* port) {
  if (!port->errors || !port->errors->take_receive_error()) return false;
  port->held = -1;
  port->line->discard_input();
  port->errors->take_receive_error();
  port->status = SERIAL_RECEIVE_ERROR;
  return true;
}

// Moves one received character into `held` unless one is held already;
// the line is asked first, so that an error reported with the bytes just
// taken in is seen before any of them is handed out. False on an error.
bool hold_next(SerialPort* port) {
  if (port->held < 0) {
    uint8_t b;
    if (port->line->read(&b, 1) == 1) port->held = b;
  }
  return !receive_error(port);
}

}  // namespace

int serial_rx_ready(SerialPort* port) {
  if (!usable(port)) return 0;
  // Asked at every other character of output: a line that knows nothing
  // can be waiting is not called.
  if (port->held < 0 && !port->line->input_possible()) {
    port->status = SERIAL_NO_CHAR;
    return 0;
  }
  if (!hold_next(port)) return 0;
  port->status = port->held >= 0 ? SERIAL_OK : SERIAL_NO_CHAR;
  return port->held >= 0 ? 1 : 0;
}

int serial_getc(SerialPort* port) {
  if (!usable(port)) return -1;
  if (!hold_next(port)) return -1;
  if (port->held >= 0) {
    int c = port->held;
    port->held = -1;
    port->status = SERIAL_OK;
    return c;
  }
  port->status = SERIAL_NO_CHAR;
  return -1;
}

int serial_getc_timed(SerialPort* port, uint32_t ticks) {
  if (!usable(port)) return -1;
  TickTimer t;
  tick_timer_start(*port->clock, t, ticks);
  for (;;) {
    int c = serial_getc(port);
    if (c >= 0) return c;
    if (port->status == SERIAL_RECEIVE_ERROR) return -1;
    if (tick_timer_expired(*port->clock, t)) return -1;
    wait_timer(port, t);
  }
}

int serial_drain_quiet(SerialPort* port, int n, int quiet_ms) {
  if (!usable(port)) return n > 0 ? n : 0;
  for (int i = 0; i < n; ++i) {
    int c = serial_getc(port);
    // One wait: a wake-up without a character (the line's own signals) ends
    // the quiet as well as the time does.
    if (c < 0 && port->status != SERIAL_RECEIVE_ERROR) {
      wait_line(port, quiet_ms);
      c = serial_getc(port);
    }
    if (c < 0) return n - i;
  }
  return 0;
}

void serial_unget(SerialPort* port, int ch) {
  if (usable(port) && ch >= 0) port->held = ch & 0xFF;
}

int serial_drain(SerialPort* port, int n) {
  for (int i = 0; i < n; ++i) {
    if (serial_getc_timed(port, 2) < 0) return n - i;
  }
  return 0;
}

int serial_read_block(SerialPort* port, uint8_t* buffer, int n) {
  if (!usable(port)) return 0;
  if (!buffer || n <= 0) return 0;
  TickTimer t;
  tick_timer_start(*port->clock, t, 18);
  for (;;) {
    size_t got = 0;
    if (port->held >= 0) {
      buffer[got++] = static_cast<uint8_t>(port->held);
      port->held = -1;
    }
    got += port->line->read(buffer + got, static_cast<size_t>(n) - got);
    if (receive_error(port)) return 0;
    if (got > 0) {
      port->status = SERIAL_OK;
      return static_cast<int>(got);
    }
    if (tick_timer_expired(*port->clock, t)) {
      port->status = SERIAL_NO_CHAR;
      return 0;
    }
    wait_timer(port, t);
  }
}

void serial_flush(SerialPort* port) {
  if (!usable(port)) return;
  port->held = -1;
  port->line->discard_input();
  port->line->discard_output();
  port->pending_after_push = 0;
}

namespace {

// After `n` characters were queued, at most up to the next check point:
// the line and the clock are asked only when the count reaches a multiple
// of check_mask + 1.
void after_queued(SerialPort* port, size_t n) {
  port->put_count += static_cast<uint32_t>(n);
  if ((port->put_count & port->check_mask) != 0) return;
  Line& line = *port->line;
  // A push when a batch has been queued since the last one, or once a tick.
  // What a full line would not take at the last push does not count, so
  // that a line that does not keep up is not tried again every few
  // characters.
  size_t pending = line.output_pending();
  uint32_t now = port->clock->ticks();
  if (pending < port->pending_after_push + port->push_at && now == port->last_pump_tick) return;
  push(port);
  // A line that does not keep up holds the sender back, as long as there is
  // someone at the other end to take it.
  while (backlog(port) >= port->high_water && line.carrier()) wait_for_room(port, port->high_water);
}

}  // namespace

void serial_putc(SerialPort* port, int ch) {
  if (!usable(port)) return;
  uint8_t b = static_cast<uint8_t>(ch);
  port->line->write(&b, 1);
  after_queued(port, 1);
}

void serial_write(SerialPort* port, const uint8_t* data, size_t n) {
  if (!usable(port)) return;
  // In pieces that end at the check points, so that the line is pushed and
  // the sender held back at the same counts as one character at a time.
  while (n > 0) {
    size_t room = port->check_mask + 1 - (port->put_count & port->check_mask);
    size_t take = n < room ? n : room;
    port->line->write(data, take);
    after_queued(port, take);
    data += take;
    n -= take;
  }
}

void serial_puts(SerialPort* port, const char* text) {
  if (!text) return;
  serial_write(port, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

void serial_pump(SerialPort* port) {
  if (!usable(port)) return;
  port->line->pump();
  port->last_pump_tick = port->clock->ticks();
  port->pending_after_push = port->line->output_pending();
}

size_t serial_output_pending(SerialPort* port) {
  return usable(port) ? port->line->output_pending() : 0;
}

}  // namespace marlin
