// The message-base function codes 70 to 79 (77, the uploaded message, comes
// with the transfers), the entries of message_codes.cpp, and the message
// commands' view of the run.
#pragma once

#include <string>

#include "messages/msg_commands.h"

namespace marlin {

struct Bbs;

// The view of the run one message command gets; `arg1` is its first
// argument. For code 77: message_from_file(message_run(bbs, arg1), ...).
MsgRun message_run(Bbs& bbs, const std::string& arg1);

}  // namespace marlin
