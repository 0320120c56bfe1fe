// The system log: one time-stamped line per event in SYSLOG.TXT and/or on the
// printer, as log_flags of the configuration chooses.
#pragma once

#include <cstdarg>
#include <string>

namespace marlin {

struct Bbs;

constexpr int LOG_TEXT_MAX = 255;

// The line to the log only. Characters formatted, or -1 (formatting failed,
// or a destination could not be opened; the other is still written).
int syslog_printf(Bbs& bbs, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text to the caller and the local screen as well, then the log line.
int report_printf(Bbs& bbs, const char* format, ...) __attribute__((format(printf, 2, 3)));
int syslog_vprintf(Bbs& bbs, const char* format, va_list args);

// Sends text to the printer, the device the sysop names in MARLIN_PRINTER.
// Without one printing fails as it does with no printer attached; the device
// is never created. False when it cannot be written.
bool printer_write(Bbs& bbs, const std::string& text);

// Sends the I/O layer's log lines (bbs.io.syslog) to the system log.
void syslog_attach(Bbs& bbs);

}  // namespace marlin
