#include "scl/scl_line.h"

namespace marlin {

SclLine scl_read_line(std::FILE* file, std::string& line) {
  line.clear();
  size_t count = 0;  // characters read, as the line buffer counts them
  bool cut = false;  // a NUL was met: the rest is not part of the text
  for (;;) {
    int c = std::getc(file);
    if (c == EOF || c == 26) {
      if (c == 26) std::ungetc(c, file);  // stays the end for the next read
      return count == 0 ? SclLine::END : SclLine::TOO_LONG;
    }
    if (c == '\r') {
      int next = std::getc(file);
      if (next == '\n') return SclLine::LINE;
      if (next != EOF) std::ungetc(next, file);
    }
    if (c == '\n') return SclLine::LINE;
    if (++count > SCL_LINE_MAX) return SclLine::TOO_LONG;
    if (c == 0) cut = true;
    if (!cut) line.push_back(static_cast<char>(c));
  }
}

std::string scl_unescape(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= line.size()) break;  // a lone backslash at the end
    switch (line[i]) {
      case 'b': case 'B': out.push_back('\b'); break;
      case 'f': case 'F': out.push_back('\f'); break;
      case 'n': case 'N': out.push_back('\n'); break;
      case 'r': case 'R': out.push_back('\r'); break;
      case 't': case 'T': out.push_back('\t'); break;
      default: out.push_back(line[i]); break;  // \" \\ and any other
    }
  }
  return out;
}

}  // namespace marlin
