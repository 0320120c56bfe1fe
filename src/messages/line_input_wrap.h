// Word-wrapping line input: what the message editor reads each line of text
// with, and the sysop's chat too. A line fills to its maximum length and is
// handed back at once; the caller then moves its last partial word on to the
// next line (the carry), so that typing flows over line ends like on a
// typewriter with a bell.
#pragma once

#include <string>

#include "io/io.h"

namespace marlin {

// Reads one line into `line`, whose present characters (the carry of the
// line before) are already on the screen. Returns its length when ENTER is
// typed (a new line is shown), at once when it reaches `max` characters (no
// new line), or when the sysop presses ESC on the local keyboard. Backspace
// rubs out one character, Ctrl-X the whole line, carry included; control
// characters are ignored, and PC characters from 128 up unless the caller's
// terminal shows them (caller_text_key).
int line_input_wrap(Io& io, std::string& line, int max);

// After a line was filled to its maximum: cuts it at its last blank (the
// blank is dropped) and puts the rest into `carry`, or leaves it whole when
// it ends in a blank or has none (the carry is then empty). No screen.
void wrap_split(std::string& line, std::string& carry);

// wrap_split on the screen: the carried characters are rubbed out and a new
// line is shown. Returns the carry's length.
int line_wrap_word(Io& io, std::string& line, std::string& carry);

}  // namespace marlin
