// Message texts as DOS text: lines end in CR LF on disk and in a single LF in
// the program, a Ctrl-Z ends reading, and every stored text ends in one NUL.
// Texts are streamed character by character, never held whole.
#pragma once

#include <cstdint>
#include <cstdio>

namespace marlin {

constexpr int TEXT_EOF = -1;
constexpr int CTRL_Z = 0x1A;

// The next character as the program sees it: CR LF comes as LF, a NUL as 0,
// a Ctrl-Z or the end of the file as TEXT_EOF (and stays there).
int text_getc(std::FILE* f);
// Writes one character, LF as CR LF; false on a write error.
bool text_putc(int c, std::FILE* f);

// Copies characters from `from` (read as text, from where it stands) to `to`
// (written as text, where it stands) until a NUL or the end of the source,
// then writes one NUL and flushes; false on a write error. What is copied is
// cleaned of terminal commands (platform/caller_text.h): every way a message
// text goes into the base or its work file passes here.
bool text_copy(std::FILE* from, std::FILE* to);

// Positions a stored text for reading; false when the offset cannot be
// reached (negative or a seek error). An offset past the end reads as an
// empty text.
bool text_seek(std::FILE* f, int32_t offset);
// The end of the file as the offset of a text appended there; -1 on an
// error or when the file has outgrown what a text offset can hold.
int32_t text_end(std::FILE* f);

}  // namespace marlin
