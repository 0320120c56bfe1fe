// Lines of script files and result files: DOS text read a line at a time
// with a fixed limit, and the escapes of a statement line.
#pragma once

#include <cstdio>
#include <string>

namespace marlin {

// A line holds at most this many characters before its line end.
constexpr size_t SCL_LINE_MAX = 254;

enum class SclLine { END, LINE, TOO_LONG };

// Reads the next line of a text file (CR LF or LF line ends; Ctrl-Z ends the
// file). LINE: `line` holds it without its line end. TOO_LONG: no line end
// came within SCL_LINE_MAX + 1 characters, or the file ended inside the
// line. END: nothing was left. A NUL ends the text of the line, as the
// design's C strings did.
SclLine scl_read_line(std::FILE* file, std::string& line);

// The escapes of a statement line: \" \\ \b \f \n \r \t (the letter in
// either case); a backslash before any other character gives that
// character; one at the very end is dropped.
std::string scl_unescape(const std::string& line);

}  // namespace marlin
