// The statements of the script language, one function each.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/io.h"
#include "io/prompt.h"
#include "platform/dos_text.h"
#include "platform/text_utils.h"
#include "scl/scl_eval.h"
#include "scl/scl_interp.h"
#include "scl/scl_word.h"
#include "platform/file_lock.h"
#include "platform/leading_int.h"

namespace marlin {

namespace {

constexpr int INPUT_MAX = 255;
constexpr size_t FUNCTION_TEXT_MAX = 79;
constexpr int DIGITS_MAX = 100000;  // beyond any length or function code

// The value of a word's leading digits; -1 when it does not start with one.
int leading_digits(const std::string& word) {
  LeadingInt n = leading_int(word, {.blanks = "", .signs = "", .cap = DIGITS_MAX});
  return n.digits ? static_cast<int>(n.value) : -1;
}

// Output file lines are DOS text. Other nodes may append to the same file,
// so a line goes in whole under the file's lock; one that cannot be had in
// time (or a file that takes no locks) is still written, in one flush.
// False when the text did not reach the file whole.
bool write_text(std::FILE* f, const std::string& text) {
  const std::string dos = dos_line_ends(text);
  const int fd = fileno(f);
  const bool held = file_lock(fd, LockKind::exclusive);
  const bool written = std::fwrite(dos.data(), 1, dos.size(), f) == dos.size();
  const bool flushed = std::fflush(f) == 0;
  if (held) file_unlock(fd);
  return written && flushed;
}

// The items of #PRINT, #WRITE and #LPRINT joined; false for a bad variable.
bool items(SclRun& run, std::string& text) {
  bool ok = true;
  while (auto item = scl_item(run, ok)) text += *item;
  return ok;
}

bool use(SclRun& run) {
  run.output.close();
  bool ok = true;
  std::optional<std::string> name = scl_item(run, ok);
  if (!ok) return false;
  if (!name) return true;
  run.output = File(scl_path(run, *name), "ab");
  if (!run.output) {
    scl_report(run, "Can't open output file\n");
    return false;
  }
  return true;
}

bool assign(SclRun& run) {
  std::optional<std::string> var = scl_word(run.line, run.pos);
  if (!var || (*var)[0] != '$') return false;
  bool ok = true;
  std::optional<std::string> value = scl_item(run, ok);
  if (!ok || !value) return false;
  return scl_var_set(run.vars, scl_var_number(*var), *value);
}

bool input(SclRun& run) {
  std::optional<std::string> var = scl_word(run.line, run.pos);
  if (!var || (*var)[0] != '$') return false;
  int n = scl_var_number(*var);
  if (n < 0) return false;
  std::optional<std::string> length = scl_word(run.line, run.pos);
  int max = length ? leading_digits(*length) : -1;
  if (max < 1 || max > INPUT_MAX) return false;
  char buffer[INPUT_MAX + 1];
  input_line(run.host.io, buffer, max);
  return scl_var_set(run.vars, n, buffer);
}

bool print(SclRun& run) {
  bool ok = true;
  while (auto item = scl_item(run, ok)) term_printf(run.host.io, "%s", item->c_str());
  return ok;
}

bool write(SclRun& run) {
  if (!run.output) {
    scl_report(run, "Output file not open\n");
    return false;
  }
  std::string text;
  if (!items(run, text)) return false;
  if (!write_text(run.output.get(), text)) {
    scl_report(run, "Can't write output file\n");
    return false;
  }
  return true;
}

// A printer that cannot be written is not reported, as for the log's.
bool lprint(SclRun& run) {
  if (!run.output) {
    scl_report(run, "Output file not open\n");
    return false;
  }
  std::string text;
  if (!items(run, text)) return false;
  if (run.host.print) run.host.print(text);
  return true;
}

bool getkey(SclRun& run) {
  std::optional<std::string> keys = scl_word(run.line, run.pos);
  if (!keys) return false;
  for (;;) {
    int key = term_getc(run.host.io);
    if (key > 0 && key < 256 && keys->find(static_cast<char>(key)) != std::string::npos)
      return scl_var_set(run.vars, 0, std::string(1, static_cast<char>(key)));
  }
}

bool text_block(SclRun& run) {
  std::string raw;
  for (;;) {
    SclLine r = scl_next_raw_line(run, raw);
    if (r == SclLine::END) return true;
    if (r == SclLine::TOO_LONG) return false;
    const SclStatement* s = scl_statement_of(raw);
    if (s && (s->flags & SCL_ENDS_TEXT)) return true;
    if (s) {
      scl_report(run, "Missing #ENDTEXT\n");
      return false;
    }
    term_printf(run.host.io, "%s\n", trim_left(raw).c_str());
  }
}

// Skips lines to the #ENDIF (or, with `to_else`, an #ELSE) of this level;
// nested #IF blocks are skipped whole. The end of the file ends the skip.
bool skip(SclRun& run, bool to_else) {
  std::string raw;
  long depth = 0;
  for (;;) {
    SclLine r = scl_next_raw_line(run, raw);
    if (r == SclLine::END) return true;
    if (r == SclLine::TOO_LONG) return false;
    const SclStatement* s = scl_statement_of(raw);
    const unsigned flags = s ? s->flags : 0;
    if (flags & SCL_OPENS_IF) {
      ++depth;
    } else if (flags & SCL_CLOSES_IF) {
      if (depth == 0) return true;
      --depth;
    } else if ((flags & SCL_ELSE) && to_else && depth == 0) {
      return true;
    }
  }
}

bool if_statement(SclRun& run) {
  std::string error;
  SclCondition c = scl_eval(run.vars, std::string_view(run.line).substr(run.pos), error);
  if (c == SclCondition::ERROR) {
    scl_report(run, "Expression error: %s\n", error.c_str());
    return false;
  }
  return c == SclCondition::TRUE || skip(run, true);
}

bool function(SclRun& run) {
  std::optional<std::string> code_word = scl_word(run.line, run.pos);
  int code = code_word ? leading_digits(*code_word) : -1;
  if (code < 0) return false;
  std::string text;
  if (!items(run, text)) return false;
  if (text.size() > FUNCTION_TEXT_MAX) text.resize(FUNCTION_TEXT_MAX);
  std::string arg1 = text, arg2;
  size_t semi = text.find(';');
  if (semi != std::string::npos) {
    arg1 = text.substr(0, semi);
    arg2 = text.substr(semi + 1);
    size_t second = arg2.find(';');
    if (second != std::string::npos) arg2.resize(second);
  }
  if (run.host.function) run.host.function(code, arg1, arg2);
  return true;
}

bool no_effect(SclRun&) { return true; }

// The statements of this file; #VOTE and #RESULTS are scl_vote.cpp's.
const SclStatement STATEMENTS[] = {
    {"#USE", 0, use},
    {"#ASSIGN", 0, assign},
    {"#INPUT", 0, input},
    {"#PRINT", 0, print},
    {"#WRITE", 0, write},
    {"#LPRINT", 0, lprint},
    {"#GETKEY", 0, getkey},
    {"#TEXT", 0, text_block},
    {"#ENDTEXT", SCL_ENDS_TEXT,
     [](SclRun& run) {
       scl_report(run, "Missing #TEXT\n");
       return false;
     }},
    {"#IF", SCL_OPENS_IF, if_statement},
    {"#ELSE", SCL_ELSE, [](SclRun& run) { return skip(run, false); }},
    {"#ENDIF", SCL_CLOSES_IF, no_effect},
    {"#REM", 0, no_effect},
    {"#FUNCTION", 0, function},
    {"#CLS", 0,
     [](SclRun& run) {
       if (run.host.clear_screen) run.host.clear_screen();
       return true;
     }},
    {"#EXIT", 0,
     [](SclRun& run) {
       run.stop = true;
       return true;
     }},
    {"#CLEAR", 0,
     [](SclRun& run) {
       scl_clear(run.vars);
       return true;
     }},
};

}  // namespace

std::span<const SclStatement* const> scl_statements() {
  static const std::vector<const SclStatement*> all = [] {
    std::vector<const SclStatement*> v;
    for (const SclStatement& s : STATEMENTS) v.push_back(&s);
    v.push_back(&SCL_VOTE);
    v.push_back(&SCL_RESULTS);
    return v;
  }();
  return all;
}

bool scl_statement(SclRun& run) {
  // The line loses its leading white space for good, then the keyword.
  run.line = trim_left(run.line);
  const SclStatement* s = scl_statement_of(run.line);
  run.pos = 0;
  while (run.pos < run.line.size() && !is_space(run.line[run.pos])) ++run.pos;
  return s && s->run(run);
}

}  // namespace marlin
