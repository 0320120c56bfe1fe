/*
 * Formats a text of at most LOG_TEXT_MAX characters and hands it to io.syslog if that is wired,
 * after io_report has shown it; a text that fails to format is neither shown nor logged.
 */
#include "io/log_line.h"

#include <cstdio>

namespace marlin {

bool log_text_format(std::string& out, const char* format, va_list args) {
  if (!format) return false;
  char buffer[LOG_TEXT_MAX + 1];
  va_list copy;
  // The first pass uses up the copy, leaving `args` fresh for the second.
  va_copy(copy, args);
  int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (n < 0) return false;
  if (n <= LOG_TEXT_MAX) {
    out.assign(buffer, static_cast<size_t>(n));
    return true;
  }
  std::string full(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(full.data(), full.size(), format, args);
  bool line_end = full[static_cast<size_t>(n) - 1] == '\n';
  out.assign(full, 0, LOG_TEXT_MAX);
  // A text of 300 characters ending in a line feed keeps its first 254 and the line feed.
  if (line_end) out.back() = '\n';
  return true;
}

void io_log(Io& io, const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  bool ok = log_text_format(text, format, args);
  va_end(args);
  if (ok && io.syslog) io.syslog(text.c_str());
}

void io_report(Io& io, const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  bool ok = log_text_format(text, format, args);
  va_end(args);
  if (!ok) return;
  // Shown as plain text: a '%' a caller typed is never a format here.
  term_puts(io, text.c_str());
  if (io.syslog) io.syslog(text.c_str());
}

}  // namespace marlin
