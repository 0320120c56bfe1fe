// The serial port layer: the one open port of the run and the
// character-level operations the rest of the system uses on it, over
// whichever line backend carries the caller. Every wait here blocks on the
// line for at most one tick at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/line.h"

namespace marlin {

class LineErrorReport;

// Line parameters as handed to the port, with their values at open.
struct LineParams {
  long speed = 2400;
  int parity = 0;      // 0 none, 1 odd, 2 even
  int data_bits = 8;   // 5..8
  int stop_bits = 1;   // 1..2
  int switches[5] = {0, 0, 0, 0, 0};
  int break_ms = 255;  // 1..255
};

constexpr int MODEM_CONTROL = 13;           // bit 0 DTR, bit 1 RTS, now
constexpr int MODEM_CONTROL_AT_CLOSE = 15;  // the same bits, applied at close
constexpr int CONTROL_DTR = 0x01;
constexpr int CONTROL_RTS = 0x02;

// Status numbers of port requests.
constexpr int SERIAL_OK = 0;
constexpr int SERIAL_NO_PORT = 2;         // no such port (only COM1 and COM2), or none configured
constexpr int SERIAL_OPEN_FAILED = 3;     // the line behind the port could not be opened
constexpr int SERIAL_BAD_PARAMETER = 4;   // a speed or line parameter the port does not take
constexpr int SERIAL_RECEIVE_ERROR = 5;   // framing, parity, break or overrun on receive
constexpr int SERIAL_NO_CHAR = 10;        // no character waiting
constexpr int SERIAL_NO_MEMORY = 11;

// Speeds the port takes.
bool serial_speed_supported(long speed);

// Makes the line of a COM port (1 or 2); null when it cannot be made.
using LineOpener = std::function<std::unique_ptr<Line>(int com_port)>;

struct SerialPort {
  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  // A port given up without serial_close still applies register 15 to the
  // line it owns, so that unwinding never leaves a call up by accident.
  ~SerialPort();

  int port_number = 1;
  LineParams params;
  int last_control = 0;      // the value last given to serial_set_control
  int control_at_close = 0;  // register 15; 0 = DTR and RTS drop at close
  int line_control = -1;     // register 13 as last set; -1 = never set
  Clock* clock = nullptr;
  Line* line = nullptr;                // the line in use
  std::unique_ptr<Line> owned_line;    // set when the port owns its line
  LineErrorReport* errors = nullptr;   // the line's receive-error report, if it has one
  int status = SERIAL_OK;              // status of the last request
  int held = -1;                       // one received byte read ahead
  uint32_t last_pump_tick = 0;
  uint32_t put_count = 0;              // characters queued, for pacing the pushes
  size_t pending_after_push = 0;
  // Carrier as the line last answered it, and the line's status count then.
  bool carrier_seen = false;
  uint32_t carrier_generation = 0;       // output the line had not taken at the last push
  // Output batches, sized for the line (serial_putc): the sender is held
  // back once this much is under way, pushes come every push_at characters
  // and the queue is looked at every check_mask + 1.
  size_t high_water = 0;
  size_t push_at = 0;
  uint32_t check_mask = 63;
  bool paced = false;                  // the line sends at a pace of its own
  bool escape_logged = false;          // a hang-up needed the escape sequence (logged)
  bool hang_up_failure_logged = false; // a hang-up failed (logged)
};

// Opens port n through `open_line`. On failure returns null and, when
// `status` is given, stores the reason there (SERIAL_NO_PORT for a port
// number other than 1 or 2 or no opener, SERIAL_OPEN_FAILED when the line
// could not be made).
std::unique_ptr<SerialPort> serial_open(Clock& clock, const LineOpener& open_line, int port_number,
                                        int* status = nullptr);
// Opens a port over a given line that the caller keeps (tests).
std::unique_ptr<SerialPort> serial_open_line(Clock& clock, Line& line, int port_number);
// Opens a port that owns `line` (null line: null port).
std::unique_ptr<SerialPort> serial_open_owned(Clock& clock, std::unique_ptr<Line> line,
                                              int port_number);

// Waits for queued output to leave, applies register 15, closes the line and
// frees the port. -1 when there is no port, else the status.
int serial_close(std::unique_ptr<SerialPort>& port);
// The status of the port's last request.
int serial_status(const SerialPort* port);

int serial_set_speed(SerialPort* port, long speed);
int serial_set_control(SerialPort* port, int reg, int value);
void serial_send_break(SerialPort* port);

int serial_carrier(SerialPort* port);   // -1 when carrier is present, else 0
// True when the line's far end has gone and opening the port anew may
// reach it again (a modem over a socket that restarted).
bool serial_line_lost(SerialPort* port);
// Tells the line that the modem has ended the call at the host's command.
void serial_call_ended(SerialPort* port);
int serial_rx_ready(SerialPort* port);  // 1 if a received character waits
int serial_getc(SerialPort* port);      // one received character, -1 if none
int serial_getc_timed(SerialPort* port, uint32_t ticks);  // -1 on time-out
// Puts one character taken too many back in front of the input.
void serial_unget(SerialPort* port, int ch);
// Reads up to n characters, each within 2 ticks of the last; how many did
// not come (0 = all came).
int serial_drain(SerialPort* port, int n);
// Throws away what has come, up to n characters, each waited for at most
// `quiet_ms` after the last: what the far end had sent before is gone once it
// has been quiet that long. How many of the n did not come.
int serial_drain_quiet(SerialPort* port, int n, int quiet_ms);
// Up to n characters that come within 18 ticks; 0 when none. Not terminated.
int serial_read_block(SerialPort* port, uint8_t* buffer, int n);
void serial_flush(SerialPort* port);
void serial_putc(SerialPort* port, int ch);
void serial_puts(SerialPort* port, const char* text);
// Queues n characters, paced and pushed as n serial_putc would be, in
// pieces between the points at which those look at the line.
void serial_write(SerialPort* port, const uint8_t* data, size_t n);
// Pushes queued output toward the line without waiting.
void serial_pump(SerialPort* port);
// Bytes queued for the line and not yet sent.
size_t serial_output_pending(SerialPort* port);
// Whether the port's line sends at a pace (a serial line at its speed),
// rather than taking output as fast as it comes.
inline bool serial_paced(const SerialPort* port) { return port && port->paced; }

}  // namespace marlin
