#include "log/syslog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/datetime.h"
#include "platform/record.h"
#include "platform/atomic_file.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

// SYSLOG.TXT is opened and closed for every line, so the log on disk is
// complete after each event and the sysop's tools may cut it between calls.
bool file_line(LogContext& log, const std::string& line) {
  File f(dos_resolve(log.session.home_dir, "SYSLOG.TXT"), "a+");
  if (!f) return false;
  bool ok = std::fwrite(line.data(), 1, line.size(), f.get()) == line.size();
  return ok;
}

}  // namespace

bool printer_write(LogContext log, const std::string& line) {
  std::string device = log.env.get_or("MARLIN_PRINTER", "");
  if (device.empty()) return false;
  UniqueFd fd(::open(device.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    // The sysop named a printer: that it cannot be opened goes in SYSLOG.TXT
    // once a run (even when the log itself is meant for the printer only).
    if (first_printer_failure(log.io)) {
      file_line(log, dos_line_ends(now_text(log.io.clock) + " Can't open printer " + device + "\n"));
    }
    return false;
  }
  bool ok = write_all(fd.get(), line.data(), line.size());
  return fd.close() && ok;
}

namespace {

int write_log(LogContext& log, const char* stamp, const std::string& text) {
  int result = static_cast<int>(text.size());
  uint16_t flags = log.config.system.log_flags;
  if (!(flags & (LOG_TO_PRINTER | LOG_TO_FILE))) return result;
  // A DOS text file (and a printer) wants CR LF at every line end.
  std::string line = dos_line_ends(std::string(stamp) + ' ' + text);
  if ((flags & LOG_TO_PRINTER) && !printer_write(log, line)) result = -1;
  if ((flags & LOG_TO_FILE) && !file_line(log, line)) result = -1;
  return result;
}

}  // namespace

int syslog_vprintf(LogContext log, const char* format, va_list args) {
  const std::string stamp = now_text(log.io.clock);
  std::string text;
  if (!log_text_format(text, format, args)) return -1;
  return write_log(log, stamp.c_str(), text);
}

int syslog_printf(LogContext log, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = syslog_vprintf(log, format, args);
  va_end(args);
  return r;
}

int report_printf(LogContext log, const char* format, ...) {
  const std::string stamp = now_text(log.io.clock);
  std::string text;
  va_list args;
  va_start(args, format);
  bool ok = log_text_format(text, format, args);
  va_end(args);
  if (!ok) return -1;
  // Shown as plain text: a '%' a caller typed is never a format here.
  term_puts(log.io, text.c_str());
  return write_log(log, stamp.c_str(), text);
}

void syslog_attach(LogContext log) {
  set_log_hook(log.io, [log](const char* text) { syslog_printf(log, "%s", text ? text : ""); });
}

}  // namespace marlin
