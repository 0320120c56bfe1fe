// Showing a message: the five header lines as the board's header_flags choose
// them, and the text streamed from MSGTXT.MSG. Both stop at a key the output
// returns (a caller's N or S during the display) and answer it.
#pragma once

#include <string>

#include "messages/msg_commands.h"

namespace marlin {

// Shows the header in the buffer; the configured colours are set and the
// screen cleared first when the current colours differ from them.
int msg_show_header(MsgRun& run);
// Shows the text of the header in the buffer, up to its NUL or the end.
int msg_show_text(MsgRun& run);

// The name of board b, or an empty text for a number past the table.
std::string board_name(const MsgRun& run, int b);

}  // namespace marlin
