// The text displays (codes 20 to 22 and 30), the transfers (codes 40 to 43,
// 50 and 51) and the message uploaded as a file (77): the entries of
// transfer_codes.cpp; and the transfers' hooks to the menu engine, the
// dispatcher and the user log.
#pragma once

namespace marlin {

struct Bbs;

// Installs the transfers' hooks.
void transfer_hooks_install(Bbs& bbs);

}  // namespace marlin
