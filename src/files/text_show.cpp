#include "files/text_show.h"

#include <cstdio>
#include <cstring>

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

// The first NUL or Ctrl-Z of [p, end), where the text ends; end if none.
const unsigned char* text_end(const unsigned char* p, const unsigned char* end) {
  size_t n = static_cast<size_t>(end - p);
  const void* nul = std::memchr(p, 0, n);
  if (nul) n = static_cast<size_t>(static_cast<const unsigned char*>(nul) - p);
  const void* z = std::memchr(p, CTRL_Z, n);
  if (z) return static_cast<const unsigned char*>(z);
  return nul ? static_cast<const unsigned char*>(nul) : end;
}

// Sends the text up to its end; the key that stopped it, or 0. The
// characters between line ends go out in runs.
int send_text(Io& io, std::FILE* f) {
  unsigned char buffer[CHUNK];
  bool pending_cr = false;
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof buffer, f);
    if (n == 0) break;
    const unsigned char* end = buffer + n;
    const unsigned char* stop = text_end(buffer, end);
    const unsigned char* p = buffer;
    while (p < end) {
      if (pending_cr) {
        // A CR just before the end of the text is not sent.
        if (p == stop) return 0;
        pending_cr = false;
        // CR LF is one line break; a CR on its own goes out as it is.
        if (*p != '\n') {
          if (int key = term_putc(io, '\r')) return key;
        }
      }
      const void* cr = std::memchr(p, '\r', static_cast<size_t>(stop - p));
      const unsigned char* run_end = cr ? static_cast<const unsigned char*>(cr) : stop;
      if (run_end > p) {
        std::string_view run(reinterpret_cast<const char*>(p), static_cast<size_t>(run_end - p));
        if (int key = term_write(io, run)) return key;
      }
      if (run_end == stop) {
        if (stop < end) return 0;
        break;
      }
      pending_cr = true;
      p = run_end + 1;
    }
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
    // The wait for ENTER still runs under the listing's settings; they end with this block.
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
  // the file reached the caller as CR CR LF. NUL and Ctrl-Z are skipped;
  // the rest goes out in runs, keys typed meanwhile not looked at.
  bool pending_cr = false;
  auto put = [&](const unsigned char* from, const unsigned char* to) {
    if (to > from)
      term_write_through(fc.io, std::string_view(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from)));
  };
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
    const unsigned char* start = buffer;  // the first character not yet sent
    for (const unsigned char* p = buffer; p < buffer + n; ++p) {
      unsigned char c = *p;
      if (c != 0 && c != CTRL_Z && c != '\r' && !pending_cr) continue;
      put(start, p);
      start = p;
      if (c == 0 || c == CTRL_Z) {
        start = p + 1;
        continue;
      }
      if (pending_cr && c != '\n') term_putc(fc.io, '\r');
      pending_cr = c == '\r';
      if (pending_cr) start = p + 1;
    }
    put(start, buffer + n);
  }
  if (pending_cr) term_putc(fc.io, '\r');
}

}  // namespace marlin
