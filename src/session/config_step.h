// The configuration step: CONFIG.DAT read again and its settings put into
// effect. Runs at start-up, at the start of every logon and after the sysop's
// configuration editor returns.
#pragma once

#include <cstddef>

namespace marlin {

struct Bbs;

// CONFIG.DAT of the system directory into bbs.config; the bytes read.
size_t config_load(Bbs& bbs);

// Loads CONFIG.DAT into bbs.config, refreshes the calls to date from the user
// log (record 1 becomes the current user record), sets the input time-out
// and the page pause, then checks the tables: no board ends the run with
// "Missing Board definitions in configuration", no terminal with "Missing
// Terminal definitions in configuration" (boards are checked first). Last the
// character delay (local sessions only), the local colours and the more prompt.
void config_step(Bbs& bbs);

}  // namespace marlin
