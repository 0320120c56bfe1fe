// Lines for the system log from the layers that do not own it: formatted here
// and handed to Io::syslog, which the session wires to the system log.
#pragma once

#include <cstdarg>
#include <string>

#include "io/io.h"

namespace marlin {

// The longest text of one log line; a longer one is cut.
constexpr int LOG_TEXT_MAX = 255;

// Formats into a text of at most LOG_TEXT_MAX characters. A longer text is
// cut; when it ended with a line end, the cut text keeps one, so the next log
// line still starts on a line of its own. False when formatting failed.
bool log_text_format(std::string& out, const char* format, va_list args);

// The line to the log only (nothing when Io::syslog is not wired).
void io_log(Io& io, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text to the caller and the local screen as well, then to the log.
void io_report(Io& io, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace marlin
