// Text files the DOS way, the one home of the rule: a line ends in CR LF, a
// Ctrl-Z ends the text. Every text file the system writes gets CR LF; every
// text file it reads may end its lines in CR LF or LF alone and stops at a
// Ctrl-Z (what a DOS editor left, or a file edited on this machine).
#pragma once

#include <string>
#include <string_view>

namespace marlin {

constexpr char DOS_EOF = 0x1A;  // Ctrl-Z
constexpr const char* DOS_LINE_END = "\r\n";

// The text of a file's bytes: everything before the first Ctrl-Z.
std::string_view dos_text_body(std::string_view bytes);

// For writing: every LF not already after a CR becomes CR LF.
std::string dos_line_ends(std::string_view text);

// For reading a whole file: the text up to a Ctrl-Z with each CR LF as LF.
std::string unix_line_ends(std::string_view bytes);

// For reading line by line: the line at `pos` of `text` (already cut at a
// Ctrl-Z) without its line end, and `pos` moved past it. False at the end.
bool dos_text_line(std::string_view text, size_t& pos, std::string& line);

}  // namespace marlin
