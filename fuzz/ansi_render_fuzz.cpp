// Random output through the session character path and the local renderer:
// every sequence, however long or broken, must be swallowed without reading
// or writing out of range, and the cursor must stay on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "io/io_testing.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IoRig r;
  FakeLine& line = r.attach();
  if (size > 0) {
    // The first byte picks the caller's terminal and the window.
    uint8_t opts = data[0];
    output_option(r.io, OPTION_SET, OUT_ANSI, opts & 1 ? 255 : 0);
    output_option(r.io, OPTION_SET, OUT_IBM_GRAPHICS, opts & 2 ? 255 : 0);
    output_option(r.io, OPTION_SET, OUT_UPPER_CASE, opts & 4 ? 255 : 0);
    output_option(r.io, OPTION_SET, OUT_MASK, opts & 8 ? 255 : 0);
    if (opts & 16) local_session_window(r.io);
    if (opts & 32) r.detach();
    ++data;
    --size;
  }
  for (size_t i = 0; i < size; ++i) {
    session_putc(r.io, data[i]);
    const AnsiParser& a = r.io.screen.ansi;
    if (a.count < 0 || a.count > 31 || std::memchr(a.text, 0, sizeof a.text) == nullptr) std::abort();
    if (r.console.cursor_row() < 0 || r.console.cursor_row() >= SCREEN_ROWS) std::abort();
    if (r.console.cursor_col() < 0 || r.console.cursor_col() >= SCREEN_COLS) std::abort();
    if (line.output.size() > 1 << 20) line.output.clear();
  }
  return 0;
}
