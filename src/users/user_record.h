// One record of USERLOG.DAT.
#pragma once

namespace marlin {

struct UserRecord {};

}  // namespace marlin
