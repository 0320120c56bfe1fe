// The sysop's screen while the host waits for a call: boxes with the
// system's counters and the last caller, and the "System ready" line.
#pragma once

#include <string>

namespace marlin {

struct Bbs;

// Clears the local screen and draws the boxes, the product line and the
// counters.
void waiting_screen_draw(Bbs& bbs);
// Writes the "System ready for access" line with the date and time given.
void waiting_screen_ready(Bbs& bbs, const std::string& date, const std::string& time);

}  // namespace marlin
