/*
 * Prints when the caller connected, the time now, the minutes between and what is left, for codes
 * 121 and 122, which differ only in the closing pause.
 */
#include "session/show_time.h"

#include <string>

#include "io/io.h"
#include "io/prompt.h"
#include "platform/datetime.h"
#include "session/bbs.h"
#include "session/code_table.h"

namespace marlin {

void show_time(Bbs& bbs, bool wait) {
  Io& io = bbs.io;
  // Both times are cut to five characters before the subtraction, so the elapsed time agrees with
  // the two times shown.
  const std::string now = now_text(bbs.clock).substr(0, 5);
  const std::string connect = bbs.session.connect_time.substr(0, 5);
  term_printf(io, "\nConnect time = %s\n", connect.c_str());
  term_printf(io, "Current time = %s\n", now.c_str());
  term_printf(io, "Elapsed time = %s\n", minutes_text(minutes_between(connect, now)).c_str());
  int left = time_left(io);
  // A result of 0 leaves the line out.
  if (left != 0) term_printf(io, "\nAccess time left = %d minute(s)\n", left);
  term_puts(io, "\n");
  if (wait) press_enter(io);
}

namespace {

const CodeEntry TIME_CODES[] = {
    {121, "time display", 0, [](Bbs& bbs, const CodeCall&) { show_time(bbs, false); }},
    {122, "time display and pause", 0, [](Bbs& bbs, const CodeCall&) { show_time(bbs, true); }},
};

}  // namespace

std::span<const CodeEntry> time_code_entries() { return TIME_CODES; }

}  // namespace marlin
