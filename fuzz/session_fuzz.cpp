// One whole call per input: the host started over a new system, a caller
// typing what the input describes in pieces the input chooses, carrier lost
// when the input says. Whatever comes, the run ends through the host's own
// exits and leaves whole data files behind.
//
// The input is a short header and then a sequence of events, each of which
// stands for a run of keys: a few raw bytes, one of the keys and lines that
// the menus, prompts and the editor know, the last event again, or a long
// typed line. A few bytes thus reach the message commands, the editor and
// the listings, which a run of raw bytes would take too long to find.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/chaos_call.h"
#include "session_events.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  chaos::Script script;
  // Byte 0: bit 0 local logon, bit 1 silent once typed out, bit 2 a user log
  // and callers log of more than a page, bit 3 carrier lost at a page pause,
  // bit 4 a message base with a reply chain, private mail and a password,
  // bits 5-6 who logs on before the events (see session_events.h).
  script.local = (data[0] & 1) != 0;
  script.silent_after = (data[0] & 2) != 0;
  if ((data[0] & 4) && (data[0] & 16)) {
    script.prepare = [](const std::string& dir) {
      chaos::add_listing_fixture(dir);
      chaos::add_message_fixture(dir);
    };
  } else if (data[0] & 4) {
    script.prepare = chaos::add_listing_fixture;
  } else if (data[0] & 16) {
    script.prepare = chaos::add_message_fixture;
  }
  if (data[0] & 8) script.drop_when_sent = "More <Y,n>? ";
  // Bytes 1-2: waits of the call before carrier falls; 0xFFFF: not before the keys are typed.
  unsigned drop = static_cast<unsigned>(data[1]) << 8 | data[2];
  if (drop != 0xFFFF) script.drop_after = drop * 4;
  // Byte 3: how many of the following bytes are piece sizes (at most 8).
  size_t sizes = data[3] % 9;
  size_t at = 4;
  for (size_t i = 0; i < sizes && at < size; ++i, ++at) script.chunks.push_back(data[at] % 64 + 1);
  script.keys = fuzz::session_keys((data[0] >> 5) & 3, data + at, size - at);

  chaos::Outcome out = chaos::run_call(script);
  if (!out.problem.empty()) {
    std::fprintf(stderr, "session: %s\n", out.problem.c_str());
    std::abort();
  }
  return 0;
}
