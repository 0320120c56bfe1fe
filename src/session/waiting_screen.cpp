/*
 * Paints the sysop's console cell by cell for the time between calls. waiting_screen_draw lays
 * down the frames and counters at the start of a wait; waiting_screen_ready adds its line to the
 * lowest box afterwards, once the modem has been set up. Both go through put_text and end with a
 * refresh. The counters are read at the moment of drawing, so they stand still until the next
 * draw.
 */
#include "session/waiting_screen.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "io/io.h"
#include "platform/box.h"
#include "platform/console.h"
#include "session/bbs.h"
#include "data/config.h"
#include "users/user_log.h"

namespace marlin {

namespace {

constexpr int WHITE = 15;
constexpr uint8_t WHITE_ON_BLUE = 0x1F;
constexpr const char* WAITING_KEYS = "L = log on locally   E = end   any other key = set up the modem again";

struct BoxPlace {
  int top, left, bottom, right;
};

// Edges are inclusive, so {4, 0, 6, 38} leaves row 5 alone for text. Row 24, below the last box,
// is kept for the bottom line.
constexpr BoxPlace BOXES[] = {
    {0, 0, 3, 79},                                 // title
    {4, 0, 6, 38},  {4, 39, 6, 79},                // calls, users
    {7, 0, 9, 23},  {7, 24, 9, 50}, {7, 51, 9, 79},  // message counts
    {10, 0, 12, 79},                               // last caller
    {13, 0, 23, 79},                               // the "System ready" line
};

// Text at (row, col), cut where it would reach the right frame of the
// screen-wide boxes.
void put_text(Console& c, int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < SCREEN_COLS - 1; ++i)
    c.set_cell(row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
}

std::string format_number(const char* format, long value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// Whole records in USERLOG.DAT, from its length (the file is not opened).
long user_log_records(const Bbs& bbs) {
  std::error_code ec;
  auto size = std::filesystem::file_size(home_path(bbs, "USERLOG.DAT"), ec);
  // A length that cannot be read, as with no file yet, shows as 0 users.
  return ec ? 0 : user_record_count(size);
}

}  // namespace

void waiting_screen_draw(Bbs& bbs) {
  Console& c = bbs.console;
  local_clear(bbs.io);
  local_bottom_line(bbs.io, " ");
  c.set_cursor(24, 0);

  uint8_t fill = local_attribute(bbs.config.system);
  // The high half of the attribute is the background: 0x17 gives 1, so the frames stand on the
  // same colour as the insides.
  int bg = (fill >> 4) & 0x0F;
  for (const BoxPlace& b : BOXES) {
    c.scroll_rect(b.top + 1, b.left + 1, b.bottom - 1, b.right - 1, 0, fill);
    draw_box(c, b.top, b.left, b.bottom, b.right, BORDER_SINGLE, WHITE, bg);
  }
  put_text(c, 1, 13, "Professional Marlin - Version 3.0a", WHITE_ON_BLUE);
  put_text(c, 1, 66, "NODE " + std::to_string(bbs.session.node_number), WHITE_ON_BLUE);

  put_text(c, 5, 2, format_number("CALLS TO DATE: %ld", bbs.session.calls_to_date), WHITE_ON_BLUE);
  put_text(c, 5, 41, format_number("ACTIVE USERS: %ld", user_log_records(bbs)), WHITE_ON_BLUE);
  put_text(c, 8, 2, format_number("LOW MESSAGE: %ld", bbs.msgbase.low_msg), WHITE_ON_BLUE);
  put_text(c, 8, 26, format_number("HIGH MESSAGE: %ld", bbs.msgbase.high_msg), WHITE_ON_BLUE);
  put_text(c, 8, 53, format_number("TOTAL MESSAGES: %ld", bbs.msgbase.msg_count), WHITE_ON_BLUE);
  put_text(c, 11, 2, "LAST CALLER: " + bbs.session.last_caller_line, WHITE_ON_BLUE);
  // The keys the sysop has while the system waits.
  put_text(c, 21, 6, WAITING_KEYS, fill);
  c.refresh();
}

void waiting_screen_ready(Bbs& bbs, const std::string& date, const std::string& time) {
  // The lowest box is drawn over this row, so the call must follow waiting_screen_draw.
  put_text(bbs.console, 18, 15, "System ready for access on " + date + " at " + time, WHITE_ON_BLUE);
  bbs.console.refresh();
}

}  // namespace marlin
