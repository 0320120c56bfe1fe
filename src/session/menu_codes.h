// The menu engine's function codes and hooks, wired into the dispatcher.
#pragma once

namespace marlin {

struct Bbs;

// Codes 60 replace, 61 push, 62 return and 63 reset and replace (each
// taking its first argument) are the entries of menu_codes.cpp; this
// installs the return to the main menu after an invalid code.
void menu_codes_install(Bbs& bbs);

}  // namespace marlin
