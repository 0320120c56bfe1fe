/*
 * Formats printf-style messages into text of bounded length for the syslog hook; msg_report also
 * shows the text to the terminal first.
 */
#include "messages/msg_report.h"

#include <cstdio>
#include <string>

namespace marlin {

namespace {

std::string format_text(const char* format, va_list args) {
  char buffer[512];
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return {};
  // vsnprintf returns the untruncated length, so a 600-character message is cut to the 511 that
  // fit before the terminator.
  return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

}  // namespace

void msg_log(Io& io, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  // With no syslog hook set, the text is dropped.
  if (io.syslog) io.syslog(text.c_str());
}

void msg_report(Io& io, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  // Shown as plain text: a '%' a caller typed is never a format here.
  term_puts(io, text.c_str());
  if (io.syslog) io.syslog(text.c_str());
}

}  // namespace marlin
