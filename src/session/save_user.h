// Saves the current user record when the scope ends, whatever it did and also
// when the call ended inside it (the message commands and the message
// upload save the caller's record after every command).
#pragma once

#include "session/bbs.h"
#include "users/user_log.h"

namespace marlin {

struct SaveUserAfter {
  explicit SaveUserAfter(Bbs& bbs) : bbs(bbs) {}
  SaveUserAfter(const SaveUserAfter&) = delete;
  SaveUserAfter& operator=(const SaveUserAfter&) = delete;
  ~SaveUserAfter() {
    try {
      user_save(bbs, bbs.userlog.current);
    } catch (...) {
    }
  }
  Bbs& bbs;
};

}  // namespace marlin
