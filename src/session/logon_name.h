// The name dialogue of logon: first and last name (one line with ';' or two
// prompts), and a password typed ahead after a further ';'.
#pragma once

#include <string>

namespace marlin {

struct Bbs;

// The widest name a user record holds (its field less the terminator).
constexpr int ENTERED_NAME_MAX = 31;
// The longest password a user record holds.
constexpr int ENTERED_PASSWORD_MAX = 8;

// What the caller typed at the name prompts.
struct EnteredName {
  std::string name;      // upper case, first and last name joined by one space
  std::string password;  // typed ahead after ';', up to 8 characters; may be empty
};

// Asks for the name until one is given; returns its length.
int enter_name(Bbs& bbs, EnteredName& entered);

// The joining rules on their own: `first` is the first-name line as typed,
// `last` the answer to the last-name prompt (used only when `first` has no
// ';'). Blanks around the result are stripped.
EnteredName join_name(const std::string& first, const std::string& last);

}  // namespace marlin
