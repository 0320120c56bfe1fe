// The lines of AREA.CTL (area name -> directory) and AREA.LST (the areas the
// file searches walk, with a description each). Both are read with one
// grammar, kept exactly as the sysop's tools and existing files expect:
// three blank-separated words, then the rest of the line.
//
// - Words are whitespace-separated and may run across line ends: a line with
//   fewer than three words takes the missing ones from the next line.
// - A word longer than its limit is cut there; what is left of it is the
//   next word read.
// - After the third word, blanks are skipped and the rest of the line is read
//   up to 39 characters, the line end included; a longer rest is cut there
//   and what is left of the line is read as the words of the next one.
// - CR LF and LF both end a line (the rest keeps a plain LF); Ctrl-Z ends the
//   file; reading stops at the end of the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marlin {

// Word limits: the first word, the second, and the third in AREA.CTL (and in
// AREA.LST read for the duplicate check) or in AREA.LST read for searches.
constexpr size_t AREA_NAME_MAX = 19;
constexpr size_t AREA_DIR_MAX = 39;
constexpr size_t AREA_THIRD_CTL_MAX = 4;
constexpr size_t AREA_THIRD_LIST_MAX = 26;
constexpr size_t AREA_REST_MAX = 39;  // characters of the rest, the line end included

struct AreaLine {
  std::string first;   // AREA.CTL: area name; AREA.LST: a label
  std::string second;  // the directory, or (AREA.LST) an area name or directory
  std::string third;   // AREA.LST: "P" marks an area the searches visit
  std::string rest;    // the description, with its line end when it had one
};

// Reads the lines of one area file held in memory.
class AreaFileReader {
 public:
  AreaFileReader(std::string_view text, size_t third_max);
  // The next line; false at the end of the file (a line whose three words
  // are not all there is not a line).
  bool next(AreaLine& line);

 private:
  int peek() const;  // the next byte, or -1 at the end
  void skip_space();
  std::string word(size_t max);
  std::string view_;
  size_t pos_ = 0;
  size_t third_max_;
};

// The area line of AREA.LST that the file searches visit.
bool area_line_searched(const AreaLine& line);

}  // namespace marlin
