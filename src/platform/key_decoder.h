// Turns what the terminal sends into the keys a PC keyboard gives: a
// character and a scan code. Function keys decoded by the terminal library
// arrive as its key codes; Alt+key arrives as ESC and the key; sequences the
// library did not know arrive as their bytes and are decoded here.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/console.h"

namespace marlin {

// PC scan codes of the keys the system looks for.
constexpr uint8_t SCAN_ESC = 1;
constexpr uint8_t SCAN_BACKSPACE = 14;
constexpr uint8_t SCAN_TAB = 15;
constexpr uint8_t SCAN_ENTER = 28;
constexpr uint8_t SCAN_F1 = 59;  // F1..F10 are 59..68
constexpr uint8_t SCAN_HOME = 71;
constexpr uint8_t SCAN_UP = 72;
constexpr uint8_t SCAN_PGUP = 73;
constexpr uint8_t SCAN_LEFT = 75;
constexpr uint8_t SCAN_RIGHT = 77;
constexpr uint8_t SCAN_END = 79;
constexpr uint8_t SCAN_DOWN = 80;
constexpr uint8_t SCAN_PGDN = 81;
constexpr uint8_t SCAN_INS = 82;
constexpr uint8_t SCAN_DEL = 83;
constexpr uint8_t SCAN_SHIFT_F1 = 84;  // Shift+F1..F10 are 84..93
constexpr uint8_t SCAN_CTRL_F1 = 94;   // Ctrl+F1..F10 are 94..103
constexpr uint8_t SCAN_ALT_F1 = 104;   // Alt+F1..F10 are 104..113
constexpr uint8_t SCAN_ALT_1 = 120;    // Alt+1..Alt+0 are 120..129
constexpr uint8_t SCAN_F11 = 133;
constexpr uint8_t SCAN_F12 = 134;

// The scan code of the key that types an ASCII character on a US keyboard
// (letters, digits, punctuation, ENTER, ESC, BS, TAB, control letters);
// 0 for others.
uint8_t scan_for_char(uint8_t ch);
// The scan code of Alt with a letter or digit; 0 for others.
uint8_t alt_scan_for_char(uint8_t ch);

// One thing read from the terminal: a character (Unicode) or a function key
// code of the terminal library.
struct TermInput {
  bool function_key = false;
  uint32_t code = 0;
};

class KeyDecoder {
 public:
  // Decodes one input; finished keys are appended to `out`.
  void feed(TermInput in, std::deque<Key>& out);
  void feed_char(uint32_t ch, std::deque<Key>& out) { feed(TermInput{false, ch}, out); }
  // No more input came within the pause the terminal library waits: an ESC
  // still held is a plain ESC, an unfinished sequence is dropped.
  void flush(std::deque<Key>& out);
  bool pending() const { return state_ != State::Idle; }

 private:
  enum class State { Idle, Escape, Csi, Ss3 };
  void finish_csi(uint8_t final, std::deque<Key>& out);
  void plain(uint32_t ch, std::deque<Key>& out);

  State state_ = State::Idle;
  std::string params_;  // parameter bytes of a CSI sequence, bounded
  bool bracket_ = false;  // ESC [ [ (the Linux console's F1..F5)
};

// The scan code of a finished escape sequence: ESC [ params final (or, with
// `ss3`, ESC O final; with `bracket`, ESC [ [ final). Parameters are "n" or
// "n;m" (m - 1 = modifier bits). 0 when the PC has no such key or the
// parameters are odd. Knows the VT100/xterm forms and the ANSI-BBS ones
// (ESC [ K End, ESC [ V PgUp, ESC [ U PgDn, ESC [ @ Ins).
uint8_t sequence_scan(const std::string& params, bool bracket, uint8_t final);

// A function key code of the terminal library as a PC key; false when the
// PC has no such key.
bool pc_key_for_function_key(uint32_t code, Key* key);

}  // namespace marlin
