// The user log index and record bookkeeping.
#pragma once

namespace marlin {

struct UserLog {};

}  // namespace marlin
