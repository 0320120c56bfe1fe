// The waiting loop with the system's own logon.
#include "session/logon.h"
#include "session/waiting.h"

namespace marlin {

int wait_and_logon(Bbs& bbs) {
  return wait_and_logon(bbs, [](Bbs& b, int kind) { return logon(b, kind); });
}

}  // namespace marlin
