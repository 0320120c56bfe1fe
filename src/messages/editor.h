// The message line editor: text typed line by line with word wrap, and a
// command menu that lists, continues, edits, saves or abandons it. It works
// on any terminal and talks to the caller only through the I/O layer. The
// text comes from and goes to a work file (ED.MSG), lines ending in LF and
// the whole text in one NUL.
#pragma once

#include <string>
#include <vector>

#include "io/io.h"

namespace marlin {

constexpr int EDITOR_SAVED = 1;
constexpr int EDITOR_ABANDONED = 2;

// Limits for a line width w (the caller's terminal width minus 1): lines of
// at most w - 6 characters, and as many as fit in 32000 bytes.
struct EditorLimits {
  int max_length;  // L
  int max_lines;   // N
};
EditorLimits editor_limits(int width);

// Runs one editing session. `initial`, when not empty, is a file whose text
// is loaded first (for changing a stored message it is the work file itself).
// EDITOR_SAVED when the text was written to `work_file`, else
// EDITOR_ABANDONED (abandoned, or the work file could not be written).
int editor_run(Io& io, int width, const std::string& initial, const std::string& work_file);

// Replaces every occurrence of `old_text` in `line`, left to right, never
// searching a replacement again. False, with the line as it was, when any of
// the three is empty or the result would be longer than `max_length`.
bool editor_change(std::string& line, const std::string& old_text, const std::string& new_text,
                   int max_length);

// Loads a text (CR LF or LF line ends, ending at a NUL, a Ctrl-Z or the end)
// into lines of at most `max_length` characters, breaking longer ones at their
// last blank, and at most `max_lines` of them. False on a read error.
bool editor_load(const std::string& path, int max_length, int max_lines, std::vector<std::string>& lines);

}  // namespace marlin
