// The message base files and the board index.
#pragma once

namespace marlin {

struct MsgBase {};

}  // namespace marlin
