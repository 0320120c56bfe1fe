#include "messages/qwk_packet.h"

#include "platform/text_utils.h"

namespace marlin {

std::string qwk_bbsid(const std::string& system_name) {
  std::string id;
  for (char c : system_name) {
    if (id.size() == 8) break;
    if (is_alnum(static_cast<unsigned char>(c))) id += upper_char(c);
  }
  return id.empty() ? "MARLIN" : id;
}

std::string qwk_bbsid_of(const QwkOptions& options, const Config& config) {
  return options.bbsid.empty() ? qwk_bbsid(config.system.system_name) : qwk_bbsid(options.bbsid);
}

QwkPacketResult build_qwk_packet(MsgRun&, const QwkOptions&, const std::string&) {
  QwkPacketResult r;
  r.error = "Offline mail is not available";
  return r;
}

}  // namespace marlin
