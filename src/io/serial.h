// The serial port layer: the one open port of the run and the
// character-level operations the rest of the system uses on it, over
// whichever line backend carries the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/line.h"

namespace marlin {

// Line parameters as handed to the port, with their values at open.
struct LineParams {
  long speed = 2400;
  int parity = 0;
  int data_bits = 8;
  int stop_bits = 1;
  int switches[5] = {0, 0, 0, 0, 0};
  int break_ms = 255;
};

constexpr int MODEM_CONTROL = 13;           // bit 0 DTR, bit 1 RTS, now
constexpr int MODEM_CONTROL_AT_CLOSE = 15;  // the same bits, applied at close

constexpr int SERIAL_OK = 0;
constexpr int SERIAL_NO_CHAR = 10;
constexpr int SERIAL_NO_MEMORY = 11;
constexpr int SERIAL_NO_PORT = 2;

struct SerialPort {
  int port_number = 1;
  LineParams params;
  int last_control = 0;
  int control_at_close = 0;  // register 15; 0 = DTR and RTS drop at close
  Clock* clock = nullptr;
  Line* line = nullptr;                // the line in use
  std::unique_ptr<Line> owned_line;    // set when the port owns its line
  int status = SERIAL_OK;              // status of the last request
  int held = -1;                       // one received byte read ahead
};

// Opens a port over a given line (tests, and the backends' factory).
std::unique_ptr<SerialPort> serial_open_line(Clock& clock, Line& line, int port_number);

int serial_carrier(SerialPort* port);   // -1 when carrier is present, else 0
int serial_rx_ready(SerialPort* port);  // 1 if a received character waits
int serial_getc(SerialPort* port);      // one received character, -1 if none
void serial_putc(SerialPort* port, int ch);
void serial_puts(SerialPort* port, const char* text);
// Pushes queued output toward the line without waiting.
void serial_pump(SerialPort* port);

}  // namespace marlin
