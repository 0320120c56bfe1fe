#include "io/serial.h"

namespace marlin {

std::unique_ptr<SerialPort> serial_open_line(Clock& clock, Line& line, int port_number) {
  auto p = std::make_unique<SerialPort>();
  p->port_number = port_number;
  p->clock = &clock;
  p->line = &line;
  return p;
}

int serial_carrier(SerialPort* port) {
  if (!port || !port->line) return 0;
  return port->line->carrier() ? -1 : 0;
}

int serial_rx_ready(SerialPort* port) {
  if (!port || !port->line) return 0;
  // A byte is read ahead and held, so that the question does not lose it.
  if (port->held >= 0) return 1;
  uint8_t b;
  if (port->line->read(&b, 1) == 1) {
    port->held = b;
    return 1;
  }
  return 0;
}

int serial_getc(SerialPort* port) {
  if (!port || !port->line) return -1;
  if (port->held >= 0) {
    int c = port->held;
    port->held = -1;
    port->status = SERIAL_OK;
    return c;
  }
  uint8_t b;
  if (port->line->read(&b, 1) == 1) {
    port->status = SERIAL_OK;
    return b;
  }
  port->status = SERIAL_NO_CHAR;
  return -1;
}

void serial_putc(SerialPort* port, int ch) {
  if (!port || !port->line) return;
  uint8_t b = static_cast<uint8_t>(ch);
  port->line->write(&b, 1);
}

void serial_puts(SerialPort* port, const char* text) {
  if (!text) return;
  while (*text) serial_putc(port, static_cast<unsigned char>(*text++));
}

void serial_pump(SerialPort* port) {
  if (port && port->line) port->line->pump();
}

}  // namespace marlin
