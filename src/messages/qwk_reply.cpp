#include "messages/qwk_reply.h"

namespace marlin {

RepResult post_rep_packet(MsgRun&, const std::string&, const std::string&, const std::string&) {
  RepResult r;
  r.refused = "Offline mail is not available";
  return r;
}

}  // namespace marlin
