// Offline mail, the caller's side: function code 80 packs the new messages
// into BBSID.QWK and sends it through a download protocol menu, code 81
// receives BBSID.REP through an upload protocol menu and posts its replies.
// The entries are offline_code_entries() (code_table.h); the packet itself is
// made and read by messages/qwk_packet.h and messages/qwk_reply.h.
#pragma once

#include <string>

#include "messages/qwk_packet.h"
#include "platform/environment.h"

namespace marlin {

// The node's private directory for a packet on its way out or a reply
// packet being read: QWK<n> in the system directory, made owner-only and
// emptied before each use, removed after it and at the node's start.
std::string offline_work_dir(const std::string& home_dir, int node);
// Its DOS prefix, relative to the system directory, for the protocol macros.
std::string offline_work_prefix(int node);

// The packet settings of the environment: MARLIN_QWK_ID (the BBSID),
// MARLIN_QWK_MAX_MESSAGES and MARLIN_QWK_MAX_KB (the caps; a value that is
// not a whole number from 1 up keeps the default), MARLIN_QWK_PLACE and
// MARLIN_QWK_PHONE (CONTROL.DAT's second and third lines).
QwkOptions offline_options(Environment& env);

}  // namespace marlin
