// `marlin-sysop passwd DIR NAME`: sets the password of a user of the system in
// DIR, the way back in for a sysop who missed the generated one. The record is
// rewritten in place, as the host rewrites it, so nothing else changes.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace marlin {

// Sets the password of the user named `name` (any case) in DIR/USERLOG.DAT.
// The password is upper-cased as callers' input is, and checked as `init`
// checks the sysop's. False with `error` when there is no such user or the
// file cannot be written.
bool set_user_password(const std::string& dir, const std::string& name, const std::string& password,
                       std::string& error);

// Reads the new password from `in`, twice, after the prompts on `out`; the
// terminal on `in_fd`, if it is one, does not echo it meanwhile. Empty (with
// `error`) when the two differ or nothing was typed.
std::string read_new_password(int in_fd, std::istream& in, std::ostream& out, std::string& error);

}  // namespace marlin
