// The offline-mail packet a caller downloads: BBSID.QWK, a ZIP of
// CONTROL.DAT, MESSAGES.DAT, DOOR.ID and TOREADER.EXT made from the message
// base. Conference N is board slot N, so that a reply names the board it was
// read on. The packet holds the messages above the caller's high-read mark on
// the boards the caller may read and has chosen for combined reading; private
// mail only for its addressee, never a message with a password. MESSAGES.DAT
// is streamed to a file beside the packet, so memory does not grow with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages/msg_commands.h"

namespace marlin {

// The packet's bounds: the caps a sysop sets keep a packet small enough to
// send; what they leave out comes in the next packet.
constexpr uint32_t QWK_DEFAULT_MAX_MESSAGES = 2000;
constexpr uint64_t QWK_DEFAULT_MAX_BYTES = 8u * 1024 * 1024;  // of MESSAGES.DAT

struct QwkOptions {
  std::string bbsid;  // up to 8 characters; empty: qwk_bbsid of the system name
  uint32_t max_messages = QWK_DEFAULT_MAX_MESSAGES;
  uint64_t max_bytes = QWK_DEFAULT_MAX_BYTES;
  std::string place;  // CONTROL.DAT's city and state line
  std::string phone;  // CONTROL.DAT's phone line
};

// The default BBSID: the letters and digits of the system name, upper case,
// at most 8 ("MARLIN" when the name has none).
std::string qwk_bbsid(const std::string& system_name);
// The BBSID the options name, or the default from the configuration.
std::string qwk_bbsid_of(const QwkOptions& options, const Config& config);

struct QwkConferenceCount {
  int board = 0;     // the conference number
  std::string name;  // the board's name
  uint32_t messages = 0;
};

struct QwkPacketResult {
  bool ok = false;
  std::string error;       // why no packet was made (ok false)
  uint32_t messages = 0;   // messages in the packet
  std::vector<QwkConferenceCount> conferences;  // every conference listed, with its count
  bool cut = false;        // a cap stopped the packet: more messages wait
  // The high-read mark to store once the packet has reached the caller: the
  // last message the packet went past. Never below the caller's mark now.
  uint16_t new_high_read = 0;
};

// Writes the packet as `path` (the caller names it BBSID.QWK in a work
// directory of its own); opens and closes the message base itself. The
// caller's mark is not moved here: only a transfer that went through may.
QwkPacketResult build_qwk_packet(MsgRun& run, const QwkOptions& options, const std::string& path);

}  // namespace marlin
