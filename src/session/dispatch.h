// The function-code dispatcher: every action a caller can take is a numbered
// function code with two argument strings, carried by a menu entry. Each
// code is one entry (code_entry.h) beside the operation it runs; the table
// of them all is code_table.h. dispatch() expands the command macros in both
// arguments and performs the code by its entry, with nothing decided
// outside the entry.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "session/code_entry.h"

namespace marlin {

using Operation = std::function<void(Bbs& bbs, const CodeCall& call)>;

// The codes of one run (held by the Bbs): for every code of the system's
// table its entry and the operation the run performs for it, which is the
// entry's own (tests may put another in its place, or none); and the two
// hooks the dispatcher itself calls.
struct Operations {
  Operations();

  struct Row {
    const CodeEntry* entry;
    Operation run;  // empty: not available in this run
  };
  std::vector<Row> codes;
  // The sysop console's status line (CODE_STATUS_AFTER, and other places).
  std::function<void(Bbs& bbs)> status_line;
  // The menu engine's return by a number of levels (0 = to the main menu),
  // after an invalid code.
  std::function<void(Bbs& bbs, int levels)> menu_return;

  // The row of a code, or null for a code outside the table.
  Row* find(int code);
  const Row* find(int code) const;
  // Whether the run performs the code.
  bool available(int code) const;
  // For tests: a run wired with only these entries; the other codes stay
  // known but are not available.
  void keep_only(std::span<const CodeEntry> entries);
};

Operations& dispatch_operations(Bbs& bbs);
// For tests: `operation` runs in place of the code's own in this run (an
// empty one: the code is not available); false for a code outside the table.
bool dispatch_stand_in(Bbs& bbs, int code, Operation operation);

// True for every code of the table.
bool dispatch_code_known(int code);

// Performs one function code with the arguments in session.function_arg1/2;
// 0, or -1 for a code outside the table. One line break follows every
// operation that returns; 120 and 141 end the run.
int dispatch(Bbs& bbs, int code);

// Code 126: the terminal's own clear sequence to a caller with carrier, the
// local colours, the screen cleared, the page count reset.
void dispatch_clear_screen(Bbs& bbs);

}  // namespace marlin
