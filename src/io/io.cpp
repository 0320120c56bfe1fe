/*
 * Sets up the session state and stores what other layers hand it, taking ownership of the port and
 * hooks by move.
 */
#include "io/io.h"

#include "io/serial.h"

namespace marlin {

Io::Io(Clock& c, Console& con) : clock(c), console(con) { reset_options(*this); }

// Defined here because deleting the port needs the complete SerialPort, which io.h only
// forward-declares.
Io::~Io() = default;

void session_set_port(Io& io, std::unique_ptr<SerialPort> port) { io.port = std::move(port); }

void set_hot_keys(Io& io, std::function<void()> services, std::function<void()> chat) {
  io.keyboard.services_hook.run = std::move(services);
  io.keyboard.chat_hook.run = std::move(chat);
}

void forget_local_escape(Io& io) { io.keyboard.local_escape_pressed = 0; }

void set_local_colours(Io& io, int fg, int bg) {
  io.screen.local_fg = fg;
  io.screen.local_bg = bg;
}

void set_log_hook(Io& io, std::function<void(const char* text)> hook) { io.syslog = std::move(hook); }

// Asking uses up the single true answer, so ask only when about to log.
bool first_printer_failure(Io& io) {
  if (io.printer_failure_logged) return false;
  io.printer_failure_logged = true;
  return true;
}

}  // namespace marlin
