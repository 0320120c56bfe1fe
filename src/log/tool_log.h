// The system log written by the sysop's programs that run beside the nodes
// (the network cycle): one time-stamped line in SYSLOG.TXT, as the host
// writes its own, when CONFIG.DAT's log_flags send the log to the file.
#pragma once

#include <string>

#include "platform/clock.h"

namespace marlin {

// False when the line could not be written (it was meant for the file).
bool tool_log_line(const std::string& home, Clock& clock, const std::string& text);

}  // namespace marlin
