#include "messages/msg_text.h"

#include <cstdint>

#include "platform/caller_text.h"

namespace marlin {

int text_getc(std::FILE* f) {
  int c = std::fgetc(f);
  if (c == EOF) return TEXT_EOF;
  if (c == CTRL_Z) {
    std::ungetc(c, f);  // keep answering end of text
    return TEXT_EOF;
  }
  if (c == '\r') {
    int next = std::fgetc(f);
    if (next == '\n') return '\n';
    // In CR CR LF the second CR goes back here and still pairs with the LF.
    if (next != EOF) std::ungetc(next, f);
  }
  return c;
}

bool text_putc(int c, std::FILE* f) {
  if (c == '\n' && std::fputc('\r', f) == EOF) return false;
  return std::fputc(c, f) != EOF;
}

bool text_copy(std::FILE* from, std::FILE* to) {
  if (!from || !to) return false;
  // Every message text is a caller's, whichever way it came (typed, an
  // uploaded or merged file, a stored text being edited): it goes in without
  // terminal commands.
  CallerTextFilter clean;
  for (;;) {
    int c = text_getc(from);
    if (c == 0 || c == TEXT_EOF) break;
    if (!clean.keep(static_cast<uint8_t>(c))) continue;
    if (!text_putc(c, to)) return false;
  }
  if (std::fputc(0, to) == EOF) return false;
  return std::fflush(to) == 0 && !std::ferror(to);
}

bool text_seek(std::FILE* f, int32_t offset) {
  if (!f || offset < 0) return false;
  return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
}

int32_t text_end(std::FILE* f) {
  if (!f || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(f);
  if (end < 0 || end > INT32_MAX) return -1;
  return static_cast<int32_t>(end);
}

}  // namespace marlin
