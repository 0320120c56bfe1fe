// The record update screen on which callers change their own address, phone,
// password and terminal settings; its items and the terminal type selection
// are also the steps of new-user registration.
#pragma once

#include "users/user_log.h"

namespace marlin {

// Shows the screen until the caller leaves it, then saves the current record
// at the current record number. Registration passes save = false: its record
// is not in the file yet and is appended by registration itself.
void user_update_screen(UserContext u, bool save = true);
// Changes one item ('1'..'9', 'A'..'D') of the current user record; true when
// it was changed.
bool user_update_item(UserContext u, int key);
// Chooses a terminal definition of the configuration and copies it into the
// current user record.
void terminal_select(UserContext u);

}  // namespace marlin
