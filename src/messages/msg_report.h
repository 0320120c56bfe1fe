// Log lines and reports of the message subsystem, through the I/O layer's
// hook to the system log (Io::syslog), so that this folder needs nothing of
// the session.
#pragma once

#include "io/io.h"

namespace marlin {

// The line to the system log only.
void msg_log(Io& io, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text to the caller and the local screen as well, then the log line.
void msg_report(Io& io, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace marlin
