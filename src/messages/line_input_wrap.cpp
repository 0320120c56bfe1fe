/*
 * Reads one line key by key, and moves an unfinished last word to the next line when the line is
 * full. Text in `line` on entry counts towards `max` but is not echoed here, so the caller must
 * have shown it.
 */
#include "messages/line_input_wrap.h"

#include "io/prompt.h"

namespace marlin {

namespace {

constexpr int KEY_BS = 8;
constexpr int KEY_LF = 10;
constexpr int KEY_CR = 13;
constexpr int KEY_CTRL_X = 24;
constexpr int KEY_ESC = 27;
constexpr int KEY_DEL = 127;  // what most telnet clients send for Backspace

void rub_out(Io& io) {
  term_putc(io, KEY_BS);
  term_putc(io, ' ');
  term_putc(io, KEY_BS);
}

}  // namespace

int line_input_wrap(Io& io, std::string& line, int max) {
  if (max < 0) max = 0;
  if (static_cast<int>(line.size()) > max) line.resize(static_cast<size_t>(max));
  // Only an ESC pressed during this line counts.
  forget_local_escape(io);
  while (static_cast<int>(line.size()) < max) {
    int key = prompt_key(io);
    // Any other ESC goes on to the text-key check below.
    if (key == KEY_ESC && io.keyboard.local_escape_pressed) break;
    if (key == KEY_CR || key == KEY_LF) {
      term_putc(io, '\n');
      break;
    }
    if (key == KEY_BS || key == KEY_DEL) {
      if (!line.empty()) {
        line.pop_back();
        rub_out(io);
      }
    } else if (key == KEY_CTRL_X) {
      for (; !line.empty(); line.pop_back()) rub_out(io);
    } else if (int c = caller_text_key(io, key); c >= 0) {
      line.push_back(static_cast<char>(c));
      term_putc(io, c);
    }
  }
  // When the line filled up, no newline has been sent yet; line_wrap_word sends it.
  return static_cast<int>(line.size());
}

void wrap_split(std::string& line, std::string& carry) {
  carry.clear();
  size_t blank = line.rfind(' ');
  if (line.empty() || line.back() == ' ' || blank == std::string::npos) return;
  // `the quick bro` becomes `the quick` and `bro`, the blank between them dropped; line_wrap_word
  // then rubs out three characters.
  carry = line.substr(blank + 1);
  line.resize(blank);
}

int line_wrap_word(Io& io, std::string& line, std::string& carry) {
  wrap_split(line, carry);
  for (size_t i = 0; i < carry.size(); ++i) rub_out(io);
  term_putc(io, '\n');
  return static_cast<int>(carry.size());
}

}  // namespace marlin
