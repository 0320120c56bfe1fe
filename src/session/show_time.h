// The caller's time display: connect time, current time, time used and left.
#pragma once

namespace marlin {

struct Bbs;

// Shows the times; with `wait`, then asks for ENTER.
void show_time(Bbs& bbs, bool wait);

}  // namespace marlin
