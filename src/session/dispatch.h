// The function-code dispatcher: every action a caller can take is a numbered
// function code with two argument strings (bbs.session.function_arg1/2),
// carried by a menu entry. dispatch() expands the command macros in both
// arguments and performs the code's operation.
#pragma once

#include <functional>
#include <map>

namespace marlin {

struct Bbs;

// An operation of a function code; the code is passed so that one operation
// can serve several (the message-base commands 70 to 79).
using Operation = std::function<void(Bbs& bbs, int code)>;

// The operations that live in other subsystems, registered by them at
// start-up. A code of the table without a registered operation tells the
// caller it is not available. Codes 1, 20, 22 and 30 get the listing hint
// from the dispatcher before their operation; code 127 gets its log line
// before and the status line after.
struct Operations {
  std::map<int, Operation> codes;
  // The sysop console's status line, drawn after some operations.
  std::function<void(Bbs& bbs)> status_line;
  // The menu engine's return by a number of levels (0 = to the main menu).
  std::function<void(Bbs& bbs, int levels)> menu_return;
};

// The run's table (held by the Bbs).
Operations& dispatch_operations(Bbs& bbs);
void dispatch_register(Bbs& bbs, int code, Operation operation);

// True for every code of the table, built or not.
bool dispatch_code_known(int code);

// Performs one function code; 0, or -1 for a code outside the table. One
// line break follows every operation that returns; 120 and 141 end the run.
int dispatch(Bbs& bbs, int code);

// Code 126: the terminal's own clear sequence to a caller with carrier, the
// local colours, the screen cleared, the page count reset.
void dispatch_clear_screen(Bbs& bbs);

// The line shown before listings.
extern const char* const LISTING_HINT;

}  // namespace marlin
