#include "io/prompt.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "io/io_scope.h"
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


// A key a field stores: a character a caller may leave for others
// (platform/caller_text.h), and below 128, as the fields take no PC
// characters yet.
bool is_printable(int c) { return c < 128 && caller_char(c); }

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

// Reads a choice key after the prompt: echoed unless it is ENTER, then a new line.
int read_choice(Io& io) {
  int key = term_getc(io);
  if (key != KEY_LF) term_putc(io, key);
  term_putc(io, '\n');
  return key;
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
    case 'x': return is_printable(key);
    case 'u':
      if (!is_printable(key)) return false;
      key = ascii_upper(key);
      return true;
    case 'l':
      if (!is_printable(key)) return false;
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

int term_getc(Io& io) {
  int key = session_get_key(io);
  return key == KEY_CR ? KEY_LF : key;
}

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
  // A key of the set typed during the prompt answers it.
  IoScope during_prompt(io);
  during_prompt.set(OUTPUT_KEY_CHECK, true, false);
  // The prompt is plain text, never a format: it may carry what a caller typed.
  OutputKey key = term_puts(io, prompt ? prompt : "");
  during_prompt.restore();
  // Typed during the prompt and accepted by the filter: that is the answer,
  // already echoed with its line break by the printing.
  if (key != 0) return key;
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
    int key = term_getc(io);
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
    // An extended key beyond 255 is no character of any field.
    if (key > 255) continue;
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
    int key = term_getc(io);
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
    } else if (is_printable(key) && count < maximum) {
      buffer[count++] = static_cast<char>(key);
      term_putc(io, key);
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
