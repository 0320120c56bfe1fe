#include "files/text_show.h"

#include <cstdio>

#include "io/io.h"
#include "io/io_scope.h"
#include "io/prompt.h"
#include "messages/msg_text.h"
#include "io/log_line.h"
#include "platform/dos_path.h"
#include "platform/record.h"

namespace marlin {

namespace {

constexpr size_t CHUNK = 4096;

// Sends the text up to its end; the key that stopped it, or 0. The
// characters between line ends and stops go out in runs.
int send_text(Io& io, std::FILE* f) {
  unsigned char buffer[CHUNK];
  bool pending_cr = false;
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof buffer, f);
    if (n == 0) break;
    size_t start = 0;  // the first character not yet sent
    auto send_to = [&](size_t end) -> int {
      const char* from = reinterpret_cast<const char*>(buffer) + start;
      return end > start ? term_write(io, std::string_view(from, end - start)) : 0;
    };
    for (size_t i = 0; i < n; ++i) {
      int c = buffer[i];
      if (c != 0 && c != CTRL_Z && c != '\r' && !pending_cr) continue;
      if (int key = send_to(i)) return key;
      start = i;
      if (c == 0 || c == CTRL_Z) return 0;
      if (pending_cr) {
        pending_cr = false;
        // CR LF is one line break; a CR on its own goes out as it is.
        if (c != '\n') {
          if (int key = term_putc(io, '\r')) return key;
        }
      }
      if (c == '\r') {
        pending_cr = true;
        start = i + 1;
      }
    }
    if (int key = send_to(n)) return key;
  }
  if (pending_cr) return term_putc(io, '\r');
  return 0;
}

}  // namespace

int text_file_show(FileContext fc, const std::string& path) {
  if (fc.config.system.log_flags & LOG_TEXT_FILES) io_log(fc.io, "FILE: %s\n", path.c_str());
  File f(dos_resolve(fc.env, fc.session.home_dir, path), "rb");
  if (!f) {
    io_log(fc.io, "File not found: %s\n", path.c_str());
    return 0;
  }
  int key;
  {
    IoScope listing(fc.io);
    listing.stoppable_listing(fc.user.terminal_lines());
    key = send_text(fc.io, f.get());
    if (key == 0) press_enter(fc.io);
  }
  return key;
}

int text_list_show(FileContext fc, const std::string& path) {
  File f(dos_resolve(fc.env, fc.session.home_dir, path), "rb");
  if (!f) return -1;
  IoScope listing(fc.io);
  listing.stoppable_listing(fc.user.terminal_lines());
  return send_text(fc.io, f.get());
}

void type_text_file(FileContext fc, const std::string& name) {
  File f(dos_resolve(fc.env, fc.session.home_dir, name), "rb");
  if (!f) return;
  unsigned char buffer[CHUNK];
  size_t n;
  // Raw, but for the DOS line end: its CR LF is one line break, as the
  // output turns LF into CR (LF) itself; sent as it stands, every line of
  // the file reached the caller as CR CR LF.
  bool pending_cr = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
    for (size_t i = 0; i < n; ++i) {
      if (buffer[i] == 0 || buffer[i] == CTRL_Z) continue;
      if (pending_cr && buffer[i] != '\n') term_putc(fc.io, '\r');
      pending_cr = buffer[i] == '\r';
      if (!pending_cr) term_putc(fc.io, buffer[i]);
    }
  }
  if (pending_cr) term_putc(fc.io, '\r');
}

}  // namespace marlin
