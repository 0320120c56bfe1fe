// Logon: turns a connected line (or the sysop at the local keyboard) into a
// session with a known user, or refuses the call.
#pragma once

#include <string>

namespace marlin {

struct Bbs;

constexpr int LOGON_LOCAL = 1;
constexpr int LOGON_REMOTE = 2;
constexpr int LOGON_DONE = 5;  // logged on; 0 or 1 = refused, the call has ended

// Logs a caller on (`kind` LOGON_LOCAL or LOGON_REMOTE); LOGON_DONE, or 0 or
// 1 when the call was refused and has been ended here.
int logon(Bbs& bbs, int kind);

// After a logon: asks whether to read personal mail now and, when the caller
// says yes, performs function code 70 (when it is there).
void personal_mail_question(Bbs& bbs);

// The log form of a typed password: one '*' per character.
std::string masked_password(const std::string& typed);

}  // namespace marlin
