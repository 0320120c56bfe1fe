#include "platform/caller_text.h"

namespace marlin {

namespace {

constexpr uint8_t BEL = 0x07;
constexpr uint8_t TAB = 0x09;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t DEL = 0x7F;
constexpr uint8_t CSI_8BIT = 0x9B;

bool in(uint8_t c, uint8_t low, uint8_t high) { return c >= low && c <= high; }

// The introducers of the strings a terminal swallows up to their end: OSC,
// DCS, SOS, PM and APC.
bool string_introducer(uint8_t c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

void clean(std::string& text, bool lines) {
  CallerTextFilter filter;
  size_t out = 0;
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (filter.keep(c, lines)) text[out++] = static_cast<char>(lines ? c : CallerTextFilter::line_char(c));
  }
  text.resize(out);
}

}  // namespace

bool caller_char(int c) { return (c >= 32 && c < DEL) || (c >= 128 && c <= 255 && c != CSI_8BIT); }

bool CallerTextFilter::keep(uint8_t c, bool lines) {
  // A byte that ends a sequence without belonging to it is looked at again
  // as text; no state comes back to itself that way, so this ends.
  for (;;) {
    switch (state_) {
      case State::text:
        if (c == ESC) {
          state_ = State::escape;
          return false;
        }
        if (c == CR || c == LF) return lines;
        if (c == TAB) return true;
        return caller_char(c);
      case State::escape:
        if (c == '[') state_ = State::csi;
        else if (string_introducer(c)) state_ = State::string;
        else if (in(c, 0x20, 0x2F)) state_ = State::escape_intermediate;
        else if (in(c, 0x30, 0x7E)) state_ = State::text;
        else if (c != ESC) break;
        return false;
      case State::escape_intermediate:
        if (in(c, 0x30, 0x7E)) state_ = State::text;
        else if (c == ESC) state_ = State::escape;
        else if (!in(c, 0x20, 0x2F)) break;
        return false;
      case State::csi:
        if (in(c, 0x40, 0x7E)) state_ = State::text;
        else if (c == ESC) state_ = State::escape;
        else if (!in(c, 0x20, 0x3F)) break;
        return false;
      case State::string:
        // The end of a line ends what is dropped, so an unended string
        // costs at most the rest of its line.
        if (c == CR || c == LF) break;
        if (c == BEL) state_ = State::text;
        else if (c == ESC) state_ = State::string_escape;
        return false;
      case State::string_escape:
        // ESC \ ends the string; any other ESC starts a new sequence.
        if (c == '\\') {
          state_ = State::text;
          return false;
        }
        state_ = State::escape;
        continue;
    }
    state_ = State::text;
  }
}

void clean_caller_text(std::string& text) { clean(text, true); }
void clean_caller_line(std::string& text) { clean(text, false); }

std::string caller_text(std::string_view text) {
  std::string s(text);
  clean_caller_text(s);
  return s;
}

std::string caller_line(std::string_view text) {
  std::string s(text);
  clean_caller_line(s);
  return s;
}

}  // namespace marlin
