// For tests: the terminal commands a caller might try to leave on another
// caller's screen, one table for every path that stores a caller's text, and
// the checks of what came out.
#pragma once

#include <string>
#include <string_view>

namespace marlin {

struct EscapeCase {
  const char* name;
  std::string_view bytes;  // the injected command
};

// Clear screen, cursor home, concealed text, a window title, a bell, and the
// same clear screen through the 8-bit CSI.
inline constexpr EscapeCase ESCAPE_CASES[] = {
    {"clear screen", "\x1b[2J"},    {"home", "\x1b[H"}, {"conceal", "\x1b[8m"},
    {"OSC title", "\x1b]0;x\x07"}, {"bell", "\x07"},   {"C1 CSI", "\x9b" "2J"},
};

// A caller's text carrying the case between two words that must come through.
inline std::string escape_sample(const EscapeCase& c) { return "SAFE" + std::string(c.bytes) + "TEXT"; }

// The injected command if `bytes` still holds it, else empty.
inline std::string_view injected_command_in(std::string_view bytes, const EscapeCase& c) {
  return bytes.find(c.bytes.substr(0, c.bytes[0] == '\x9b' ? 1 : c.bytes.size())) == std::string_view::npos
             ? std::string_view()
             : c.bytes;
}

// Whether a stored text holds any byte a terminal takes as a command: a
// control character other than CR, LF and TAB, DEL, or the 8-bit CSI.
inline bool terminal_command_in(std::string_view bytes) {
  for (unsigned char c : bytes)
    if ((c < 32 && c != '\r' && c != '\n' && c != '\t') || c == 0x7F || c == 0x9B) return true;
  return false;
}

}  // namespace marlin
