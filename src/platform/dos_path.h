// Data files name things the DOS way (C:\BBS\UP\, MENU0001.CTL, upper case).
// The resolver turns such a name into a path on this disk: backslashes become
// slashes, a drive letter maps to a directory (MARLIN_DRIVE_C and so on, by
// default the system directory), and each part of the path is matched without
// regard to case when the exact name does not exist. A part that exists in no
// spelling keeps the spelling given, so new files get the system's name.
#pragma once

#include <string>

#include "platform/environment.h"

namespace marlin {

// `base` is the directory relative names start from (the system directory);
// drive letters are looked up in `env`.
std::string dos_resolve(Environment& env, const std::string& base, const std::string& dos_name);
// The same for a name the system spells itself (SYSLOG.TXT, USERLOG.DAT):
// no environment is read, so a drive letter maps to `base`. A name that
// comes from a data file, a menu or a setting goes through the one above.
std::string dos_resolve(const std::string& base, const std::string& dos_name);

// True when a name typed by a caller is a plain file name: no directory
// part, no drive, not "." or "..", no control characters.
bool is_plain_file_name(const std::string& name);

}  // namespace marlin
