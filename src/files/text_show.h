// Showing text files to the caller: the stoppable, paged display of reading
// matter (bulletins, the logon texts) and the plain copy used for the
// system's identification and off-line notices.
#pragma once

#include <string>

#include "files/file_context.h"

namespace marlin {

// Shows a DOS text file (CR LF is one line break; Ctrl-Z or a NUL ends it)
// with page pauses, the pause key and the stop key S, then waits for ENTER
// unless the caller stopped it. The path is a DOS name, resolved from the
// system directory. A missing file is only logged ("File not found: %s").
// Returns 'S' when the caller stopped the display, else 0.
int text_file_show(FileContext f, const std::string& path);

// The same display without the log lines and without the wait for ENTER at
// the end (a selection list, followed by its question). Returns 'S' when
// stopped, 0 at the end, -1 when the file cannot be opened.
int text_list_show(FileContext f, const std::string& path);

// Sends a file of the system directory to the caller byte for byte (a tab
// becomes 8 spaces); NUL and Ctrl-Z bytes are skipped. A missing file sends
// nothing.
void type_text_file(FileContext f, const std::string& name);

}  // namespace marlin
