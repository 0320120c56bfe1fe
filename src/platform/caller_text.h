// Text a caller stores for other callers to see, kept free of terminal
// commands.
//
// Where: on the way in. Every text a caller can leave behind (message texts
// and header fields, file descriptions, the user name and city, what a script
// keeps of an answer) is cleaned where it enters the system: the prompts take
// only such characters as keys, and every path that takes a caller's bytes in
// bulk (an uploaded message, a FILE_ID.DIZ, a description given to the
// sysop's catalog tool, a message text or header as it is stored) runs them
// through the filter below. Why not on the way out: what scripts write goes
// to text files that are shown with the sysop's own ANSI intact, so no filter
// at the screen could tell the sysop's escapes from a caller's; and a field
// cleaned once where it is stored is clean at every one of the many places
// that show it (message headers, listings, who is on, the sysop's status
// line). A new way in (an importer of network mail, say) cleans with this
// filter too.
//
// What is kept: printable characters, PC characters from 128 up, CR, LF and
// TAB. What goes: every other control character (ESC, BEL, BS, DEL, ...) and
// the byte 0x9B, which an 8-bit terminal takes as CSI. An ESC sequence goes
// whole (ESC [ params final, ESC intermediates final, and the strings ESC ],
// ESC P, ESC X, ESC ^, ESC _ up to BEL, ESC \ or the end of the line), so the
// text reads as it would on a terminal that ignored it; a 0x9B alone goes,
// what follows it stays as plain text (it is the PC's cent sign, so a PC text
// may carry it innocently).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marlin {

// A character a caller may leave for others as a key of a prompt or part of
// a one-line field: printable (32..126) or a PC character from 128 up, but
// not 0x9B.
bool caller_char(int c);

// The filter over a stream of a caller's bytes, one at a time: a few states,
// no buffer, so it is bounded whatever it is fed.
class CallerTextFilter {
 public:
  // Whether byte `c` stays. `lines` keeps CR and LF (a text of several
  // lines); without it they go too (a one-line field), and TAB then becomes
  // a blank (see line_char).
  bool keep(uint8_t c, bool lines = true);
  // The byte to store for a kept `c` of a one-line field (TAB as a blank).
  static uint8_t line_char(uint8_t c) { return c == '\t' ? ' ' : c; }

 private:
  enum class State : uint8_t { text, escape, escape_intermediate, csi, string, string_escape };
  State state_ = State::text;
};

// A text of several lines cleaned in place: CR, LF and TAB stay.
void clean_caller_text(std::string& text);
// A one-line field cleaned in place: no line breaks, TAB as a blank.
void clean_caller_line(std::string& text);
// The cleaned copies.
std::string caller_text(std::string_view text);
std::string caller_line(std::string_view text);

}  // namespace marlin
