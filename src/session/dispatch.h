// The function-code dispatcher: every action a caller can take is a numbered
// function code with two argument strings, carried by a menu entry. The run's
// code table holds, for every code, what it is called, its flags and its
// operation; dispatch() expands the command macros in both arguments and
// performs the code by its row, with nothing decided outside the table.
//
// Adding a code's operation: one registration at start-up, where the session
// wires the subsystem in (see menu_codes.cpp):
//
//   dispatch_register(bbs, 71, [](Bbs& bbs, const CodeCall& call) {
//     message_scan(bbs, call.arg1);
//   });
//
// A code without an operation tells the caller it is not available.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace marlin {

struct Bbs;

// What an operation is given: its code (one operation may serve several, as
// the user flag codes 93 to 100) and the two expanded arguments.
struct CodeCall {
  int code;
  const std::string& arg1;
  const std::string& arg2;
};

using Operation = std::function<void(Bbs& bbs, const CodeCall& call)>;

// Flags of a code.
constexpr unsigned CODE_LISTING_HINT = 0x01;  // LISTING_HINT is shown before the operation
constexpr unsigned CODE_LOG_ARG = 0x02;       // "<log_label>: <arg1>" is logged before it
constexpr unsigned CODE_STATUS_AFTER = 0x04;  // the status line is drawn again after it
// The first argument is a command line: the operation gets it unexpanded and
// expands the macros inside each word, so no value can add words of its own.
constexpr unsigned CODE_COMMAND_LINE = 0x08;

// One row of the table.
struct CodeEntry {
  int code = 0;
  const char* what = "";        // named in the log when the code is not available
  unsigned flags = 0;
  const char* log_label = "";   // with CODE_LOG_ARG
  Operation operation;          // empty: not available
};

// The run's table (held by the Bbs): every code of the system, the built-in
// operations in place, the others registered by the session at start-up; and
// the two hooks the dispatcher itself calls.
struct Operations {
  Operations();
  std::vector<CodeEntry> codes;
  // The sysop console's status line (CODE_STATUS_AFTER, and other places).
  std::function<void(Bbs& bbs)> status_line;
  // The menu engine's return by a number of levels (0 = to the main menu),
  // after an invalid code.
  std::function<void(Bbs& bbs, int levels)> menu_return;

  // The row of a code, or null for a code outside the table.
  CodeEntry* find(int code);
  const CodeEntry* find(int code) const;
  // Whether the code has an operation.
  bool available(int code) const;
};

Operations& dispatch_operations(Bbs& bbs);
// Sets the operation of a code of the table; false (and nothing set) for a
// code outside it.
bool dispatch_register(Bbs& bbs, int code, Operation operation);

// True for every code of the table, built or not.
bool dispatch_code_known(int code);

// Performs one function code with the arguments in session.function_arg1/2;
// 0, or -1 for a code outside the table. One line break follows every
// operation that returns; 120 and 141 end the run.
int dispatch(Bbs& bbs, int code);

// Code 126: the terminal's own clear sequence to a caller with carrier, the
// local colours, the screen cleared, the page count reset.
void dispatch_clear_screen(Bbs& bbs);

// Code 126: the terminal's own clear sequence to a caller with carrier, the
// local colours, the screen cleared, the page count reset.
void dispatch_clear_screen(Bbs& bbs);

// The line shown before listings.
extern const char* const LISTING_HINT;

}  // namespace marlin
