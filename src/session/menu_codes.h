// The menu engine's function codes and hooks, wired into the dispatcher.
#pragma once

namespace marlin {

struct Bbs;

// Registers codes 60 replace, 61 push, 62 return and 63 reset and replace
// (each taking its first argument) and the return to the main menu after an
// invalid code.
void menu_register_operations(Bbs& bbs);

}  // namespace marlin
