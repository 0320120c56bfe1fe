// The message-base function codes 70 to 79 (77, the uploaded message, comes
// with the transfers) wired into the dispatcher.
#pragma once

namespace marlin {

struct Bbs;

void message_register_operations(Bbs& bbs);

}  // namespace marlin
