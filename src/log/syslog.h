// The system log: one time-stamped line per event in SYSLOG.TXT and/or on the
// printer, as log_flags of the configuration chooses.
#pragma once

#include <cstdarg>
#include <string>
#include <concepts>
#include <type_traits>

#include "data/config.h"
#include "io/io.h"
#include "io/log_line.h"
#include "io/session_state.h"
#include "platform/environment.h"

namespace marlin {

// What the log needs of the run: the clock and the caller's terminal (through
// Io), log_flags, the printer setting and the system directory. Built from
// anything that has these members under these names (the session's Bbs, a
// test's rig).
struct LogContext {
  Io& io;
  const Config& config;
  Environment& env;
  const SessionState& session;

  LogContext(Io& io, const Config& config, Environment& env, const SessionState& session)
      : io(io), config(config), env(env), session(session) {}
  template <typename Run>
    requires(!std::same_as<std::remove_cvref_t<Run>, LogContext>)
  LogContext(Run& run) : LogContext(run.io, run.config, run.env, run.session) {}
};

// The line to the log only. Characters formatted, or -1 (formatting failed,
// or a destination could not be opened; the other is still written).
int syslog_printf(LogContext log, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text to the caller and the local screen as well, then the log line.
int report_printf(LogContext log, const char* format, ...) __attribute__((format(printf, 2, 3)));
int syslog_vprintf(LogContext log, const char* format, va_list args);

// Sends text to the printer, the device the sysop names in MARLIN_PRINTER.
// Without one printing fails as it does with no printer attached; the device
// is never created (a name that does not exist is a printer that is not
// there). False when it cannot be written.
bool printer_write(LogContext log, const std::string& text);

// Sends the I/O layer's log lines (Io::syslog) to the system log.
void syslog_attach(LogContext log);

}  // namespace marlin
