// The dialogues a caller goes through in tests of whole calls, written once:
// each is the prompts in order with the keys that answer them, for any
// caller's side (a fake line's caller_script, an end-to-end terminal, a
// benchmark's stream).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace marlin {

// Prompts in turn, each with the keys typed once it has been shown; empty
// keys only wait for the text.
using Steps = std::vector<std::pair<std::string, std::string>>;

// A known user's logon: the first and last name asked apart, the name
// confirmed, the password. The last step answers the password.
inline Steps log_on_steps(const std::string& first, const std::string& last, const std::string& password) {
  return {{"What is your first name?", first + "\r"},
          {"What is your last name?", last + "\r"},
          {"Is this correct <Y,n>? ", "Y"},
          {"Enter Password: ", password + "\r"}};
}

// After the logon's texts: ENTER at the pause, no mail check, and `key` at
// the main menu (empty: only up to its prompt).
inline Steps main_menu_steps(const std::string& key = "") {
  return {{"Press <ENTER> to Continue: ", "\r"},
          {"Check for personal mail now <Y,n>? ", "N"},
          {"Main menu command: ", key}};
}

// What a new caller answers at the registration.
struct NewCaller {
  std::string first, last;
  std::string password = "open1";
  std::string line_feeds = "Y";  // the answer to "need line feeds"
  std::string terminal = "C";    // the choice of terminal type
  std::string street = "1 Main St";
  std::string city = "Springfield";
  std::string phone = "555-0100";
};

// A new caller's registration. The last step answers the last question,
// whose ENTER stores the record.
inline Steps registration_steps(const NewCaller& c) {
  return {{"What is your first name?", c.first + "\r"},
          {"What is your last name?", c.last + "\r"},
          {"Not found. Are you a new user <y,N>? ", "Y"},
          {"Does your terminal need line feeds <Y,n>? ", c.line_feeds},
          {"Press <ENTER> to Continue: ", "\r"},
          {"Do you wish to register <Y,n>? ", "Y"},
          {"Which Terminal ? ", c.terminal},
          {"Enter Street Address: ", c.street + "\r"},
          {"Enter City and State: ", c.city + "\r"},
          {"Enter Phone Number: ", c.phone + "\r"},
          {"Enter Logon Password: ", c.password + "\r"},
          {"Select Item to Change or <ENTER> to Exit: ", "\r"}};
}

}  // namespace marlin
