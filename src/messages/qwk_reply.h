// The reply packet a caller uploads: BBSID.REP, a ZIP holding BBSID.MSG.
// Every entry is checked before anything is read (only the expected names,
// no paths, a bounded size however the archive describes itself), the
// replies are parsed by their block counts, and the whole packet is checked
// before the first reply is posted: a damaged packet posts nothing. Each
// reply is then posted as the editor would post it, from the caller (never
// from the name the packet gives), and a reply already posted from an
// earlier upload of the same packet is passed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages/msg_commands.h"

namespace marlin {

// A reply that was not posted, by its place in the packet (from 1).
struct RepRefusal {
  uint32_t reply = 0;
  int conference = 0;
  std::string reason;  // the caller's text, e.g. "Write access denied for this message board"
};

struct RepResult {
  bool ok = false;
  std::string refused;    // the text for a packet refused whole (ok false); nothing was posted
  uint32_t posted = 0;
  uint32_t skipped = 0;   // already posted from an earlier upload
  std::vector<RepRefusal> refusals;
};

// Checks and posts the replies of the REP at `rep_path`. `work_dir` is a
// private directory for what is taken out of the archive; what is put there
// is removed again before the return, however it ends. `bbsid` is the
// packet's (qwk_bbsid_of). Opens and closes the message base itself.
RepResult post_rep_packet(MsgRun& run, const std::string& bbsid, const std::string& rep_path,
                          const std::string& work_dir);

}  // namespace marlin
