#include "io/prompt.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "io/io_scope.h"
#include "io/serial.h"
#include "platform/caller_text.h"
#include "platform/leading_int.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

constexpr int KEY_BS = 8;
constexpr int KEY_DEL = 127;  // what most telnet clients send for Backspace
constexpr int KEY_CTRL_A = 1;
constexpr int KEY_CTRL_X = 24;
constexpr int KEY_CR = 13;
constexpr int KEY_LF = 10;


constexpr int CSI_8BIT = 0x9B;

// A key a mask character of any printable stores (x): a text character
// (caller_text_key), -1 for none.
int text_key(Io& io, int key) { return caller_text_key(io, key); }

// A key the u and l mask characters store: printable ASCII only, since they
// hold names of files, users and text selections, which have no PC
// characters and no case for them.
bool is_ascii_printable(int c) { return c < 128 && caller_char(c); }

void rub_out(Io& io) {
  term_putc(io, KEY_BS);
  // The blank goes out unmasked, so that a password's '*' is really erased.
  const bool mask = io.out.mask;
  io.out.mask = false;
  term_putc(io, ' ');
  io.out.mask = mask;
  term_putc(io, KEY_BS);
}

// The keys of a single-key choice in upper case, as its filter compares them.
std::string choice_keys(const char* set) {
  return upper(set ? set : "");
}

// Whether keys already wait, on the line or at the sysop's keyboard.
bool keys_waiting(Io& io) {
  const CallerKeys& ck = io.caller.keys;
  if (ck.queued || ck.queued_text >= 0 || ck.decoder.pending() || ck.utf8.pending()) return true;
  if (io.port && serial_rx_ready(io.port.get())) return true;
  return io.console.key_waiting(nullptr);
}

// Reads a choice key after the prompt: echoed unless it is ENTER, then a new
// line. An answer other than ENTER may be followed by the ENTER of a caller
// used to lines, which a field or line question next passes over (another
// single-key question may take it: it may be its answer).
int read_choice(Io& io) {
  int key = term_getc(io);
  if (key != KEY_LF) term_putc(io, key);
  term_putc(io, '\n');
  // Keys that came with the answer were typed ahead for what follows; an
  // ENTER that comes after it, soon, is the answer's own.
  io.caller.choice_answered = key != KEY_LF && !keys_waiting(io);
  io.caller.choice_answer_tick = io.clock.ticks();
  return key;
}

// Whether `key` is the ENTER that ended the single-key answer just before.
bool enter_of_last_choice(Io& io, int key) {
  if (!io.caller.choice_answered || (key != KEY_CR && key != KEY_LF)) return false;
  uint32_t now = io.clock.ticks();
  uint32_t then = io.caller.choice_answer_tick;
  uint32_t passed = now >= then ? now - then : now + TICKS_PER_DAY - then;  // over midnight
  return passed < ENTER_AFTER_CHOICE_TICKS;
}

struct Mask {
  bool up = false, low = false, letters = false, numbers = false, zeros_blank = false,
       zeros_star = false;
  const char* chars = "";  // one mask character per position
  int length = 0;
  int dot = -1;            // position of the last '.', or -1
};

Mask parse_mask(const char* text) {
  Mask m;
  const char* p = text ? text : "";
  if (*p == '@') {
    for (++p; *p && *p != ' '; ++p) {
      switch (ascii_lower(static_cast<unsigned char>(*p))) {
        case 'u': m.up = true; break;
        case 'l': m.low = true; break;
        case 'a': m.letters = true; break;
        case 'n': m.numbers = true; break;
        case 'z': m.zeros_blank = true; break;
        case '*': m.zeros_star = true; break;
        default: break;  // unknown flags are ignored
      }
    }
    if (*p == ' ') ++p;
  }
  m.chars = p;
  m.length = static_cast<int>(std::strlen(p));
  const char* dot = std::strrchr(p, '.');
  m.dot = dot ? static_cast<int>(dot - p) : -1;
  return m;
}

// Whether `key` fits mask character `mc`; converts it for u and l.
bool fits(int mc, int& key) {
  switch (ascii_lower(mc)) {
    case '9': return is_digit(key) || key == '+' || key == '-';
    case 'd': return is_digit(key);
    case 'a': return is_letter(key) || key == ' ';
    case 'n': return is_letter(key) || is_digit(key) || key == ' ';
    case 'x': return key >= 0;
    case 'u':
      if (!is_ascii_printable(key)) return false;
      key = ascii_upper(key);
      return true;
    case 'l':
      if (!is_ascii_printable(key)) return false;
      key = ascii_lower(key);
      return true;
    case 'y': return ascii_upper(key) == 'Y' || ascii_upper(key) == 'N';
    default: return ascii_upper(key) == ascii_upper(mc);
  }
}

void replace_leading_zeros(char* buffer, char with) {
  for (char* p = buffer; *p == '0'; ++p) *p = with;
}

}  // namespace

int caller_text_key(const Io& io, int key) {
  if (key < 128) return caller_char(key) ? key : -1;
  // A decoded key (an arrow, say) shares its code with a PC character.
  if (key > 255 || io.caller.last_key_extended) return -1;
  // What the caller's terminal cannot show is no text of this caller's; and
  // a secret must stay typable from any terminal the caller may choose.
  if (!io.out.ibm_graphics || io.out.mask) return -1;
  // The PC's cent sign is the byte an 8-bit terminal takes as CSI: never
  // stored, and shown as what it is stored as.
  return key == CSI_8BIT ? '?' : key;
}

int prompt_key(Io& io) {
  int key = session_get_key(io);
  while (enter_of_last_choice(io, key)) key = session_get_key(io);
  io.caller.choice_answered = false;
  return key;
}

int term_getc(Io& io) {
  int key = session_get_key(io);
  return key == KEY_CR ? KEY_LF : key;
}

namespace {
// A key for a field or a line: prompt_key with CR as LF.
int text_getc(Io& io) {
  int key = prompt_key(io);
  return key == KEY_CR ? KEY_LF : key;
}
}  // namespace

// The switches a single-key choice turns on, off again when it ends, also
// when a session end unwinds through it. The keys are declared first: the
// filter points into them and must not outlive them.
void choice_switches(IoScope& scope, Io& io, const std::string& keys) {
  scope.on_exit([&io] { io.out.key_check = false; });
  scope.input_filter(keys.c_str(), nullptr).set(IN_UPPER_CASE, true, false);
}

int input_choice(Io& io, const char* set) {
  const std::string keys = choice_keys(set);
  IoScope scope(io);
  choice_switches(scope, io, keys);
  return read_choice(io);
}

int prompt_choice(Io& io, const char* prompt, const char* set) {
  const std::string keys = choice_keys(set);
  IoScope scope(io);
  choice_switches(scope, io, keys);
  // The prompt is plain text, never a format: it may carry what a caller
  // typed. It is printed whole: a key typed meanwhile waits and is the
  // answer right after it, echoed behind the prompt instead of inside it.
  set_switch(io, OUTPUT_KEY_CHECK, false);
  term_puts(io, prompt ? prompt : "");
  return read_choice(io);
}

int prompt_yes_no(Io& io, const char* prompt, int default_answer) {
  int key = prompt_choice(io, prompt, "YN\r");
  if (key == 'Y') return 1;
  if (key == 'N') return 0;
  return default_answer;
}

int input_field(Io& io, const char* mask_text, char* buffer) {
  Mask m = parse_mask(mask_text);
  buffer[0] = '\0';
  if (m.length == 0) return 0;
  std::memset(buffer, 0, static_cast<size_t>(m.length) + 1);
  int pos = 0, count = 0;
  for (;;) {
    int key = text_getc(io);
    if (key == KEY_BS || key == KEY_DEL) {
      if (count > 0) {
        rub_out(io);
        buffer[--count] = '\0';
        pos = pos > 0 ? pos - 1 : 0;
        // After a '.' typed early is removed, the position follows the characters again.
        if (pos == m.dot) pos = count;
      }
      continue;
    }
    if (key == KEY_CTRL_X) {
      for (int i = 0; i < count; ++i) rub_out(io);
      std::memset(buffer, 0, static_cast<size_t>(m.length) + 1);
      count = 0;
      pos = 0;
      continue;
    }
    if (key == KEY_LF) {
      term_putc(io, '\n');
      if (m.zeros_blank) replace_leading_zeros(buffer, ' ');
      if (m.zeros_star) replace_leading_zeros(buffer, '*');
      return count;
    }
    // An extended key is no character of any field; a PC character counts
    // where the caller's terminal shows them.
    key = text_key(io, key);
    if (key < 0) continue;
    // Past the last mask character nothing fits.
    bool accepted = pos < m.length && fits(static_cast<unsigned char>(m.chars[pos]), key);
    if (m.low) key = ascii_lower(key);
    if (m.up) key = ascii_upper(key);
    if (m.letters && !is_letter(key)) accepted = false;
    if (m.numbers && !(is_digit(key) || key == '+' || key == '-')) accepted = false;
    bool dot_jump = key == '.' && m.dot >= 0;
    if (dot_jump) accepted = true;
    // A refused key changes nothing: no echo, no sound, the position stays.
    if (!accepted || count >= m.length) continue;
    if (dot_jump) pos = m.dot;
    buffer[count++] = static_cast<char>(key);
    ++pos;
    term_putc(io, key);
  }
}

long input_number(Io& io) {
  char buffer[6];
  input_field(io, "99999", buffer);
  return leading_int_value(buffer);
}

int input_password(Io& io, const char* expected, char* buffer) {
  IoScope masked(io);
  masked.set(OUT_MASK, true, false);
  input_field(io, "@u xxxxxxxx", buffer);
  const std::string want = upper(expected ? expected : "");
  return want == buffer ? 1 : 0;
}

namespace {
// A free line; text_mode gives Ctrl-A and Ctrl-X their meaning for uploads.
int read_line(Io& io, char* buffer, int maximum, bool text_mode) {
  if (maximum < 0) maximum = 0;
  std::memset(buffer, 0, static_cast<size_t>(maximum) + 1);
  int count = 0;
  for (;;) {
    int key = text_getc(io);
    if (text_mode && (key == KEY_CTRL_A || key == KEY_CTRL_X)) {
      term_putc(io, '\n');
      return key == KEY_CTRL_A ? -1 : -2;
    }
    if (key == KEY_BS || key == KEY_DEL) {
      if (count > 0) {
        rub_out(io);
        buffer[--count] = '\0';
      }
    } else if (key == KEY_CTRL_X) {
      for (; count > 0; --count) rub_out(io);
      std::memset(buffer, 0, static_cast<size_t>(maximum) + 1);
    } else if (key == KEY_LF) {
      term_putc(io, '\n');
      return count;
    } else if (int c = text_key(io, key); c >= 0 && count < maximum) {
      buffer[count++] = static_cast<char>(c);
      term_putc(io, c);
    }
  }
}
}  // namespace

int input_line(Io& io, char* buffer, int maximum) { return read_line(io, buffer, maximum, false); }

int input_text_line(Io& io, char* buffer, int maximum) {
  return read_line(io, buffer, maximum, true);
}

void press_enter(Io& io) {
  plain_input(io);
  if (io.screen.fg != io.screen.local_fg || io.screen.bg != io.screen.local_bg) term_set_colour(io, io.screen.local_fg, io.screen.local_bg);
  term_puts(io, "\nPress <ENTER> to Continue: ");
  while (session_wait_key(io) != KEY_CR) {
  }
  term_puts(io, "\n\n");
}

}  // namespace marlin
