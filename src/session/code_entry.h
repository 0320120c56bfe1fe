// One function code as the system knows it: its number, name, flags and the
// operation it runs, written as one constant beside that operation. Each
// file that wires codes gives its entries as a span (menu_codes() in
// menu_codes.cpp, ...); code_table.cpp puts them together.
//
// Adding a code: an entry in the file of its operation, e.g.
//
//   {71, "message scan", 0, [](Bbs& bbs, const CodeCall& call) { ... }},
//
// what differs between codes that share an operation goes into the entry
// (an argument of the call it makes), never into arithmetic on the number.
#pragma once

#include <string>

namespace marlin {

struct Bbs;

// What an operation is given: its code and the two expanded arguments.
struct CodeCall {
  int code;
  const std::string& arg1;
  const std::string& arg2;
};

using CodeOperation = void (*)(Bbs& bbs, const CodeCall& call);

// Flags of a code.
constexpr unsigned CODE_LISTING_HINT = 0x01;  // LISTING_HINT is shown before the operation
constexpr unsigned CODE_LOG_ARG = 0x02;       // "<log_label>: <arg1>" is logged before it
constexpr unsigned CODE_STATUS_AFTER = 0x04;  // the status line is drawn again after it
// The first argument is a command line: the operation gets it unexpanded and
// expands the macros inside each word, so no value can add words of its own.
constexpr unsigned CODE_COMMAND_LINE = 0x08;

struct CodeEntry {
  int code;
  const char* name;  // named in the log when the code is not available
  unsigned flags;
  CodeOperation run;
  const char* log_label = "";  // with CODE_LOG_ARG
};

// The line shown before listings (CODE_LISTING_HINT).
extern const char* const LISTING_HINT;

}  // namespace marlin
