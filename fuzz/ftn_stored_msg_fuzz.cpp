// Stored network messages, their texts and the side file of any bytes: the
// parsers must never read out of range, must keep their bounds, and a
// message they take must come out again as it went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/ftn_side.h"
#include "data/ftn_stored_msg.h"
#include "data/ftn_text.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (std::optional<FtnStoredMsg> m = FtnStoredMsg::decode(bytes, &error)) {
    if (m->from.size() > 35 || m->to.size() > 35 || m->subject.size() > 71 || m->text.size() > FTN_MSG_MAX_TEXT)
      std::abort();
    if (m->encode() != bytes.substr(0, FTN_MSG_HEADER_SIZE + m->text.size() + 1)) std::abort();
    parse_ftn_date(m->date_time);
  } else if (error.empty()) {
    std::abort();
  }
  FtnText t = split_ftn_text(bytes);
  if (t.msgid.size() > FTN_KLUDGE_MAX || t.reply.size() > FTN_KLUDGE_MAX || t.body.size() > bytes.size() + 1)
    std::abort();
  ftn_visible_cp437(t);
  ftn_id_address(t.msgid);
  for (const auto& [n, s] : ftn_side_parse(bytes)) {
    std::optional<FtnSide> again = FtnSide::decode(s.encode().data(), FTN_SIDE_RECORD);
    if (!again || again->number != n || again->msgid != s.msgid || again->from != s.from) std::abort();
  }
  return 0;
}
