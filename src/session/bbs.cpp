#include "session/bbs.h"

#include "platform/dos_path.h"

namespace marlin {

std::string home_path(const Bbs& bbs, const std::string& dos_name) {
  return dos_resolve(bbs.session.home_dir, dos_name);
}

}  // namespace marlin
