#include "log/syslog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "io/io.h"
#include "platform/datetime.h"
#include "platform/record.h"
#include "session/bbs.h"
#include "data/config.h"

namespace marlin {

namespace {

// Formats into a text of at most LOG_TEXT_MAX characters. A longer text is
// cut; when it ended with a line end, the cut text keeps one, so the next
// log line still starts on a line of its own. False when formatting failed.
bool format_text(std::string& out, const char* format, va_list args) {
  char buffer[LOG_TEXT_MAX + 1];
  va_list copy;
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
  if (line_end) out.back() = '\n';
  return true;
}

bool write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t w = ::write(fd, s.data() + done, s.size() - done);
    if (w < 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// The printer is the device the sysop names in MARLIN_PRINTER. Without one
// printing fails as it does with no printer attached. The device is never
// created: a name that does not exist is a printer that is not there.
bool print_line(Bbs& bbs, const std::string& line) {
  std::string device = bbs.env.get_or("MARLIN_PRINTER", "");
  if (device.empty()) return false;
  int fd = ::open(device.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write_all(fd, line);
  ::close(fd);
  return ok;
}

// SYSLOG.TXT is opened and closed for every line, so the log on disk is
// complete after each event and the sysop's tools may cut it between calls.
bool file_line(Bbs& bbs, const std::string& line) {
  File f(home_path(bbs, "SYSLOG.TXT"), "a+");
  if (!f) return false;
  bool ok = std::fwrite(line.data(), 1, line.size(), f.get()) == line.size();
  return ok;
}

int write_log(Bbs& bbs, const char* stamp, const std::string& text) {
  int result = static_cast<int>(text.size());
  uint16_t flags = bbs.config.system.log_flags;
  if (!(flags & (LOG_TO_PRINTER | LOG_TO_FILE))) return result;
  std::string line = std::string(stamp) + ' ' + text;
  if ((flags & LOG_TO_PRINTER) && !print_line(bbs, line)) result = -1;
  if ((flags & LOG_TO_FILE) && !file_line(bbs, line)) result = -1;
  return result;
}

}  // namespace

int syslog_vprintf(Bbs& bbs, const char* format, va_list args) {
  char stamp[16];
  now_text(bbs.clock, stamp);
  std::string text;
  if (!format || !format_text(text, format, args)) return -1;
  return write_log(bbs, stamp, text);
}

int syslog_printf(Bbs& bbs, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = syslog_vprintf(bbs, format, args);
  va_end(args);
  return r;
}

int report_printf(Bbs& bbs, const char* format, ...) {
  char stamp[16];
  now_text(bbs.clock, stamp);
  std::string text;
  va_list args;
  va_start(args, format);
  bool ok = format && format_text(text, format, args);
  va_end(args);
  if (!ok) return -1;
  // Shown as plain text: a '%' a caller typed is never a format here.
  term_puts(bbs.io, text.c_str());
  return write_log(bbs, stamp, text);
}

void syslog_attach(Bbs& bbs) {
  bbs.io.syslog = [&bbs](const char* text) { syslog_printf(bbs, "%s", text ? text : ""); };
}

}  // namespace marlin
