/*
 * Copies an area file's text up to its Ctrl-Z, folding CR LF to LF, then hands it out a line at a
 * time. Three words and a rest are taken from one shared position that moves only forward.
 */
#include "data/area_line.h"

#include "platform/text_utils.h"

namespace marlin {

namespace {

constexpr char CTRL_Z = 0x1A;

}  // namespace

AreaFileReader::AreaFileReader(std::string_view text, size_t third_max) : third_max_(third_max) {
  // Ctrl-Z ends a DOS text file; CR LF is one line end.
  size_t end = text.find(CTRL_Z);
  if (end != std::string_view::npos) text = text.substr(0, end);
  view_.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR without an LF after it stays in the text as an ordinary byte.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    view_.push_back(text[i]);
  }
}

int AreaFileReader::peek() const {
  // The cast keeps bytes from 0x80 up positive, so none of them can look like the -1 of the end.
  return pos_ < view_.size() ? static_cast<unsigned char>(view_[pos_]) : -1;
}

void AreaFileReader::skip_space() {
  while (peek() >= 0 && is_space(peek())) ++pos_;
}

std::string AreaFileReader::word(size_t max) {
  skip_space();
  std::string w;
  while (w.size() < max && peek() >= 0 && !is_space(peek())) w.push_back(view_[pos_++]);
  return w;
}

bool AreaFileReader::next(AreaLine& line) {
  line.first = word(AREA_NAME_MAX);
  line.second = word(AREA_DIR_MAX);
  line.third = word(third_max_);
  if (line.first.empty() || line.second.empty() || line.third.empty()) {
    // Makes later calls return false as well; the caller's line keeps the words found so far.
    pos_ = view_.size();
    return false;
  }
  while (peek() == ' ' || peek() == '\t') ++pos_;
  // Line ends were not skipped above, so a line of just three words gets the rest "\n" and not the
  // text of the next line.
  line.rest.clear();
  while (line.rest.size() < AREA_REST_MAX && peek() >= 0) {
    char c = view_[pos_++];
    line.rest.push_back(c);
    if (c == '\n') break;
  }
  return true;
}

bool area_line_searched(const AreaLine& line) { return line.third == "P" || line.third == "p"; }

}  // namespace marlin
