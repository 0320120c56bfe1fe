// Prompted input: single-key choices, fields typed under a mask, free lines
// of text, passwords and the pause that waits for ENTER.
#pragma once

#include "io/io.h"

namespace marlin {

// ---- prompted input ------------------------------------------------------
int term_getc(Io& io);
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
