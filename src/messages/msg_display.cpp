#include "messages/msg_display.h"

#include <string>

#include "io/serial.h"
#include "messages/msg_text.h"

namespace marlin {

namespace {

constexpr uint16_t SHOW_DATE = 0x0004;
constexpr uint16_t SHOW_FROM = 0x0001;
constexpr uint16_t SHOW_TO = 0x0002;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  // Longer results are cut at 255 characters, since vsnprintf never writes past the buffer.
  char buffer[256];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return n < 0 ? std::string() : std::string(buffer);
}

}  // namespace

std::string board_name(const MsgRun& run, int b) {
  const BoardDef* def = config_board(run.config, b);
  return def ? def->name : std::string();
}

int msg_show_header(MsgRun& run) {
  const MsgHeader& h = run.msgbase.hdr;
  const BoardDef* def = config_board(run.config, h.board);
  uint16_t flags = def ? def->header_flags : 0;
  bool mail = def && (def->board_flags & BOARD_MAIL);
  std::string lines[5];
  lines[0] = format("\nMsg#: %d *%s*\n", h.msg_number, def ? def->name.c_str() : "");
  if (flags & SHOW_DATE) {
    std::string when = format("%02d/%02d/%02d %02d:%02d:%02d", h.msg_date.month, h.msg_date.day, h.msg_date.year,
                              h.msg_time.hour, h.msg_time.minute, h.msg_time.second);
    lines[1] = mail ? when + "\n" : when + format("  (Read %d Times)\n", h.read_count);
  }
  if (flags & SHOW_FROM) lines[2] = "From: " + h.msg_from + "\n";
  if (flags & SHOW_TO) {
    lines[3] = "  To: " + h.msg_to + "  (" + (h.has(MSG_PRIVATE) ? "Prvt" : "Open");
    if (h.has(MSG_RECEIVED)) lines[3] += "-Rcvd";
    if (!h.msg_password.empty()) lines[3] += "-Pw";
    if (h.has(MSG_FORWARDED)) lines[3] += "-FWD";
    lines[3] += ")\n";
  }
  lines[4] = h.reply_to ? "Subj: " + h.subject + format(" (REPLY TO #%d)\n\n", h.reply_to)
                        : "Subj: " + h.subject + "\n\n";
  Io& io = run.io;
  if (io.screen.fg != io.screen.local_fg || io.screen.bg != io.screen.local_bg) term_clear_in_local_colours(io, run.user.terminal_code());
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    // Names and subjects are the writers' text, never a format.
    if (int key = term_puts(io, line.c_str())) return key;
  }
  return 0;
}

int msg_show_text(MsgRun& run) {
  std::FILE* f = msg_text_at(run, run.msgbase.hdr.text_offset);
  if (!f) return 0;
  for (;;) {
    int c = text_getc(f);
    // The NUL ends this message's text; other messages follow it in the same file.
    if (c == 0 || c == TEXT_EOF) return 0;
    if (int key = term_putc(run.io, c)) return key;
  }
}

}  // namespace marlin
