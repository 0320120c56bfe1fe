/*
 * Conversion between DOS and LF line ends is done in one pass over the bytes. Only unix_line_ends
 * cuts at the Ctrl-Z itself; callers of dos_text_line cut first with dos_text_body.
 */
#include "platform/dos_text.h"

namespace marlin {

std::string_view dos_text_body(std::string_view bytes) {
  size_t end = bytes.find(DOS_EOF);
  return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

std::string dos_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

std::string unix_line_ends(std::string_view bytes) {
  std::string_view text = dos_text_body(bytes);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped, so a lone CR stays as text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

bool dos_text_line(std::string_view text, size_t& pos, std::string& line) {
  if (pos >= text.size()) return false;
  size_t nl = text.find('\n', pos);
  size_t end = nl == std::string_view::npos ? text.size() : nl;
  // With "x\r\ny" and pos 0, end is 2 and cut is 1, giving "x" and a new pos of 3. The test end >
  // pos keeps an empty line from looking at the byte before it.
  size_t cut = end > pos && text[end - 1] == '\r' ? end - 1 : end;
  line.assign(text.substr(pos, cut - pos));
  pos = nl == std::string_view::npos ? text.size() : nl + 1;
  return true;
}

}  // namespace marlin
