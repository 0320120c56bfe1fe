// Reading matter in several files: a text in numbered parts (STORY01.TXT,
// STORY02.TXT, ...) and a selection menu made of a list file and one file per
// selection (BULL.TXT, BULL1.TXT, BULLNEW.TXT, ...). Both show their files
// with the stoppable display of text_show.h.
#pragma once

#include <string>

#include "files/file_context.h"

namespace marlin {

// Parts are never more than this many (the start question takes three digits).
constexpr int TEXT_PARTS_MAX = 999;

// Splits a part spec such as STORY12 into the base (the characters before the
// first digit) and the number of parts (the digits that follow; 0 without).
void text_parts_split(const std::string& spec, std::string& base, int& parts);

// Asks where to start, then shows the parts <dir><base><nn>.TXT from there to
// the last, each after its heading "Part nn"; S stops them all. `dir` is an
// area's directory prefix (as area_resolve gives it).
void text_parts_show(FileContext f, const std::string& dir, const std::string& spec);

// Shows the list <dir><base>.TXT and asks for a selection until the caller
// answers ENTER: L shows the list again, any other answer shows
// <dir><base><answer>.TXT and then the list. Anything of `base` from a dot
// on is ignored. A missing list ends it; a missing selection is only logged.
void text_selection_menu(FileContext f, const std::string& dir, const std::string& base);

}  // namespace marlin
