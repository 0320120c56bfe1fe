// New-user registration: the caller's record is built in memory through the
// registration questions and appended to the user log only once complete,
// so a call cut off on the way leaves no record behind.
#pragma once

#include <string>

namespace marlin {

struct Bbs;

// Registers a caller under `name`: 1 when registered (the new record is the
// current user record and is in the file), 0 when not (new users are not
// taken, the caller declined, or the record could not be written).
int register_new_user(Bbs& bbs, const std::string& name);

}  // namespace marlin
