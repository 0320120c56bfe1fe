#include "session/port.h"

#include "io/io.h"
#include "io/hang_up.h"
#include "io/serial.h"
#include "log/syslog.h"
#include "session/bbs.h"
#include "session/fatal.h"

namespace marlin {

void port_open(Bbs& bbs) {
  int n = bbs.session.com_port;
  if (n != 1 && n != 2) fatal_error(bbs, "Communications port must be COM1 or COM2");
  // A port still open from an earlier wait is closed first: one port at a time.
  if (bbs.io.port) port_close(bbs);
  int status = SERIAL_OK;
  session_set_port(bbs.io, serial_open(bbs.clock, bbs.open_line, n, &status));
  if (!bbs.io.port) {
    local_clear(bbs.io);
    report_printf(bbs, "Fatal Error: %d: Can't open communications port\n", status);
    bbs.fatal_message = std::to_string(status) + ": Can't open communications port";
    program_exit(bbs, 0);
  }
  reset_options(bbs.io);
}

void port_close(Bbs& bbs) {
  if (!bbs.io.port) return;
  // Closing frees the port: the I/O layer has none from here on.
  int status = serial_close(bbs.io.port);
  if (status != SERIAL_OK) {
    local_clear(bbs.io);
    report_printf(bbs, "Fatal Error: %d: Can't close communications port\n", status);
    bbs.fatal_message = std::to_string(status) + ": Can't close communications port";
    program_exit(bbs, 0);
  }
}

void hang_up(Bbs& bbs) {
  if (!bbs.io.port) return;
  modem_hang_up(bbs.io, bbs.io.port.get());
}

}  // namespace marlin
