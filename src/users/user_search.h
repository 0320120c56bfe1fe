// The callers' search of the user log by part of a name.
#pragma once

namespace marlin {

struct Bbs;

// Asks for a name fragment and lists every record whose name contains it;
// false when nothing was asked for or the log cannot be opened.
bool user_search(Bbs& bbs);

}  // namespace marlin
