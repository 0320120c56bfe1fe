// The caller statistics screen (function code 124) and the values of the
// logon that it shows.
#pragma once

#include "platform/datetime.h"

namespace marlin {

struct Bbs;

// What logon keeps of the caller's record as it stood before this call.
struct PreviousCall {
  PackedDate date;
  PackedTime time;
};

// The previous call of the caller logged on in this run (set by logon; the

// Shows the caller's counters and the message base figures, then asks for
// ENTER.
void show_caller_statistics(Bbs& bbs);

}  // namespace marlin
