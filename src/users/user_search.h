// The callers' search of the user log by part of a name.
#pragma once

#include "users/user_log.h"

namespace marlin {

// Asks for a name fragment and lists every record whose name contains it;
// false when nothing was asked for or the log cannot be opened.
bool user_search(UserContext u);

}  // namespace marlin
