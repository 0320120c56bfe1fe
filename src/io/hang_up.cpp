#include "io/hang_up.h"

#include "io/modem.h"

namespace marlin {

namespace {

void log_line(Io& io, const char* text) {
  if (io.syslog) io.syslog(text);
}

// Lets `ticks` pass, throwing away what arrives (the call is being ended);
// stops early once carrier is gone when `until_no_carrier`.
void pass_ticks(Io& io, SerialPort* port, uint32_t ticks, bool until_no_carrier) {
  TickTimer t;
  tick_timer_start(io.clock, t, ticks);
  while (!tick_timer_expired(io.clock, t)) {
    if (until_no_carrier && !serial_carrier(port)) return;
    serial_getc_timed(port, 1);
  }
}

// The escape sequence with its guard times; true when the modem answered
// OK, that is, it is in command mode now.
bool escape_to_command_mode(Io& io, SerialPort* port) {
  serial_flush(port);  // what was still queued for the caller would break the silence
  pass_ticks(io, port, HANG_UP_GUARD_TICKS, false);
  serial_puts(port, "+++");
  serial_pump(port);
  // The modem answers once the guard time after the escape has passed.
  std::string reply = modem_collect_reply(io, port, MODEM_REPLY_MAX,
                                          HANG_UP_GUARD_TICKS + MODEM_REPLY_TICKS, true);
  return modem_result_code(reply) == 0;
}

}  // namespace

HangUp modem_hang_up(Io& io, SerialPort* port) {
  if (!port) return HangUp::idle;
  bool call = serial_carrier(port) != 0;
  serial_send_break(port);
  serial_set_control(port, MODEM_CONTROL, 0);
  if (!call) return HangUp::idle;
  pass_ticks(io, port, HANG_UP_DTR_TICKS, true);
  if (!serial_carrier(port)) return HangUp::dtr;

  // The call is still up. A modem takes commands only with DTR up.
  if (!port->escape_logged) {
    port->escape_logged = true;
    log_line(io, "** CARRIER STAYED UP WITH DTR DOWN: HANGING UP WITH +++ AND ATH0 **\n");
  }
  serial_set_control(port, MODEM_CONTROL, CONTROL_DTR | CONTROL_RTS);
  if (escape_to_command_mode(io, port)) {
    modem_send_command(io, port, "ATH0");
    modem_collect_reply(io, port, MODEM_REPLY_MAX, MODEM_REPLY_TICKS, true);
    pass_ticks(io, port, HANG_UP_DTR_TICKS, true);
  }
  // A line that knows of carrier only from the modem's messages has been told
  // nothing it can trust since DTR fell (a modem that hung up then may have
  // said nothing); everything has been done, the call is over.
  serial_call_ended(port);
  bool hung_up = !serial_carrier(port);
  serial_set_control(port, MODEM_CONTROL, 0);
  if (hung_up) return HangUp::escape;
  if (!port->hang_up_failure_logged) {
    port->hang_up_failure_logged = true;
    log_line(io, "** MODEM DID NOT HANG UP **\n");
  }
  return HangUp::failed;
}

}  // namespace marlin
