/*
 * Shows reading matter that is spread over several files, either as numbered parts in a row or
 * through a menu the caller picks from. Both ways build DOS names from the directory prefix, a
 * base and a suffix, and leave opening and paging to text_show.h. The 'S' it returns ends a run of
 * parts or the menu's list. Nothing is kept between calls.
 */
#include "files/text_selections.h"

#include <cstdio>

#include "files/text_show.h"
#include "io/io.h"
#include "io/prompt.h"
#include "io/log_line.h"
#include "platform/dos_path.h"
#include "platform/record.h"
#include "data/config.h"
#include "platform/leading_int.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

// A selection is appended to the base as it stands: one with a directory or
// drive part would name a file outside the area.
bool is_selection(const std::string& answer) {
  return answer.find_first_of(":\\/") == std::string::npos;
}

}  // namespace

void text_parts_split(const std::string& spec, std::string& base, int& parts) {
  // For "A7B9" the scan stops at 1: the base is "A", the number is read from "7B9" as 7, and "B9"
  // is dropped. Without digits it runs to the end and the rest is empty, which gives 0.
  size_t i = 0;
  while (i < spec.size() && !is_digit(spec[i])) ++i;
  base = spec.substr(0, i);
  parts = leading_int_value(std::string_view(spec).substr(i), {.blanks = "", .signs = "", .cap = TEXT_PARTS_MAX});
}

void text_parts_show(FileContext f, const std::string& dir, const std::string& spec) {
  std::string base;
  int parts = 0;
  text_parts_split(spec, base, parts);
  int start = 0;
  for (;;) {
    term_printf(f.io, "File has %d parts. Start at which one <1-%d> ? ", parts, parts);
    char answer[8];
    input_field(f.io, "ddd", answer);
    start = leading_int_value(answer);
    // ENTER leaves the field empty, which reads as 0, so it ends the question just as a typed 0
    // does.
    if (start == 0) return;
    if (start <= parts) break;
  }
  for (int part = start; part <= parts; ++part) {
    term_printf(f.io, "\nPart %02d\n", part);
    char name[16];
    // Two digits are the least, not the most: part 7 gives 07.TXT, part 120 gives 120.TXT.
    std::snprintf(name, sizeof name, "%02d.TXT", part);
    // A missing part returns 0 like one shown to its end, so the loop goes on to the next.
    if (text_file_show(f, dir + base + name) == 'S') return;
  }
}

void text_selection_menu(FileContext f, const std::string& dir, const std::string& base_arg) {
  std::string base = base_arg.substr(0, base_arg.find('.'));
  for (;;) {
    std::string list = dir + base + ".TXT";
    // Looked up again in each round, and here because text_list_show reports a missing file only
    // by -1, without a log line.
    if (!file_exists(dos_resolve(f.env, f.session.home_dir, list))) {
      io_log(f.io, "File not found: %s\n", list.c_str());
      return;
    }
    if (f.config.system.log_flags & LOG_TEXT_FILES) io_log(f.io, "SELECTION LIST: %s\n", list.c_str());
    term_putc(f.io, '\n');
    if (text_list_show(f, list) == 'S') {
      term_putc(f.io, '\n');
      return;
    }
    term_puts(f.io, "\nEnter Selection, L for Listing or <ENTER> to Exit: ");
    char answer[16];
    input_field(f.io, "uuuuuuuu", answer);
    std::string selection = answer;
    if (selection.empty()) return;
    // Taken before any file name is built, so a selection file named just L cannot be reached.
    if (selection == "L") continue;
    term_putc(f.io, '\n');
    std::string path = dir + base + selection + ".TXT";
    // The result is not looked at: S inside a selection leads back to the list, not out of the
    // menu.
    if (is_selection(selection)) text_file_show(f, path);
    else io_log(f.io, "File not found: %s\n", path.c_str());
  }
}

}  // namespace marlin
