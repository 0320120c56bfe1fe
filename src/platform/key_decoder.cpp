/*
 * Turns characters, library key codes and raw escape bytes into PC keys with a small state
 * machine. feed holds an ESC back until the next input shows whether it begins a sequence, means
 * Alt or stands alone; after ESC [ it gathers parameter bytes until a final byte, which
 * sequence_scan maps to a scan code. The caller must call flush when input pauses, or a lone ESC
 * waits for the next key. The state, the parameters and the bracket flag carry over between calls.
 */
#include "platform/key_decoder.h"

#include "platform/cp437.h"

// Must come before curses.h: it keeps that header from defining macros with common names such as
// move and clear.
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace marlin {

namespace {

constexpr size_t MAX_PARAMS = 16;  // longer sequences are nobody's key

Key ext(uint8_t scan) { return Key{0, scan}; }

// Modifier bits of an xterm-style parameter ("1;5A": 5 - 1 = Ctrl).
constexpr int MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4;

// F1..F12 with modifiers as the PC numbers them.
uint8_t function_scan(int n, int mods) {
  // With several modifiers held the first test wins: Alt, then Ctrl, then Shift. Shift+F5 gives 84
  // + 5 - 1 = 88.
  if (n >= 1 && n <= 10) {
    if (mods & MOD_ALT) return static_cast<uint8_t>(SCAN_ALT_F1 + n - 1);
    if (mods & MOD_CTRL) return static_cast<uint8_t>(SCAN_CTRL_F1 + n - 1);
    if (mods & MOD_SHIFT) return static_cast<uint8_t>(SCAN_SHIFT_F1 + n - 1);
    return static_cast<uint8_t>(SCAN_F1 + n - 1);
  }
  // F11 and F12 lie outside the F1..F10 runs, as one pair for each modifier: Ctrl+F12 is 137 + 12
  // - 11 = 138.
  if (n == 11 || n == 12) {
    int base = (mods & MOD_ALT) ? 139 : (mods & MOD_CTRL) ? 137 : (mods & MOD_SHIFT) ? 135 : 133;
    return static_cast<uint8_t>(base + n - 11);
  }
  return 0;
}

// Cursor keys, with Ctrl as the PC gives it.
uint8_t cursor_scan(uint8_t scan, int mods) {
  if (!(mods & MOD_CTRL)) return scan;
  switch (scan) {
    case SCAN_LEFT: return 115;
    case SCAN_RIGHT: return 116;
    case SCAN_END: return 117;
    case SCAN_PGDN: return 118;
    case SCAN_HOME: return 119;
    case SCAN_PGUP: return 132;
    case SCAN_UP: return 141;
    case SCAN_DOWN: return 145;
    default: return scan;
  }
}

}  // namespace

// Codes rise by one along a letter row, so a letter's code is its row's start plus its index: 'x'
// is index 1 of the third row, 44 + 1 = 45.
uint8_t scan_for_char(uint8_t ch) {
  static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint8_t starts[] = {16, 30, 44};
  switch (ch) {
    case 27: return SCAN_ESC;
    case 8: return SCAN_BACKSPACE;
    case 9: return SCAN_TAB;
    case 13: return SCAN_ENTER;
    case ' ': return 57;
    case '0': case ')': return 11;
    case '-': case '_': return 12;
    case '=': case '+': return 13;
    case '[': case '{': return 26;
    case ']': case '}': return 27;
    case ';': case ':': return 39;
    case '\'': case '"': return 40;
    case '`': case '~': return 41;
    case '\\': case '|': return 43;
    case ',': case '<': return 51;
    case '.': case '>': return 52;
    case '/': case '?': return 53;
    default: break;
  }
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(2 + ch - '1');
  // In key order, so the index gives the key: '%' is index 4, code 6, the same as '5'.
  static const char shifted_digits[] = "!@#$%^&*(";
  for (int i = 0; i < 9; ++i)
    if (ch == static_cast<uint8_t>(shifted_digits[i])) return static_cast<uint8_t>(2 + i);
  uint8_t letter = 0;
  if (ch >= 'a' && ch <= 'z') letter = ch;
  else if (ch >= 'A' && ch <= 'Z') letter = static_cast<uint8_t>(ch - 'A' + 'a');
  else if (ch >= 1 && ch <= 26) letter = static_cast<uint8_t>(ch - 1 + 'a');  // Ctrl+letter
  if (letter)
    for (int r = 0; r < 3; ++r)
      for (int i = 0; rows[r][i]; ++i)
        if (rows[r][i] == letter) return static_cast<uint8_t>(starts[r] + i);
  return 0;
}

// Letters keep their plain code, while the digit row has a run of its own: '3' gives 122. A zero
// tells feed that ESC and this character are not an Alt key.
uint8_t alt_scan_for_char(uint8_t ch) {
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(SCAN_ALT_1 + ch - '1');
  if (ch == '0') return SCAN_ALT_1 + 9;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return scan_for_char(ch);
  return 0;
}

bool pc_key_for_function_key(uint32_t code, Key* key) {
  const int c = static_cast<int>(code);
  uint8_t scan = 0;
  if (c >= KEY_F(1) && c <= KEY_F(63)) {
    // Terminals number Shift+F1 as F13, Ctrl+F1 as F25, Alt+F1 as F49.
    int n = c - KEY_F0;
    // Each block of 12 is one modifier: 25 becomes F1 with Ctrl, scan 94. Numbers 37..48 and
    // 61..63 fit no block and end as false.
    if (n <= 12) scan = function_scan(n, 0);
    else if (n <= 24) scan = function_scan(n - 12, MOD_SHIFT);
    else if (n <= 36) scan = function_scan(n - 24, MOD_CTRL);
    else if (n >= 49 && n <= 60) scan = function_scan(n - 48, MOD_ALT);
  } else {
    switch (c) {
      case KEY_UP: scan = SCAN_UP; break;
      case KEY_DOWN: scan = SCAN_DOWN; break;
      case KEY_LEFT: scan = SCAN_LEFT; break;
      case KEY_RIGHT: scan = SCAN_RIGHT; break;
      case KEY_HOME: case KEY_A1: scan = SCAN_HOME; break;
      case KEY_END: case KEY_C1: case KEY_LL: scan = SCAN_END; break;
      case KEY_PPAGE: case KEY_A3: scan = SCAN_PGUP; break;
      case KEY_NPAGE: case KEY_C3: scan = SCAN_PGDN; break;
      case KEY_IC: scan = SCAN_INS; break;
      case KEY_DC: scan = SCAN_DEL; break;
      case KEY_BTAB: scan = SCAN_TAB; break;  // Shift+Tab: 0 / 15
      // These two carry a character as well as a scan code, so they skip ext() below.
      case KEY_BACKSPACE: *key = Key{8, SCAN_BACKSPACE}; return true;
      case KEY_ENTER: *key = Key{13, SCAN_ENTER}; return true;
      default: break;
    }
  }
  if (!scan) return false;
  *key = ext(scan);
  return true;
}

void KeyDecoder::plain(uint32_t ch, std::deque<Key>& out) {
  if (ch == 0x7F) {  // what most terminals send for Backspace
    out.push_back(Key{8, SCAN_BACKSPACE});
  } else if (ch < 0x80) {
    out.push_back(Key{static_cast<uint8_t>(ch), scan_for_char(static_cast<uint8_t>(ch))});
  } else {
    // A character without a byte in the PC set comes back negative and is dropped. The others get
    // scan code 0.
    int b = unicode_to_cp437(static_cast<char32_t>(ch));
    if (b >= 0) out.push_back(Key{static_cast<uint8_t>(b), 0});
  }
}

uint8_t sequence_scan(const std::string& params, bool bracket, uint8_t final) {
  // Parameters: "n" or "n;m" (m - 1 = modifier bits); anything odd is dropped.
  int nums[2] = {0, 0};
  // Counts the fields begun, so that no parameters at all can be told from an explicit 0.
  int count = 0;
  // feed stops storing at MAX_PARAMS, so a string of that length may be cut short and is refused
  // whole.
  bool odd = params.size() >= MAX_PARAMS;
  for (char p : params) {
    if (p >= '0' && p <= '9') {
      if (count == 0) count = 1;
      // The test stops growth at 9999, so a long run of digits cannot overflow the int.
      if (nums[count - 1] < 1000) nums[count - 1] = nums[count - 1] * 10 + (p - '0');
    } else if (p == ';' && count < 2) {
      // A leading ';' leaves the first number 0 and begins the second: ";5" gives 0 and 5. A third
      // field finds count at 2 and is odd.
      count = count == 0 ? 2 : count + 1;
    } else {
      odd = true;
    }
  }
  if (odd) return 0;
  // "1;5" gives 4, Ctrl; a missing second number, 0 or 1 means no modifier.
  int mods = nums[1] > 1 ? nums[1] - 1 : 0;
  uint8_t scan = 0;
  if (bracket) {  // ESC [ [ A..E
    if (final >= 'A' && final <= 'E') scan = function_scan(final - 'A' + 1, 0);
  } else if (final == '~') {
    switch (nums[0]) {
      case 1: case 7: scan = cursor_scan(SCAN_HOME, mods); break;
      case 2: scan = SCAN_INS; break;
      case 3: scan = SCAN_DEL; break;
      case 4: case 8: scan = cursor_scan(SCAN_END, mods); break;
      case 5: scan = cursor_scan(SCAN_PGUP, mods); break;
      case 6: scan = cursor_scan(SCAN_PGDN, mods); break;
      // The offset grows from 10 to 11 to 12 because the numbering skips 16 and 22: 15 is F5, 17
      // is F6, 21 is F10 and 23 is F11.
      case 11: case 12: case 13: case 14: case 15: scan = function_scan(nums[0] - 10, mods); break;
      case 17: case 18: case 19: case 20: case 21: scan = function_scan(nums[0] - 11, mods); break;
      case 23: case 24: scan = function_scan(nums[0] - 12, mods); break;
      default: break;
    }
  } else {
    switch (final) {
      case 'A': scan = cursor_scan(SCAN_UP, mods); break;
      case 'B': scan = cursor_scan(SCAN_DOWN, mods); break;
      case 'C': scan = cursor_scan(SCAN_RIGHT, mods); break;
      case 'D': scan = cursor_scan(SCAN_LEFT, mods); break;
      case 'H': scan = cursor_scan(SCAN_HOME, mods); break;
      case 'F': scan = cursor_scan(SCAN_END, mods); break;
      case 'P': case 'Q': case 'R': case 'S': scan = function_scan(final - 'P' + 1, mods); break;
      case 'Z': scan = SCAN_TAB; break;  // Shift+Tab
      // The ANSI-BBS keys of terminals made for bulletin boards.
      case 'K': if (count == 0) scan = SCAN_END; break;
      // Like 'K' above, these count as keys only without parameters.
      case 'V': if (count == 0) scan = SCAN_PGUP; break;
      case 'U': if (count == 0) scan = SCAN_PGDN; break;
      case '@': if (count == 0) scan = SCAN_INS; break;
      default: break;
    }
  }
  return scan;
}

// Serves both ESC [ and ESC O. The parameters are cleared even when no key results, so the next
// sequence starts empty.
void KeyDecoder::finish_csi(uint8_t final, std::deque<Key>& out) {
  uint8_t scan = sequence_scan(params_, bracket_, final);
  params_.clear();
  bracket_ = false;
  if (scan) out.push_back(ext(scan));
}

// A return means the input is used up; a break sends it on to the Idle code below, where it is
// treated as a fresh key.
void KeyDecoder::feed(TermInput in, std::deque<Key>& out) {
  switch (state_) {
    case State::Idle:
      break;
    case State::Escape:
      if (in.function_key) {
        state_ = State::Idle;
        Key k;
        int n = static_cast<int>(in.code) - KEY_F0;
        // Other function keys, such as the arrows, come out as ESC followed by the key itself.
        if (n >= 1 && n <= 10) {  // a meta prefix before F1..F10: Alt+Fn
          out.push_back(ext(function_scan(n, MOD_ALT)));
          return;
        }
        out.push_back(Key{27, SCAN_ESC});
        if (pc_key_for_function_key(in.code, &k)) out.push_back(k);
        return;
      }
      if (in.code == '[') {
        state_ = State::Csi;
        return;
      }
      if (in.code == 'O') {
        state_ = State::Ss3;
        return;
      }
      // The state stays Escape because the second ESC may itself begin something: ESC ESC [ A
      // gives ESC, then Up.
      if (in.code == 27) {  // the first ESC was a plain one
        out.push_back(Key{27, SCAN_ESC});
        return;
      }
      state_ = State::Idle;
      // The range test must come before the cast, which would cut U+0161 down to 0x61 and take it
      // for Alt+a.
      if (in.code < 0x80 && alt_scan_for_char(static_cast<uint8_t>(in.code))) {
        out.push_back(ext(alt_scan_for_char(static_cast<uint8_t>(in.code))));
        return;
      }
      out.push_back(Key{27, SCAN_ESC});
      break;  // then the character itself
    case State::Csi:
      if (!in.function_key) {
        uint32_t c = in.code;
        // '[' is also within the range of final bytes, so it has to be tested before that range.
        if (c == '[' && params_.empty() && !bracket_) {
          bracket_ = true;
          return;
        }
        if (c >= 0x20 && c <= 0x3F) {
          // Bytes past the limit are swallowed without being stored, so the tail of a long
          // sequence does not come out as typed keys.
          if (params_.size() < MAX_PARAMS) params_.push_back(static_cast<char>(c));
          return;
        }
        if (c >= 0x40 && c <= 0x7E) {
          state_ = State::Idle;
          finish_csi(static_cast<uint8_t>(c), out);
          return;
        }
      }
      // Something that cannot be inside a sequence: drop the sequence.
      state_ = State::Idle;
      params_.clear();
      bracket_ = false;
      break;
    case State::Ss3:
      state_ = State::Idle;
      // No parameters were gathered, so ESC O P reaches sequence_scan as a bare 'P', F1. Anything
      // outside the range drops ESC O and is handled as fresh input.
      if (!in.function_key && in.code >= 0x40 && in.code <= 0x7E) {
        finish_csi(static_cast<uint8_t>(in.code), out);
        return;
      }
      break;
  }
  // Idle.
  if (in.function_key) {
    Key k;
    if (pc_key_for_function_key(in.code, &k)) out.push_back(k);
    return;
  }
  if (in.code == 27) {
    state_ = State::Escape;
    return;
  }
  plain(in.code, out);
}

void KeyDecoder::flush(std::deque<Key>& out) {
  switch (state_) {
    case State::Escape:
      out.push_back(Key{27, SCAN_ESC});
      break;
    case State::Ss3:
      out.push_back(ext(scan_for_char('o')));  // it was Alt+O
      break;
    case State::Csi:
      // 26 is the '[' key. Once a parameter or a second '[' has come, it was a broken-off sequence
      // and gives no key.
      if (params_.empty() && !bracket_) out.push_back(ext(26));  // Alt+[
      break;
    case State::Idle:
      break;
  }
  state_ = State::Idle;
  params_.clear();
  bracket_ = false;
}

}  // namespace marlin
