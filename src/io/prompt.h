// Prompted input: single-key choices, fields typed under a mask, free lines
// of text, passwords and the pause that waits for ENTER.
#pragma once

#include "io/io.h"

namespace marlin {

// ---- prompted input ------------------------------------------------------
// The next key for a field or a line (session_get_key): an ENTER that ended
// the single-key answer just before (Io::caller.choice_answered) is passed over.
int prompt_key(Io& io);
// session_get_key with CR as LF.
int term_getc(Io& io);
// The character a key just read stores in a caller's text, or -1 for none:
// printable ASCII; a PC character from 128 up when the caller's terminal
// shows the PC character set (OUT_IBM_GRAPHICS), the cent sign 0x9B (an
// 8-bit terminal's CSI) as '?'; no PC character in a masked field (a
// password) nor a decoded key (Io::caller.last_key_extended).
int caller_text_key(const Io& io, int key);
int input_choice(Io& io, const char* set);
int prompt_choice(Io& io, const char* prompt, const char* set);
int prompt_yes_no(Io& io, const char* prompt, int default_answer);
int input_field(Io& io, const char* mask, char* buffer);
long input_number(Io& io);
int input_password(Io& io, const char* expected, char* buffer);
int input_line(Io& io, char* buffer, int maximum);
int input_text_line(Io& io, char* buffer, int maximum);
void press_enter(Io& io);

}  // namespace marlin
